#pragma once

#include <QString>
#include <QVariantMap>

class ImageView;
class QNAttributedTextContentView;

// Told about taps inside a message's rich text. Every operation is optional: the
// defaults do nothing, so a report the receiver doesn't override is dropped.
// Held weakly by the content view (a QObject implementer that is destroyed is
// never called again). Main thread only.
class QNTextViewingDelegate
{
public:
    virtual ~QNTextViewingDelegate() = default;

    // A double tap on the text; `viewingText` is the view's viewingHTMLText().
    virtual void textContentView(QNAttributedTextContentView *textContentView, const QString &viewingText)
    {
        (void)textContentView;
        (void)viewingText;
    }

    // A link, or an image inside a link, was tapped. `link` is the target as an
    // absolute URL string (percent escapes kept); `attributes` are the HTML
    // attributes of the link's element that the renderer doesn't interpret
    // itself, e.g. "data-name" of a stock link.
    virtual void textContentView(QNAttributedTextContentView *textContentView, const QString &link,
                                 const QVariantMap &attributes)
    {
        (void)textContentView;
        (void)link;
        (void)attributes;
    }

    // An image was tapped; `imageView` is the one showing it (one of
    // textContentView->imageViews()). For an image inside a link this comes
    // first, then the link report.
    virtual void textContentView(QNAttributedTextContentView *textContentView, ImageView *imageView)
    {
        (void)textContentView;
        (void)imageView;
    }
};
