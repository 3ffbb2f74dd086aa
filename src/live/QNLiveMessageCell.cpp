/*
 * Draws one feed message as a table row: a round avatar beside a stretched bubble picture that
 * holds the author's name, a clock icon, the time and the message's rich text. Each message's
 * rendered HTML and its measured height are kept in a process-wide cache keyed by the message
 * record. As a result, the row height from tableView() and the layout after setObject() use the
 * same text and height. setObject fills the parts and lays them out again, and prepareForReuse
 * empties the avatar, time and text. layoutSubviews mirrors the layout for the user's own
 * messages, with the avatar on the right.
 */
#include "live/QNLiveMessageCell.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "live/QNAttributedTextContentView.h"
#include "live/QNTextViewingDelegate.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Images.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/AttributedStringHelpers.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPainter>

#include <cmath>

namespace {

// Messages below warnings are off by default, so the first-draw line prints only when the info
// level is enabled for this category.
Q_LOGGING_CATEGORY(lcStartup, "velko.startup", QtWarningMsg)

// The bubble's header line and margins around the text, in points (not scaled).
constexpr double kBubbleChrome = 38;
// Between the bubble's far side and the text area.
constexpr double kFarMargin = 1;

QRect edgeRoundedRect(const QRectF &r)
{
    return QRect(QPoint(qRound(r.left()), qRound(r.top())), QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
}

// The bubble pictures are drawn small and stretched like a phone's resizable
// images: corners and the tail stay as drawn, only the straight middle parts
// stretch. Plain scaling would pull the tail out with the bubble's height.
class BubbleImageView : public ImageView
{
public:
    using ImageView::ImageView;

protected:
    // A bubble with no image draws nothing, so the first-draw line waits for a real picture.
    void paintEvent(QPaintEvent *) override
    {
        const QPixmap pixmap = image();
        if (pixmap.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawNineSlice(&painter, QRectF(rect()), pixmap);
        // The moment start-up is over for the reader; a start-up measurement waits for
        // this line (QT_LOGGING_RULES="velko.startup.info=true").
        static bool s_firstDrawn = false;
        // This flag is shared by all bubble views in the process, so the line is logged only once.
        if (!s_firstDrawn) {
            s_firstDrawn = true;
            qCInfo(lcStartup, "first feed message drawn");
        }
    }

private:
    // Caps in points: both bubbles keep their tail inside the side caps and the
    // top cap, whichever side it is on.
    static constexpr double kLeft = 14, kRight = 14, kTop = 28, kBottom = 10;

    // Cuts the picture on a 3 × 3 grid at the caps and stretches each cell onto the matching cell
    // of the frame. A 60 × 80 pixel pixmap at ratio 2 is 30 × 40 points, so its columns fall at 0,
    // 14, 16 and 30 and its rows at 0, 28, 30 and 40. On a 200 × 60 frame the corners keep 14 and
    // 28 points, and the 2-point middle stretches to 172 × 22.
    static void drawNineSlice(QPainter *painter, const QRectF &target, const QPixmap &pixmap)
    {
        const double dpr = pixmap.devicePixelRatio();
        const QSizeF source = QSizeF(pixmap.size()) / dpr;
        // A frame smaller than the caps shrinks them alike.
        const double sx = std::min(1.0, target.width() / (kLeft + kRight));
        const double sy = std::min(1.0, target.height() / (kTop + kBottom));
        // For a frame 20 points wide, sx is 20 / 28, so each side cap becomes 10 points and the
        // middle column is left empty.
        const double l = kLeft * sx, r = kRight * sx, t = kTop * sy, b = kBottom * sy;
        const double xs[] = {0, kLeft, source.width() - kRight, source.width()};
        const double ys[] = {0, kTop, source.height() - kBottom, source.height()};
        const double xt[] = {target.left(), target.left() + l, target.right() - r, target.right()};
        const double yt[] = {target.top(), target.top() + t, target.bottom() - b, target.bottom()};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRectF to(QPointF(xt[column], yt[row]), QPointF(xt[column + 1], yt[row + 1]));
                // Source rectangles are in the pixmap's own pixels.
                const QRectF from(QPointF(xs[column] * dpr, ys[row] * dpr),
                                  QPointF(xs[column + 1] * dpr, ys[row + 1] * dpr));
                // Cells with no area are skipped, such as that empty middle column or a source
                // smaller than its caps.
                if (to.width() > 0 && to.height() > 0 && from.width() > 0 && from.height() > 0)
                    painter->drawPixmap(to, pixmap, from);
            }
        }
    }
};

// One message's rendering together with the inputs it was made from; the cached text counts only
// while all of those inputs still match.
struct CachedContent
{
    // Held weakly so the cache never keeps a message alive; an expired owner marks the entry for
    // sweeping.
    std::weak_ptr<QNLiveMessageItem> owner;
    QString content;
    QSizeF screen;
    AttributedString text;
    double textHeight = 0;
};

// Renderings by record. The address alone could be reused by a later record, so
// an entry counts only while it still belongs to the same living record; entries
// of records that are gone are swept out as the cache grows.
struct ContentCache
{
    QHash<const QNLiveMessageItem *, CachedContent> entries;
    // The entry count at which the next new insertion first sweeps.
    qsizetype sweepAt = 512;

