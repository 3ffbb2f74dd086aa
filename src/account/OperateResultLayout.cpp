/*
 * Builds and places the centred column of the password-reset result views. The make functions
 * create each part as a shown child of parent, with a fixed colour and font size.
 * layoutResultColumn then sets every geometry from the view's current width. Positions are
 * computed once per call, so after a width change the column has to be laid out again.
 */
#include "account/OperateResultLayout.h"

#include "account/AccountScreenHelpers.h"
#include "core/foundation/ColorHelpers.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
// The image size in points, used both to load the image and to place it, so the two agree.
constexpr int kImageWidth = 49;
constexpr int kImageHeight = 53;
constexpr int kButtonHeight = 40;

Label *makeCentredLabel(const QString &text, const char *name, const char *color, double fontSize, QWidget *parent)
{
    auto *label = new Label(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextAlignment(Qt::AlignCenter);
    label->setTextColor(qn::colorWithHexString(QString::fromLatin1(color)));
    label->setFont(Fonts::systemFontOfSize(fontSize));
    label->setNumberOfLines(1);
    label->show();
    return label;
}

int bottomOf(const QWidget *widget)
{
    return widget->y() + widget->height();
}

// Centred on the view's width, as wide as the text allows up to `maxWidth`.
void placeCentred(QWidget *view, Label *label, int top, int height, int maxWidth)
{
    // Example: in a 300-wide view, a title that fits in 240 is capped at 200 and placed at x =
    // (300 − 200) / 2 = 50.
    const int width = qMin(label->sizeThatFits().width(), maxWidth);
    label->setGeometry((view->width() - width) / 2, top, width, height);
}
} // namespace

ImageView *qn::makeResultImage(const QString &imageName, const char *name, QWidget *parent)
{
    auto *image = new ImageView(Images::named(imageName, QSize(kImageWidth, kImageHeight)), parent);
    image->setObjectName(QLatin1String(name));
    image->setContentMode(ImageView::ScaleAspectFit);
    image->show();
    return image;
}

Label *qn::makeResultTitle(const QString &text, const char *name, QWidget *parent)
{
    return makeCentredLabel(text, name, "3a3a3a", 24, parent);
}

Label *qn::makeResultDetail(const QString &text, const char *name, QWidget *parent)
{
    return makeCentredLabel(text, name, "7a7a7a", 16, parent);
}

Label *qn::makeResultNote(const QString &text, const char *name, QWidget *parent)
{
    return makeCentredLabel(text, name, "9a9a9a", 13, parent);
}

Button *qn::makeResultButton(const QString &title, const char *name, QWidget *parent)
{
    // Through makeAccountButton, the 40-point height gives the button 6-point corners.
    return makeAccountButton(title, name, 18, kButtonHeight, parent);
}

void qn::layoutResultColumn(QWidget *view, ImageView *image, Label *title, const QList<Label *> &details,
                            Button *button)
{
    // Integer division: in a 320-wide view the image sits at x = (320 − 49) / 2 = 135.
    image->setGeometry((view->width() - kImageWidth) / 2, 100, kImageWidth, kImageHeight);
    placeCentred(view, title, bottomOf(image) + 26, 25, 200);
    int last = bottomOf(title);
    bool first = true;
    for (Label *detail : details) {
        // Hidden details take no space: the next visible one moves up, and it still gets the 26
        // gap when it is the first one shown.
        if (detail->isHidden())
            continue;
        placeCentred(view, detail, last + (first ? 26 : 10), 20, 250);
        last = bottomOf(detail);
        first = false;
    }
    // 65 in from each side, so a 320-wide view gives a 190-wide button; a view narrower than 130
    // gives width 0 rather than a negative width.
    button->setGeometry(65, last + 66, qMax(0, view->width() - 130), kButtonHeight);
}
