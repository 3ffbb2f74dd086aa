/*
 * Lays tags out in wrapping rows, adds them from subscription or hot-word items, and removes one
 * when its badge is tapped. The view holds its tags through guarded pointers, so a tag destroyed
 * elsewhere simply drops out of buttonArray(). refreshView() measures each title through
 * m_textMeasure, then gives every tag its frame, its parent and its place on top. deleteButton()
 * is reached only through the block each added tag carries: it reports the id, drops the tag, lays
 * the rest out again and slides the moved ones from their old positions.
 */
#include "personal/QNDynamicTabView.h"

#include "core/foundation/ColorHelpers.h"
#include "personal/QNDynamicButton.h"
#include "platform/foundation/Device.h"
#include "platform/text/Fonts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {
// Static, so the switch holds for every tab view at once.
bool s_animationsEnabled = true;
constexpr qreal kTagHeight = 30;
constexpr qreal kTitlePadding = 15; // on each side of the title
constexpr qreal kRowHeight = 40;
constexpr qreal kTopMargin = 10;
constexpr qreal kLeftMargin = 15;
constexpr qreal kSpacing = 10;

// The integer value of an id text as the tag number: leading blanks and a sign,
// then the digits up to the first other character; 0 when there are none.
qint64 leadingInteger(const QString &text)
{
    // Examples: "  -12ab" keeps "-12" and gives -12; "abc" keeps nothing and "-" keeps only a
    // sign, and both fail toLongLong and give 0. A digit run too long for qint64 also fails and
    // gives 0.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
        ++i;
    bool ok = false;
    const qint64 value = t.left(i).toLongLong(&ok);
    return ok ? value : 0;
}
} // namespace

QNDynamicTabView::QNDynamicTabView(QWidget *parent)
    : ScrollView(parent)
    , m_textMeasure(&QNDynamicTabView::systemTextWidth)
{
}

QNDynamicTabView::~QNDynamicTabView() = default;

QList<QNDynamicButton *> QNDynamicTabView::buttonArray() const
{
    QList<QNDynamicButton *> buttons;
    // Tags already destroyed are null here and are skipped.
    for (const QPointer<QNDynamicButton> &button : m_buttonArray) {
        if (button)
            buttons << button;
    }
    return buttons;
}

void QNDynamicTabView::setButtonArray(const QList<QNDynamicButton *> &buttons)
{
    m_buttonArray.clear();
    for (QNDynamicButton *button : buttons)
        m_buttonArray << button;
}

void QNDynamicTabView::addButtonWithSubItem(const QNSubscribeItem *subItem, const QString &subTitleColor,
                                            const QNHotwordItem *hotItem, const QString &hotTitleColor)
{
    // Made without a parent; it joins the content view below, which also carries its badge there.
    auto *button = new QNDynamicButton;
    if (subItem) {
        button->setTitle(subItem->name());
        button->setTitleColor(qn::colorWithHexString(subTitleColor));
        button->setTag(leadingInteger(subItem->subsid()));
        button->setTagText(subItem->subsid());
    }
    if (hotItem) {
        button->setTitle(hotItem->name());
        button->setTitleColor(qn::colorWithHexString(hotTitleColor));
        // A hot word alone still gets an id text, so the delete block reports "0".
        if (!subItem)
            button->setTagText(QStringLiteral("0"));
    }
    button->setEdit(false);
    button->setParent(contentView());
    button->show();
    m_buttonArray << button;
    refreshView();

    // The block may fire after the view is gone; the guarded pointer turns that click into
    // nothing.
    QPointer<QNDynamicTabView> self(this);
    button->setDeleteButtonBlock([self](QNDynamicButton *tag) {
        if (self)
            self->deleteButton(tag);
    });
}

