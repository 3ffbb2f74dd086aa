/*
 * Draws a row of equal cells, one per TabBarItem, using a copy of a shared default look. A release
 * over a cell becomes tabClicked and leaves the selection alone; the controller answers with
 * setSelectedIndex(). Items are held through QPointer, so a destroyed item leaves a blank cell
 * that still counts in the layout.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/TabBarItem.h"

#include <QMouseEvent>
#include <QPainter>

TabBar::Appearance &TabBar::appearance()
{
    // A process-wide default: each bar copies it when built, so later edits reach only bars made
    // afterwards.
    static Appearance look;
    return look;
}

TabBar::TabBar(QWidget *parent)
    : QWidget(parent)
    , m_look(appearance())
{
    setObjectName(QStringLiteral("TabBar"));
    setFixedHeight(kHeight);
}

void TabBar::setItems(const QList<TabBarItem *> &items)
{
    // Old items stop repainting this bar; each new item's changed signal repaints it.
    for (const auto &item : m_items) {
        if (item)
            item->disconnect(this);
    }
    m_items.clear();
    for (TabBarItem *item : items) {
        m_items << item;
        if (item)
            connect(item, &TabBarItem::changed, this, qOverload<>(&QWidget::update));
    }
    // A selection past the new end falls back to the first item, or to -1 with no items. A
    // selection of -1 stays -1.
    if (m_selected >= m_items.size())
        m_selected = m_items.isEmpty() ? -1 : 0;
    update();
}

QList<TabBarItem *> TabBar::items() const
{
    QList<TabBarItem *> list;
    // Destroyed items come back as null entries, keeping indexes aligned with cells.
    for (const auto &item : m_items)
        list << item.data();
    return list;
}

void TabBar::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_selected = index;
    update();
}

QColor TabBar::titleColorFor(int index, bool selected) const
{
    if (index >= 0 && index < m_items.size() && m_items.at(index)) {
        const QColor own = m_items.at(index)->titleColor(selected);
        if (own.isValid())
            return own;
    }
    return selected ? m_look.selectedTitleColor : m_look.normalTitleColor;
}

void TabBar::setTitleColor(const QColor &color, bool selected)
{
    (selected ? m_look.selectedTitleColor : m_look.normalTitleColor) = color;
    update();
}

void TabBar::setBackgroundColor(const QColor &color)
{
    m_look.backgroundColor = color;
    update();
}

QRect TabBar::itemRect(int index) const
{
    const int n = m_items.size();
    if (index < 0 || index >= n)
        return {};
    // Integer division spreads the remainder: width 375 with 4 items gives cells 93, 94, 94 and 94
    // wide, with no gap at the right.
    const int x0 = width() * index / n;
    const int x1 = width() * (index + 1) / n;
    return QRect(x0, 0, x1 - x0, height());
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_look.backgroundColor);
    if (m_look.showsShadow)
        p.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 0x4c));
    QFont font = p.font();
    font.setPixelSize(m_look.titlePixelSize);
    p.setFont(font);
    for (int i = 0; i < m_items.size(); ++i) {
        TabBarItem *item = m_items.at(i);
        if (!item)
            continue;
        const bool selected = i == m_selected;
        const QRect r = itemRect(i);
        const QIcon icon = selected ? item->selectedImage() : item->image();
        const int iconSide = 25;
        if (!icon.isNull())
            icon.paint(&p, QRect(r.center().x() - iconSide / 2, r.top() + 6, iconSide, iconSide));
        p.setPen(titleColorFor(i, selected));
        p.drawText(QRect(r.left(), r.bottom() - 16, r.width(), 14), Qt::AlignCenter, item->title());
    }
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes the release come to this bar.
    event->accept();
}

void TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (itemRect(i).contains(event->position().toPoint())) {
            Q_EMIT tabClicked(i);
            return;
        }
    }
}
