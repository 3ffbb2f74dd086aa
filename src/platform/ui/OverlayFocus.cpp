#include "platform/ui/OverlayFocus.h"

#include <QWidget>

OverlayFocus::OverlayFocus(QWidget *overlay)
    : QObject(overlay)
{
}

QWidget *OverlayFocus::overlay() const
{
    return static_cast<QWidget *>(parent());
}

void OverlayFocus::take()
{
    QWidget *const self = overlay();
    QWidget *focus = self->window()->focusWidget();
    m_previous = focus && focus != self && !self->isAncestorOf(focus) ? focus : nullptr;
    if (m_previous) {
        if (auto *other = m_previous->findChild<OverlayFocus *>(QString(), Qt::FindDirectChildrenOnly))
            m_previous = other->m_previous;
    }
    self->setFocus(Qt::OtherFocusReason);
}

void OverlayFocus::giveBack()
{
    QWidget *const self = overlay();
    QWidget *focus = self->window()->focusWidget();
    if (m_previous && m_previous->isVisible() && (!focus || focus == self || self->isAncestorOf(focus)))
        m_previous->setFocus(Qt::OtherFocusReason);
}