void QNDynamicTabView::refreshView()
{
    const QList<QNDynamicButton *> buttons = buttonArray();
    if (buttons.isEmpty())
        return;
    const qreal screenWidth = Device::screenWidth();
    int total = 0;
    int used = 0;
    int row = 0;
    int column = 0;
    QNDynamicButton *last = nullptr;
    for (QNDynamicButton *button : buttons) {
        // With no measurement every title counts as 0 wide, giving 30-point tags.
        const qreal titleWidth = m_textMeasure ? m_textMeasure(button->title()) : 0;
        const qreal tagWidth = titleWidth + 2 * kTitlePadding;
        // The running total grows by the tag's width plus 15. Example with W = 375 and 90-point
        // tags: totals 105, 210, 315 place tags at x 15, 115, 215; the fourth reaches 420, so it
        // opens row 1 at x 15 with the total reset to 90.
        total = int(total + titleWidth + kTitlePadding + 2 * kTitlePadding);
        // A first tag wider than W takes this branch at once, so row 0 stays empty.
        if (total > screenWidth) {
            total = int(tagWidth);
            ++row;
            button->setupUIWithFrame(QRectF(kLeftMargin, kRowHeight * row + kTopMargin, tagWidth, kTagHeight));
            used = total;
            column = 1;
        } else {
            button->setupUIWithFrame(QRectF(used + kLeftMargin + kSpacing * column, kRowHeight * row + kTopMargin,
                                            tagWidth, kTagHeight));
            used = int(used + tagWidth);
            ++column;
        }
        // Reparenting sends the tag a ParentChange, which takes its badge along.
        if (button->parentWidget() != contentView())
            button->setParent(contentView());
        button->show();
        // Raised in layout order, so each badge stays above the tags laid out before it.
        button->raiseWithBadge();
        last = button;
    }
    // last is set, since the list was checked to be non-empty; the content ends 10 points below
    // the last tag.
    setContentSize(QSizeF(screenWidth, last->frame().bottom() + kTopMargin));
}

void QNDynamicTabView::setEdit(bool edit)
{
    m_edit = edit;
    for (QNDynamicButton *button : buttonArray())
        button->setEdit(edit);
}

void QNDynamicTabView::setTextMeasure(TextMeasure measure)
{
    m_textMeasure = std::move(measure);
}

qreal QNDynamicTabView::systemTextWidth(const QString &title)
{
    const QFontMetricsF metrics(Fonts::systemFontOfSize(15));
    // The 999-point rect keeps a long title on one line without clipping its width.
    return metrics.boundingRect(QRectF(0, 0, 999, 25), Qt::TextSingleLine, title).width();
}

void QNDynamicTabView::setAnimationsEnabled(bool enabled)
{
    s_animationsEnabled = enabled;
}

bool QNDynamicTabView::animationsEnabled()
{
    return s_animationsEnabled;
}

void QNDynamicTabView::deleteButton(QNDynamicButton *button)
{
    // A tag that was given no id text reports "0".
    if (m_deleteSubscribeStockBlock)
        m_deleteSubscribeStockBlock(button->tagText().isNull() ? QStringLiteral("0") : button->tagText());
    m_buttonArray.removeAll(QPointer<QNDynamicButton>(button));
    // The badge's click is still on the stack: the tag goes once it has returned.
    button->hide();
    if (button->hasDeleteButton())
        button->deleteButton()->hide();
    // With no parent the badge moves inside the tag and is destroyed with it.
    button->setParent(nullptr);
    button->deleteLater();

    // A slide still running would go on moving tags to places that are no longer theirs.
    if (m_slide)
        m_slide->stop();
    // Positions are taken before refreshView() moves the tags, to serve as each slide's start.
    QHash<QNDynamicButton *, QPoint> before;
    for (QNDynamicButton *remaining : buttonArray())
        before.insert(remaining, remaining->pos());
    refreshView();
    if (!s_animationsEnabled)
        return;
    auto *group = new QParallelAnimationGroup(this);
    m_slide = group;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QNDynamicButton *remaining = it.key();
        // Tags that kept their place get no animation.
        if (remaining->pos() == it.value())
            continue;
        auto *slide = new QPropertyAnimation(remaining, "pos", group);
        slide->setDuration(kDeleteAnimationMilliseconds);
        slide->setStartValue(it.value());
        slide->setEndValue(remaining->pos());
        group->addAnimation(slide);
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