    void sweep()
    {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->owner.expired())
                it = entries.erase(it);
            else
                ++it;
        }
        // The next sweep waits until the cache holds twice the surviving entries, and never fewer
        // than 512: 100 survivors leave the threshold at 512, while 400 raise it to 800.
        sweepAt = std::max<qsizetype>(512, entries.size() * 2);
    }
};

ContentCache &contentCache()
{
    static ContentCache cache;
    return cache;
}

QSizeF currentScreen()
{
    return QSizeF(Device::screenWidth(), Device::screenHeight());
}

AttributedString render(const QNLiveMessageItem &item)
{
    return item.attributedContentWithOptions(
        [](HTMLAttributedStringOptions &options) { options.defaultFontSize = W(16); });
}

// Returns a reference into the hash, which any later insertion or sweep may invalidate, so callers
// copy what they need at once. A hit needs the same living record (lock() guards against a reused
// address), the same screen size and the same content.
const CachedContent &cachedContent(const std::shared_ptr<QNLiveMessageItem> &item)
{
    static CachedContent empty;
    // A null record gets the static empty entry, whose height is measured again on every call.
    if (!item) {
        empty.textHeight = QNLiveMessageCell::measureTextHeight(AttributedString());
        return empty;
    }
    ContentCache &cache = contentCache();
    const QSizeF screen = currentScreen();
    auto it = cache.entries.find(item.get());
    // QString's == treats null and empty as equal, so the isNull comparison makes a change between
    // the two render again.
    if (it != cache.entries.end() && it->owner.lock() == item && it->screen == screen
        && it->content == item->content() && it->content.isNull() == item->content().isNull())
        return *it;

    // Only a new address grows the cache; a stale entry under a known address is replaced in place
    // without a sweep.
    if (it == cache.entries.end() && cache.entries.size() >= cache.sweepAt)
        cache.sweep();
    CachedContent entry;
    entry.owner = item;
    entry.content = item->content();
    entry.screen = screen;
    entry.text = render(*item);
    entry.textHeight = QNLiveMessageCell::measureTextHeight(entry.text);
    // insert replaces any stale entry stored under the same address.
    return *cache.entries.insert(item.get(), std::move(entry));
}

} // namespace

QNLiveMessageCell::QNLiveMessageCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
{
    setObjectName(QStringLiteral("QNLiveMessageCell"));
    setBackgroundColor(qn::colorWithHexString(QStringLiteral("f7f7f7")));
    setShowsSeparator(false);
    // Stacking order: the bubble first, the avatar beside it, the bubble's parts inside it.
    bubbleImageView();
    avatarImageView();
    authorNameLabel();
    clockImageView();
    timeLabel();
    // The text view is created last among the bubble's children, so it stacks above the labels and
    // the clock.
    textContentView();
}

QNLiveMessageCell::~QNLiveMessageCell() = default;

// Uses the same cached height that layoutSubviews uses for the bubble, so the row and the bubble
// grow together with the text.
double QNLiveMessageCell::tableView(TableView *tableView, const std::shared_ptr<QNLiveMessageItem> &object)
{
    Q_UNUSED(tableView)
    return textHeight(object) + kBubbleChrome + H(30);
}

AttributedString QNLiveMessageCell::renderedContent(const std::shared_ptr<QNLiveMessageItem> &object)
{
    return cachedContent(object).text;
}

double QNLiveMessageCell::textHeight(const std::shared_ptr<QNLiveMessageItem> &object)
{
    return cachedContent(object).textHeight;
}

double QNLiveMessageCell::measureTextHeight(const AttributedString &text)
{
    // Every height in the cache, and the empty-text height, is measured here at the shown width
    // and insets.
    return qn::qn_minSizeToRenderWithMaxWidth(text, textWidth(), textInsets()).height();
}

