#include "live/model/QNLiveMessageItem.h"

#include "core/foundation/FontHelpers.h"
#include "core/foundation/QNSharedInstanceManager.h"
#include "core/foundation/QNValidator.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/HTMLAttributedStringBuilder.h"
#include "platform/text/HTMLElement.h"
#include "platform/text/Images.h"

namespace {

// Text fields keep what the server sent; only values that have no text at all
// (null, arrays, objects) are dropped, so a record never carries "[object]" ids.
QString textValue(const QJsonValue &value)
{
    if (value.isString() || value.isDouble() || value.isBool())
        return QNValidator::validString(value);
    return QString();
}

// The platform's unsigned reading: a negative id wraps as it did there; a value no
// 64-bit integer holds ("editor":1e30) reads as missing.
quint64 unsignedValue(const QJsonValue &value)
{
    return quint64(QNValidator::validInteger(value).value_or(0));
}

QString orNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

// Pictures without a size in the HTML would take no room at all; the feed gives
// them the largest size a bubble holds. Frames only get a display size: their
// intrinsic size stays what the HTML said.
void sizeAttachment(TextAttachment *attachment, const QSizeF &maximum)
{
    if (!attachment || !attachment->displaySize.isEmpty())
        return;
    attachment->displaySize = maximum;
    if (attachment->isImage())
        attachment->intrinsicSize = maximum;
}

} // namespace

std::shared_ptr<QNLiveMessageItem> QNLiveMessageItem::messageItemWithDictionary(const QJsonObject &dictionary)
{
    auto item = std::make_shared<QNLiveMessageItem>();
    item->setContent(textValue(dictionary.value(QStringLiteral("content"))));
    item->setPublishTime(textValue(dictionary.value(QStringLiteral("pub_time"))));
    item->setMessageId(textValue(dictionary.value(QStringLiteral("nid"))));
    item->setAuthorId(unsignedValue(dictionary.value(QStringLiteral("editor"))));
    item->setTimestamp(QNValidator::validTimestamp(dictionary.value(QStringLiteral("time"))).value_or(0));
    return item;
}

std::shared_ptr<QNLiveMessageItem> QNLiveMessageItem::messageItemWithDictionary(const QJsonValue &dictionary)
{
    return messageItemWithDictionary(QNValidator::validDictionary(dictionary));
}

std::shared_ptr<QNLiveMessageItem> QNLiveMessageItem::localQuestionWithContent(const QString &content,
                                                                               const QDateTime &now)
{
    auto item = std::make_shared<QNLiveMessageItem>();
    item->setContent(content);
    item->setAuthorId(AuthorMe);
    // The shared formatter keeps whatever format was set last: always set ours.
    DateFormatter &formatter = QNSharedInstanceManager::sharedDateFormatter();
    formatter.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm:"));
    item->setPublishTime(formatter.stringFromDate(now));
    item->setTimestamp(double(now.toMSecsSinceEpoch()) / 1000.0);
    return item;
}

QString QNLiveMessageItem::authorName() const
{
    switch (m_authorId) {
    case AuthorMe:
        return QStringLiteral("Me");
    case AuthorBreakingNews:
        return QStringLiteral("突发君");
    case AuthorUnusualMoves:
        return QStringLiteral("异动君");
    default:
        return QString();
    }
}

QString QNLiveMessageItem::iconImageName() const
{
    switch (m_authorId) {
    case AuthorBreakingNews:
        return QStringLiteral("emergency_boy");
    case AuthorUnusualMoves:
        return QStringLiteral("changes_boy");
    default:
        return QString();
    }
}

QPixmap QNLiveMessageItem::iconImage() const
{
    const QString name = iconImageName();
    return name.isEmpty() ? QPixmap() : Images::named(name);
}

QString QNLiveMessageItem::bubbleImageName() const
{
    return isMine() ? QStringLiteral("live_message_bubble_outgoing") : QStringLiteral("live_message_bubble_incoming");
}

QPixmap QNLiveMessageItem::bubbleImage() const
{
    return Images::named(bubbleImageName());
}

QString QNLiveMessageItem::createdTime() const
{
    if (m_publishTime.isNull())
        return QString();
    const QStringList pieces = m_publishTime.split(QLatin1Char(' '));
    if (pieces.size() == 1)
        return pieces.first();
    QStringList timeParts = pieces.at(1).split(QLatin1Char(':'));
    timeParts.removeLast();
    return timeParts.join(QLatin1Char(':'));
}

QString QNLiveMessageItem::description() const
{
    return QStringLiteral("<QNLiveMessageItem:%1 nid = %2, pushlishTime = %3, timestamp = %4, authorId = %5, content = %6>")
        .arg(QStringLiteral("0x") + QString::number(quintptr(this), 16), orNull(m_messageId), orNull(m_publishTime),
             QString::asprintf("%lf", m_timestamp), QString::number(qint64(m_authorId)), orNull(m_content));
}

QSizeF QNLiveMessageItem::maximumImageSize()
{
    double width = 240;
    switch (Device::screenSizeClass()) {
    case 1:
    case 2:
        width = 202;
        break;
    case 3:
        width = 236;
        break;
    case 4:
        width = 260;
        break;
    default:
        break;
    }
    // The golden ratio as the phone code stored it, in single precision.
    return QSizeF(width, width * double(0.618f));
}

HTMLAttributedStringOptions QNLiveMessageItem::defaultContentOptions()
{
    HTMLAttributedStringOptions options;
    const QSizeF maximum = maximumImageSize();
    options.defaultFontFamily = qn::pingFangSCOrSystemFontFamilyName();
    options.defaultFontSize = W(16);
    options.alignment = Qt::AlignJustify;
    options.underlineLinks = false;
    options.textColor = QColor(0x00, 0x00, 0x00);
    options.linkColor = QColor(0x1e, 0x90, 0xff);
    options.linkHighlightColor = QColor(Qt::red);
    // Stock links carry the stock's name in "data-name"; the feed reads it on a tap.
    options.keepUnknownAttributes = true;
    options.styleSheet = QStringLiteral("mark {color:blue}");
    options.maximumImageSize = maximum;
    options.elementCallback = [maximum](HTMLElement &element) { sizeAttachment(element.attachment(), maximum); };
    return options;
}

AttributedString QNLiveMessageItem::attributedContentWithOptions(const OptionsAdjuster &adjust) const
{
    HTMLAttributedStringOptions options = defaultContentOptions();
    if (adjust)
        adjust(options);
    AttributedString text = HTMLAttributedStringBuilder(options).build(m_content.isNull() ? QString(QLatin1String(""))
                                                                                          : m_content);

    // The bubbles are measured for one light font and one line height: whatever
    // the editors' HTML asks for, sizes, weights and paragraph looks give way.
    const QFont light = qn::pingFangSCLightOrSystemFontOfSize(16.0);
    const double lineHeight = H(20);
    text.applyStyle(0, text.length(), [&light, lineHeight](TextStyle &style) {
        style.fontFamily = light.family();
        style.fontSize = 16.0;
        style.fontWeight = light.weight();
        style.italic = false;
        style.alignment = Qt::AlignJustify;
        style.headIndent = 0;
        style.minimumLineHeight = lineHeight;
        style.maximumLineHeight = lineHeight;
        style.lineSpacing = lineHeight;
        style.paragraphSpacing = 0;
    });
    return text;
}
