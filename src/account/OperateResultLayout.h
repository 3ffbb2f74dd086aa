#pragma once

#include <QList>
#include <QString>

class Button;
class ImageView;
class Label;
class QWidget;

// The column both password-reset result views are made of: a result picture, a
// title, one or two lines of detail and a button, centred on the grey background.
namespace qn {

// The result picture (49 × 53 points) of the bundled image `imageName`.
ImageView *makeResultImage(const QString &imageName, const char *name, QWidget *parent);
// The title: "3a3a3a", system font 24.
Label *makeResultTitle(const QString &text, const char *name, QWidget *parent);
// A detail line: "7a7a7a", system font 16.
Label *makeResultDetail(const QString &text, const char *name, QWidget *parent);
// A note under the details: "9a9a9a", system font 13.
Label *makeResultNote(const QString &text, const char *name, QWidget *parent);
// The blue button at the bottom of the column.
Button *makeResultButton(const QString &title, const char *name, QWidget *parent);
// Places the column for the view's width: the picture 100 from the top, the title
// 26 below it, the first detail 26 below the title, each further visible detail
// 10 below the one before, and the button 66 below the last visible detail, 65 in
// from both sides. Labels are as wide as their text, up to 200 (title) or 250.
void layoutResultColumn(QWidget *view, ImageView *image, Label *title, const QList<Label *> &details,
                        Button *button);

} // namespace qn