double QNLiveMessageCell::textWidth()
{
    // Measured at exactly the width the text is shown at, so a line that would
    // only just fit a wider measure can't spill into an extra, clipped line.
    return std::floor(W(275) - H(5) - kFarMargin);
}

QMarginsF QNLiveMessageCell::textInsets()
{
    return QMarginsF(W(15.5), 0, W(16), 0);
}

void QNLiveMessageCell::clearContentCache()
{
    // The threshold is reset too, so the next sweep again comes at 512 entries.
    contentCache().entries.clear();
    contentCache().sweepAt = 512;
}

int QNLiveMessageCell::contentCacheSize()
{
    return int(contentCache().entries.size());
}

void QNLiveMessageCell::setObject(const std::shared_ptr<QNLiveMessageItem> &object)
{
    m_object = object;
    // A null object is only stored; layoutSubviews then treats the row as not the user's own.
    if (!object)
        return;

    ImageView *avatar = avatarImageView();
    if (object->isMine()) {
        // The user's own avatar loads from the signed-in account's photo URL, and the name is a
        // fixed first-person label.
        const QString photo = QNAuthManagementEngine::sharedEngine().photo();
        avatar->setImageWithURL(QUrl(photo), QPixmap(), ImageCache::NoOptions);
        authorNameLabel()->setText(QStringLiteral("我"));
    } else {
        // A user's picture still on its way must not land on an editor's row.
        avatar->cancelCurrentImageLoad();
        avatar->setImage(object->iconImage());
        authorNameLabel()->setText(object->authorName());
    }
    bubbleImageView()->setImage(object->bubbleImage());
    timeLabel()->setText(object->createdTime());

    // Copied out of the cache, since a later insertion may move the entry.
    const CachedContent content = cachedContent(object);
    m_textHeight = content.textHeight;
    QNAttributedTextContentView *text = textContentView();
    text->setAttributedString(content.text);
    text->setBackgroundColor(object->isMine() ? qn::colorWithHexString(QStringLiteral("d2f2fc")) : QColor(Qt::white));
    // The text height may have changed, so the parts are laid out again now rather than waiting
    // for a resize.
    layoutSubviews();
}

void QNLiveMessageCell::setTextViewDelegate(QNTextViewingDelegate *delegate)
{
    // Kept here and also passed to the text view, which holds it weakly.
    m_textViewDelegate = delegate;
    textContentView()->setTextViewingDelegate(delegate);
}

// Created on the first call, like the other part getters. The avatar sits in the content view
// beside the bubble, not inside it.
ImageView *QNLiveMessageCell::avatarImageView()
{
    if (!m_avatarImageView) {
        m_avatarImageView = new ImageView(contentView());
        m_avatarImageView->setObjectName(QStringLiteral("avatarImageView"));
        m_avatarImageView->show();
    }
    return m_avatarImageView;
}

Label *QNLiveMessageCell::authorNameLabel()
{
    if (!m_authorNameLabel) {
        // Calling bubbleImageView() here creates the bubble first if needed, so the label is
        // always the bubble's child.
        m_authorNameLabel = new Label(bubbleImageView());
        m_authorNameLabel->setObjectName(QStringLiteral("authorNameLabel"));
        m_authorNameLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_authorNameLabel->setTextColor(qn::colorWithHexString(QStringLiteral("868686")));
        m_authorNameLabel->setFont(qn::pingFangSCOrSystemFontOfSize(W(13)));
        m_authorNameLabel->show();
    }
    return m_authorNameLabel;
}

ImageView *QNLiveMessageCell::clockImageView()
{
    if (!m_clockImageView) {
        // The clock picture is set once at creation and setObject never changes it.
        m_clockImageView = new ImageView(Images::named(QStringLiteral("live_clock")), bubbleImageView());
        m_clockImageView->setObjectName(QStringLiteral("clockImageView"));
        m_clockImageView->show();
    }
    return m_clockImageView;
}

Label *QNLiveMessageCell::timeLabel()
{
    if (!m_timeLabel) {
        m_timeLabel = new Label(bubbleImageView());
        m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
        m_timeLabel->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_timeLabel->setTextColor(qn::colorWithHexString(QStringLiteral("868686")));
        m_timeLabel->setFont(qn::avenirNextFontOfSize(W(13)));
        m_timeLabel->setNumberOfLines(1);
        m_timeLabel->show();
    }
    return m_timeLabel;
}

