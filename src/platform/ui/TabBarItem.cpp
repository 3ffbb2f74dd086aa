/*
 * Setters for a tab's face. Each stores the new value and emits changed() so a listener can
 * redraw; only setTitle() skips the signal when the value is unchanged.
 */
#include "platform/ui/TabBarItem.h"

TabBarItem::TabBarItem(QObject *parent)
    : QObject(parent)
{
}

void TabBarItem::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void TabBarItem::setImage(const QIcon &image)
{
    m_image = image;
    Q_EMIT changed();
}

void TabBarItem::setSelectedImage(const QIcon &image)
{
    m_selectedImage = image;
    Q_EMIT changed();
}

void TabBarItem::setTitleColor(const QColor &color, bool selected)
{
    (selected ? m_selectedColor : m_normalColor) = color;
    Q_EMIT changed();
}
