/*
 * Holds what a bar shows for one screen. Each setter ignores a value that is unchanged and
 * otherwise emits changed(). A widget or item that is replaced is hidden and deleted later rather
 * than at once.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/BarButtonItem.h"

#include <QWidget>

NavigationItem::NavigationItem(QObject *parent)
    : QObject(parent)
{
}

NavigationItem::~NavigationItem()
{
    // The title view may sit in a bar's widget tree by now; it belongs to this item all the same.
    delete m_titleView.data();
}

void NavigationItem::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void NavigationItem::setTitleView(QWidget *view)
{
    if (m_titleView == view)
        return;
    // deleteLater() rather than delete, because the old view may still sit in a bar's layout until
    // the bar reacts to changed().
    if (m_titleView)
        m_titleView->deleteLater();
    m_titleView = view;
    if (view)
        view->hide();
    Q_EMIT changed();
}

void NavigationItem::replaceItem(QPointer<BarButtonItem> &slot, BarButtonItem *item)
{
    if (slot == item)
        return;
    if (slot) {
        if (QWidget *w = slot->customView())
            w->hide();
        slot->deleteLater();
    }
    slot = item;
    if (item) {
        item->setParent(this);
        // If the item is deleted elsewhere the QPointer slot clears itself, and the bar hears
        // changed() so it lays out again.
        connect(item, &QObject::destroyed, this, &NavigationItem::changed);
    }
    Q_EMIT changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item) { replaceItem(m_left, item); }
void NavigationItem::setRightBarButtonItem(BarButtonItem *item) { replaceItem(m_right, item); }

void NavigationItem::setHidesBackButton(bool hides)
{
    if (m_hidesBackButton == hides)
        return;
    m_hidesBackButton = hides;
    Q_EMIT changed();
}
