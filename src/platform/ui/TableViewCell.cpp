/*
 * Draws and lays out one table row: a content view and a one-pixel separator on top, swipe action
 * buttons behind them at the right edge, and, while editing, a selection circle painted into the
 * left indent. The selection, editing, colour and swipe setters end in layoutParts() or
 * setBackgroundColor(), which rebuild geometry or the content view's fill from the current flags.
 * Because of that, these setters can be called in any order. Presses and releases drive the
 * temporary highlight and the tapped() signal.
 */
#include "platform/ui/TableViewCell.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

TableViewCell::TableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
    setObjectName(QStringLiteral("TableViewCell"));
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("cellContentView"));
    m_contentView->setAutoFillBackground(true);
    m_separator = new QWidget(this);
    m_separator->setObjectName(QStringLiteral("cellSeparator"));
    m_separator->setAutoFillBackground(true);
    // Pushes the default colours into the two child palettes, which start with no colour of their
    // own.
    setSeparatorColor(m_separatorColor);
    setBackgroundColor(m_backgroundColor);
    resize(375, 44);
}

void TableViewCell::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    QPalette pal = m_contentView->palette();
    // While editing, a selected row shows its tick circle instead of the highlight, so selection
    // only greys the row outside editing.
    const bool highlighted = m_highlighted || (m_selected && !m_editing && m_selectionStyle != SelectionStyle::None);
    // The content colour applies to the content view alone; paintEvent still fills the cell itself
    // with m_backgroundColor.
    QColor shown = m_contentBackgroundColor.isValid() ? m_contentBackgroundColor : color;
    if (highlighted)
        shown = QColor(0xd9, 0xd9, 0xd9);
    pal.setColor(QPalette::Window, shown);
    m_contentView->setPalette(pal);
    update();
}

void TableViewCell::setContentBackgroundColor(const QColor &color)
{
    m_contentBackgroundColor = color;
    setBackgroundColor(m_backgroundColor);
}

void TableViewCell::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setBackgroundColor(m_backgroundColor);
}

void TableViewCell::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    // Closing the swipe first keeps action buttons from showing beside the indented content.
    if (editing)
        setSwipeOffset(0);
    layoutParts();
    setBackgroundColor(m_backgroundColor);
}

void TableViewCell::setShowsSeparator(bool shows)
{
    m_showsSeparator = shows;
    m_separator->setVisible(shows);
}

void TableViewCell::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    QPalette pal = m_separator->palette();
    pal.setColor(QPalette::Window, color);
    m_separator->setPalette(pal);
}

void TableViewCell::setSeparatorInset(int inset)
{
    // A negative inset is clamped to 0, so the separator never starts left of the indent.
    m_separatorInset = qMax(0, inset);
    layoutParts();
}

namespace {
int widthOf(const TableViewRowAction &action)
{
    return action.width > 0 ? action.width : TableViewCell::kActionButtonWidth;
}
} // namespace

int TableViewCell::actionsWidth() const
{
    int width = 0;
    for (const TableViewRowAction &action : m_actions)
        width += widthOf(action);
    return width;
}

void TableViewCell::setActions(const QList<TableViewRowAction> &actions)
{
    // The QPointers can be null if a button was destroyed elsewhere; deleting a null pointer does
    // nothing.
    for (const auto &b : m_actionButtons)
        delete b.data();
    m_actionButtons.clear();
    m_actions = actions;
    for (int i = 0; i < actions.size(); ++i) {
        auto *button = new QPushButton(actions.at(i).title, this);
        button->setObjectName(QStringLiteral("rowAction"));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; background: %2; font-size: 15px; }")
                                  .arg(actions.at(i).titleColor.name(), actions.at(i).backgroundColor.name()));
        // The signal carries the action's index captured here, not the button, so it stays valid
        // only until the next setActions().
        connect(button, &QPushButton::clicked, this, [this, i] { Q_EMIT actionTriggered(i); });
        m_actionButtons << button;
    }
    // New buttons are created above the existing children, so the content and separator are raised
    // back over them to hide the buttons until a swipe.
    m_contentView->raise();
    m_separator->raise();
    layoutParts();
}

