// Messages' HTML as the feed shows them: parsed into attributed text (with the feed's
// style sheet and kept attributes), laid out in a bubble's width, hit-tested and drawn.
// An input holds several messages, split at the record separator (0x1E), shown one
// after the other on the same thread as the feed shows them: whatever one message
// leaves behind in the parser is met by the next within the same input, so a fault
// that depends on what was parsed before reproduces from that input alone.
#include "FuzzTarget.h"

#include "platform/text/AttributedString.h"
#include "platform/text/HTMLAttributedStringBuilder.h"
#include "platform/text/HTMLElement.h"
#include "platform/text/RichTextLayout.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

namespace {
void showMessage(const QByteArray &html)
{
    HTMLAttributedStringOptions options;
    options.defaultFontSize = 16;
    options.keepUnknownAttributes = true;
    options.styleSheet = QStringLiteral("mark {color:blue} .stock {font-size:12px}");
    options.maximumImageSize = QSizeF(236, 146);
    options.elementCallback = [](HTMLElement &element) {
        if (TextAttachment *attachment = element.attachment(); attachment && attachment->displaySize.isEmpty())
            attachment->displaySize = QSizeF(236, 146);
    };
    const AttributedString text = HTMLAttributedStringBuilder(options).build(html);

    RichTextLayout layout(text);
    const QSizeF size236 = layout.sizeThatFits(236);
    (void)layout.lineCount();
    for (const TextLink &link : layout.links())
        (void)layout.link(link.id);
    for (int i = 0; i < int(text.attachments().size()); ++i)
        (void)layout.attachmentRect(i);
    (void)layout.linkAt(QPointF(20, 10));
    (void)layout.attachmentAt(QPointF(20, 10));

    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    layout.draw(&painter, QPointF(0, -qMin(size236.height(), 2000.0) / 2));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QByteArray &message : fuzzInput(data, size).split('\x1e'))
        showMessage(message);
    return 0;
}
