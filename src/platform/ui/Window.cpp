#include "platform/ui/Window.h"

#include "platform/foundation/Device.h"
#include "platform/ui/ScreenFocus.h"
#include "platform/ui/ViewController.h"

#include <QEvent>

Window::Window(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Window"));
    resize(qRound(Device::screenWidth()), qRound(Device::screenHeight()));
    ScreenFocus::guardKeys();
}

Window::~Window()
{
    // The root's view is a child of this window; the controller must not outlive it half-dead.
    delete m_root.data();
}

void Window::setRootViewController(ViewController *controller)
{
    if (m_root == controller)
        return;
    if (m_root) {
        if (isVisible()) {
            m_root->beginAppearanceTransition(false, false);
            m_root->endAppearanceTransition();
        }
        delete m_root.data();
    }
    m_root = controller;
    if (!controller)
        return;
    controller->setParent(this);
    QWidget *v = controller->view();
    v->setParent(this);
    v->setGeometry(rect());
    v->show();
    if (isVisible()) {
        controller->beginAppearanceTransition(true, false);
        controller->endAppearanceTransition();
    }
}

bool Window::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Sent before Qt gives the window's focus back: where nobody had it, Qt would
        // give it to the first widget Tab reaches, a control the user never chose. The
        // screen on top takes it instead, as a pop onto it would: its field, else the
        // window itself.
        QWidget *focus = focusWidget();
        if (!focus || focus == this || !focus->isVisible())
            ScreenFocus::settle(this);
    }
    return QWidget::event(event);
}

void Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_root) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

void Window::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_root) {
        m_root->beginAppearanceTransition(false, false);
        m_root->endAppearanceTransition();
    }
}

void Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
}