QList<QPushButton *> TableViewCell::actionButtons() const
{
    QList<QPushButton *> list;
    for (const auto &b : m_actionButtons) {
        if (b)
            list << b.data();
    }
    return list;
}

void TableViewCell::setSwipeOffset(qreal offset)
{
    // The offset stays between -actionsWidth() and 0. For example, two actions of width 0 and 90
    // give 74 + 90 = 164, so -200 becomes -164. With no actions, every offset becomes 0.
    const qreal bounded = qBound<qreal>(-actionsWidth(), offset, 0);
    // Adding 1 to both sides avoids qFuzzyCompare's failure near zero, so a repeated 0 is
    // recognised as unchanged.
    if (qFuzzyCompare(bounded + 1, m_swipeOffset + 1))
        return;
    m_swipeOffset = bounded;
    layoutParts();
}

void TableViewCell::prepareForReuse()
{
    m_highlighted = false;
    m_selected = false;
    setActions({});
    // Set directly because setActions({}) already left actionsWidth() at 0.
    m_swipeOffset = 0;
    layoutParts();
    setBackgroundColor(m_backgroundColor);
}

void TableViewCell::layoutParts()
{
    const int indent = m_editing ? kEditingIndent : 0;
    // While editing, the content shifts right by 38 and narrows by the same amount. The swipe
    // offset then moves it left over the buttons.
    m_contentView->setGeometry(indent + qRound(m_swipeOffset), 0, width() - indent, height());
    const auto buttons = actionButtons();
    // The buttons sit flush against the right edge, each at its own width, so a fully open swipe
    // uncovers exactly all of them.
    int x = width() - actionsWidth();
    // Bounded by both lists, because a destroyed button drops out of actionButtons() and the lists
    // can differ in length.
    for (int i = 0; i < buttons.size() && i < m_actions.size(); ++i) {
        const int w = widthOf(m_actions.at(i));
        buttons.at(i)->setGeometry(x, 0, w, height());
        buttons.at(i)->setVisible(m_swipeOffset < 0);
        x += w;
    }
    // At 375 by 44 while editing, the separator runs from x = 38 + 15 = 53, is 322 wide, and sits
    // on row 43.
    m_separator->setGeometry(indent + m_separatorInset, height() - 1, qMax(0, width() - indent - m_separatorInset), 1);
    m_separator->raise();
    update();
}

void TableViewCell::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_backgroundColor);
    if (m_editing) {
        p.setRenderHint(QPainter::Antialiasing);
        // A 22-point circle at x 11 to 33, centred vertically inside the 38-point editing indent.
        const QRectF circle(11, height() / 2.0 - 11, 22, 22);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x00, 0x7a, 0xff));
            p.drawEllipse(circle);
            QPen tick(Qt::white, 2);
            p.setPen(tick);
            const QPointF c = circle.center();
            p.drawPolyline(QPolygonF{c + QPointF(-5, 0), c + QPointF(-1.5, 4), c + QPointF(5.5, -4)});
        } else {
            p.setPen(QPen(QColor(0xc7, 0xc7, 0xcc), 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
    }
}

void TableViewCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Styles set to None and editing mode get no press highlight.
    m_highlighted = m_selectionStyle != SelectionStyle::None && !m_editing;
    setBackgroundColor(m_backgroundColor);
    event->accept();
}

void TableViewCell::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_highlighted) {
        m_highlighted = false;
        setBackgroundColor(m_backgroundColor);
    }
}

void TableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_highlighted = false;
    setBackgroundColor(m_backgroundColor);
    // A release outside the cell clears the highlight but does not count as a tap.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}