QNAttributedTextContentView *QNLiveMessageCell::textContentView()
{
    if (!m_textContentView) {
        m_textContentView = new QNAttributedTextContentView(bubbleImageView());
        m_textContentView->setObjectName(QStringLiteral("textContentView"));
        // These are the same textInsets() the cache measured with, so the shown text fits its
        // cached height.
        m_textContentView->setEdgeInsets(textInsets());
        m_textContentView->show();
    }
    return m_textContentView;
}

ImageView *QNLiveMessageCell::bubbleImageView()
{
    if (!m_bubbleImageView) {
        // The only part drawn by BubbleImageView, so its picture is nine-sliced rather than
        // scaled.
        m_bubbleImageView = new BubbleImageView(contentView());
        m_bubbleImageView->setObjectName(QStringLiteral("bubbleImageView"));
        m_bubbleImageView->setContentMode(ImageView::ScaleToFill);
        m_bubbleImageView->show();
    }
    return m_bubbleImageView;
}

void QNLiveMessageCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    ImageView *avatar = avatarImageView();
    // A load still in flight would put the old message's picture on the reused row when it
    // arrives, so it is cancelled before the avatar is emptied.
    avatar->cancelCurrentImageLoad();
    avatar->setImage(QPixmap());
    timeLabel()->setText(QString());
    // Clearing the text also deletes its image views. The height goes back to that of empty text
    // until setObject measures the new message.
    textContentView()->setAttributedString(AttributedString());
    m_textHeight = measureTextHeight(AttributedString());
}

void QNLiveMessageCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

void QNLiveMessageCell::layoutSubviews()
{
    const double rowWidth = contentView()->width();
    const bool mine = m_object && m_object->isMine();
    // Reads m_textHeight rather than the cache, so layout also works between prepareForReuse and
    // setObject.
    const double textHeight = m_textHeight;

    const double top = H(11);
    const double side = W(32);
    const double gap = H(5);   // avatar to bubble: a fraction of the height, as drawn
    const double bubbleHeight = textHeight + kBubbleChrome + H(15);
    QRectF avatar;
    QRectF bubble;
    // Own messages put the avatar at the right edge, with the bubble ending one gap before it.
    // Others put the avatar at W(51), with the bubble starting one gap after it and ending W(10)
    // from the right.
    if (mine) {
        avatar = QRectF(rowWidth - W(10) - side, top, side, side);
        bubble = QRectF(QPointF(W(51), top), QPointF(avatar.left() - gap, top + bubbleHeight));
    } else {
        avatar = QRectF(W(51), top, side, side);
        bubble = QRectF(QPointF(avatar.right() + gap, top), QPointF(rowWidth - W(10), top + bubbleHeight));
    }

    // The parts of the bubble, in the bubble's coordinates.
    const double bubbleWidth = bubble.width();
    const QSize timeSize = timeLabel()->sizeThatFits();
    const double timeRight = bubbleWidth - (mine ? W(22.5) : W(16));
    const QRectF time(timeRight - timeSize.width(), H(12), timeSize.width(), timeSize.height());
    const double clockSide = W(11);
    const QRectF clock(time.left() - W(6) - clockSide, time.center().y() - clockSide / 2, clockSide, clockSide);
    const double nameHeight = authorNameLabel()->sizeThatFits().height();
    // The name runs from its side's inset up to the clock and shares the time's bottom edge, so
    // the two labels line up along the bottom.
    const QRectF name(QPointF(mine ? W(16.5) : W(22.5), time.bottom() - nameHeight), QPointF(clock.left(), time.bottom()));
    const double textLeft = mine ? kFarMargin : W(7);
    // The text box has exactly the width it was measured at and its cached height. On own messages
    // its left edge sits kFarMargin from the bubble's far side.
    const QRectF text(textLeft, time.bottom() + H(5.5), textWidth(), textHeight);

    const QRect avatarRect = edgeRoundedRect(avatar);
    avatarImageView()->setGeometry(avatarRect);
    // Half the rounded width makes the avatar a circle.
    avatarImageView()->setCornerRadius(avatarRect.width() / 2.0);
    bubbleImageView()->setGeometry(edgeRoundedRect(bubble));
    timeLabel()->setGeometry(edgeRoundedRect(time));
    clockImageView()->setGeometry(edgeRoundedRect(clock));
    authorNameLabel()->setGeometry(edgeRoundedRect(name));
    textContentView()->setGeometry(edgeRoundedRect(text));
}
