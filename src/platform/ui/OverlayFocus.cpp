#include "platform/ui/OverlayFocus.h"

#include "platform/ui/ScreenFocus.h"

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
    QWidget *const window = self->window();
    QWidget *focus = window->focusWidget();
    // The window holding the focus itself is nobody holding it.
    m_previous = focus && focus != self && focus != window && !self->isAncestorOf(focus) ? focus : nullptr;
    m_hadFocus = m_previous;
    if (m_previous) {
        if (auto *other = m_previous->findChild<OverlayFocus *>(QString(), Qt::FindDirectChildrenOnly)) {
            m_previous = other->m_previous;
            m_hadFocus = other->m_hadFocus;
        }
    }
    self->setFocus(Qt::OtherFocusReason);
}

void OverlayFocus::giveBack()
{
    QWidget *const self = overlay();
    QWidget *const window = self->window();
    QWidget *focus = window->focusWidget();
    if (focus && focus != self && !self->isAncestorOf(focus))
        return;
    if (m_previous && m_previous->isVisible()) {
        ScreenFocus::giveBack(m_previous);
    } else if (m_hadFocus) {
        // What had it is gone or covered (the answer closed its screen, a push or a
        // tab switch came meanwhile): the screen now on top takes it.
        ScreenFocus::settle(window);
    } else {
        ScreenFocus::rest(window);
    }
}
