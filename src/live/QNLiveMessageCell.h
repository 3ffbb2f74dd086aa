#pragma once

#include "live/model/QNLiveMessageItem.h"
#include "platform/foundation/WeakDelegate.h"
#include "platform/text/AttributedString.h"
#include "platform/ui/TableViewCell.h"

#include <QMarginsF>
#include <QPointer>

#include <memory>

class ImageView;
class Label;
class QNAttributedTextContentView;
class QNTextViewingDelegate;
class TableView;

// One message of the live feed as a chat bubble: the sender's round avatar beside
// a bubble holding a header line (name, clock, time) over the message's rich text.
// Editor messages stand on the left, avatar first; the user's own questions are
// mirrored (avatar at the right edge, name "我", light-blue text area).
//
// Row height and layout come from one measure of one rendering: the rendered
// text and its height T are cached per message (and screen size), so the feed's
// height queries don't parse HTML again, and the bubble always matches its row.
// A message whose content has changed is rendered again.
//
// Use in a table:
//   table->registerCell(QNLiveMessageCell::kReuseIdentifier, [] { return new QNLiveMessageCell; });
//   auto *cell = static_cast<QNLiveMessageCell *>(table->dequeueReusableCell(QNLiveMessageCell::kReuseIdentifier, path));
//   cell->setObject(item); cell->setSelectionStyle(TableViewCell::SelectionStyle::None); cell->setTextViewDelegate(this);
//   row height: QNLiveMessageCell::tableView(table, item)
class QNLiveMessageCell : public TableViewCell
{
    Q_OBJECT
public:
    // The class's name, under which the feed registers and dequeues it.
    static constexpr char kReuseIdentifier[] = "QNLiveMessageCell";

    explicit QNLiveMessageCell(const QString &reuseIdentifier = QString::fromLatin1(kReuseIdentifier),
                               QWidget *parent = nullptr);
    ~QNLiveMessageCell() override;

    // The row height of a message: T + 38 points + 30/667 H (11/667 H above the
    // bubble, the bubble T + 38 + 15/667 H, 4/667 H below). The table isn't used
    // and may be null; a null message counts as an empty one.
    static double tableView(TableView *tableView, const std::shared_ptr<QNLiveMessageItem> &object);

    // The message's text as the cell shows it (default font size 16/375 W), and
    // its height T at textWidth() within textInsets(). Cached per message and
    // screen size; rendered again when the message's content has changed.
    static AttributedString renderedContent(const std::shared_ptr<QNLiveMessageItem> &object);
    static double textHeight(const std::shared_ptr<QNLiveMessageItem> &object);
    // T of any attributed text (not cached).
    static double measureTextHeight(const AttributedString &text);
    // The rich-text view's width in the layout, a whole number of points:
    // 275/375 W − 5/667 H − 1, rounded down.
    static double textWidth();
    // Top 0, left 15.5/375 W, bottom 0, right 16/375 W.
    static QMarginsF textInsets();
    // Drops every cached rendering (e.g. to measure cold).
    static void clearContentCache();
    static int contentCacheSize();

    std::shared_ptr<QNLiveMessageItem> object() const { return m_object; }
    // Shows the message; null changes nothing.
    void setObject(const std::shared_ptr<QNLiveMessageItem> &object);

    // Held weakly and passed on to the rich-text view.
    QNTextViewingDelegate *textViewDelegate() const { return m_textViewDelegate.get(); }
    void setTextViewDelegate(QNTextViewingDelegate *delegate);

    ImageView *avatarImageView();
    Label *authorNameLabel();
    ImageView *clockImageView();
    Label *timeLabel();
    QNAttributedTextContentView *textContentView();
    ImageView *bubbleImageView();

    // Clears the avatar (cancelling its load, so a late picture never lands in
    // the reused row), the time and the text; name and bubble stay until the next
    // setObject().
    void prepareForReuse() override;
    // Places the six parts for the current message and row width.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<QNLiveMessageItem> m_object;
    WeakDelegate<QNTextViewingDelegate> m_textViewDelegate;
    double m_textHeight = 0;
    QPointer<ImageView> m_avatarImageView;
    QPointer<Label> m_authorNameLabel;
    QPointer<ImageView> m_clockImageView;
    QPointer<Label> m_timeLabel;
    QPointer<QNAttributedTextContentView> m_textContentView;
    QPointer<ImageView> m_bubbleImageView;
};
