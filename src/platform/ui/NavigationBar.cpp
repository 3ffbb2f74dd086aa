/*
 * Shows one NavigationItem in a fixed-height bar. setItem follows the item's changed signal, and
 * refresh picks the left, title and right widgets from custom views, the built-in back button or
 * the title label. It then reparents and shows them. relayout places them in the band below
 * kStatusBarHeight, and paintEvent fills the background and an optional shadow line. Look settings
 * start from the static appearance() and are changed per bar through m_look.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {
// Gap between the bar's edges and the side widgets, and between a side widget and the title's
// room.
constexpr int kSideMargin = 8;

// The title is set to 17 px demi-bold; every other field keeps Appearance's own initial value.
NavigationBar::Appearance makeDefaultAppearance()
{
    NavigationBar::Appearance look;
    look.titleFont.setPixelSize(17);
    look.titleFont.setWeight(QFont::DemiBold);
    return look;
}
} // namespace

NavigationBar::Appearance &NavigationBar::appearance()
{
    // Built once on first use; the constructor initialises m_look from it.
    static Appearance look = makeDefaultAppearance();
    return look;
}

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_look(appearance())
{
    setObjectName(QStringLiteral("NavigationBar"));
    setFixedHeight(kHeight);
    m_titleLabel = new Label(this);
    m_titleLabel->setObjectName(QStringLiteral("navigationTitle"));
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    m_backButton = new QToolButton(this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setAutoRaise(true);
    m_backButton->setCursor(Qt::PointingHandCursor);
    // Tab, then Space, must not go back from a form unseen.
    m_backButton->setFocusPolicy(Qt::NoFocus);
    m_backButton->hide();
    // The bar only emits backRequested; what going back means is left to whoever listens.
    connect(m_backButton, &QToolButton::clicked, this, &NavigationBar::backRequested);
    applyLook();
}

void NavigationBar::setBackgroundColor(const QColor &color)
{
    m_look.backgroundColor = color;
    update();
}

void NavigationBar::setTranslucent(bool translucent)
{
    // Returns early so translucencyChanged is emitted only when the value really changes.
    if (m_look.translucent == translucent)
        return;
    m_look.translucent = translucent;
    update();
    Q_EMIT translucencyChanged(translucent);
}

void NavigationBar::setTintColor(const QColor &color)
{
    m_look.tintColor = color;
    applyLook();
}

void NavigationBar::setTitleTextAttributes(const QFont &font, const QColor &color)
{
    m_look.titleFont = font;
    m_look.titleColor = color;
    applyLook();
}

void NavigationBar::setShowsShadow(bool shows)
{
    m_look.showsShadow = shows;
    update();
}

void NavigationBar::applyLook()
{
    m_titleLabel->setFont(m_look.titleFont);
    m_titleLabel->setTextColor(m_look.titleColor);
    // The back button shows a title only when showsBackTitle is set, and the style sheet colours
    // it with the tint colour.
    m_backButton->setText(m_look.showsBackTitle ? QStringLiteral("‹ 返回") : QStringLiteral("‹"));
    m_backButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; font-size: 17px; }")
                                    .arg(m_look.tintColor.name()));
    // Ends in relayout because a new font or back text can change the widgets' sizes.
    relayout();
}

void NavigationBar::setItem(NavigationItem *item, bool showsBack)
{
    // The connection is replaced only when the item changes; passing the same item again just
    // updates showsBack and refreshes.
    if (m_item != item) {
        disconnect(m_itemConnection);
        m_item = item;
        if (item)
            m_itemConnection = connect(item, &NavigationItem::changed, this, &NavigationBar::refresh);
    }
    m_showsBack = showsBack;
    refresh();
}

void NavigationBar::refresh()
{
    // Widgets of the previous item stay alive (their item owns them) but leave the bar's face.
    for (QWidget *w : {m_left.data(), m_title.data(), m_right.data()}) {
        if (w && w != m_backButton && w != m_titleLabel)
            w->hide();
    }
    m_left = nullptr;
    m_title = nullptr;
    m_right = nullptr;
    m_backButton->hide();
    m_titleLabel->hide();

    if (m_item) {
        BarButtonItem *left = m_item->leftBarButtonItem();
        // Precedence on the left: the item's custom view first, then the back button when
        // showsBack is set and the item does not hide it. A left item without a custom view shows
        // nothing, and the same holds on the right.
        if (left && left->customView())
            m_left = left->customView();
        else if (m_showsBack && !m_item->hidesBackButton())
            m_left = m_backButton;
        if (m_item->titleView()) {
            m_title = m_item->titleView();
        } else {
            m_titleLabel->setText(m_item->title());
            m_title = m_titleLabel;
        }
        BarButtonItem *right = m_item->rightBarButtonItem();
        if (right && right->customView())
            m_right = right->customView();
    }
    for (QWidget *w : {m_left.data(), m_title.data(), m_right.data()}) {
        if (!w)
            continue;
        // Reparented so that relayout's geometry is in bar coordinates, and raised above the bar's
        // other children.
        if (w->parentWidget() != this)
            w->setParent(this);
        w->show();
        w->raise();
    }
    relayout();
    update();
}

void NavigationBar::relayout()
{
    const int top = kStatusBarHeight;
    const int h = kContentHeight;
    int leftEdge = kSideMargin;
    int rightEdge = width() - kSideMargin;
    // Keeps a size set explicitly. A widget never resized, or 1 px or less in either dimension,
    // gets its size hint, at least 1×1.
    auto sizeOf = [](QWidget *w) {
        QSize s = w->size();
        if (s.width() <= 1 || s.height() <= 1 || !w->testAttribute(Qt::WA_Resized))
            s = w->sizeHint().expandedTo(QSize(1, 1));
        return s;
    };
    if (m_left) {
        const QSize s = sizeOf(m_left);
        // The height is capped to kContentHeight and centred in it. The next side margin starts
        // after this widget.
        m_left->setGeometry(leftEdge, top + (h - qMin(s.height(), h)) / 2, s.width(), qMin(s.height(), h));
        leftEdge += s.width() + kSideMargin;
    }
    if (m_right) {
        const QSize s = sizeOf(m_right);
        m_right->setGeometry(rightEdge - s.width(), top + (h - qMin(s.height(), h)) / 2, s.width(), qMin(s.height(), h));
        rightEdge -= s.width() + kSideMargin;
    }
    if (m_title) {
        // Centred on the bar, narrowed symmetrically so it never runs under the side items.
        const int inset = qMax(leftEdge, width() - rightEdge);
        const int available = qMax(0, width() - 2 * inset);
        // The built-in label takes all the room and elides inside it, while a custom title view
        // keeps its own size, capped to the room.
        QSize s = m_title == m_titleLabel ? QSize(available, h) : sizeOf(m_title);
        s.setWidth(qMin(s.width(), available));
        s.setHeight(qMin(s.height(), h));
        m_title->setGeometry((width() - s.width()) / 2, top + (h - s.height()) / 2, s.width(), s.height());
    }
}

QWidget *NavigationBar::leftWidget() const { return m_left; }
// Non-null only while the built-in label is the title; titleView below is its counterpart for a
// custom view.
QLabel *NavigationBar::titleLabel() const { return m_title == m_titleLabel ? m_titleLabel : nullptr; }
QWidget *NavigationBar::titleView() const { return m_title == m_titleLabel ? nullptr : m_title.data(); }
QWidget *NavigationBar::rightWidget() const { return m_right; }

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_look.backgroundColor);
    // A 1-px line along the bottom edge in black at alpha 0x4c.
    if (m_look.showsShadow)
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 0x4c));
}

void NavigationBar::resizeEvent(QResizeEvent *)
{
    // Positions depend on the width, so every resize places the widgets again.
    relayout();
}
