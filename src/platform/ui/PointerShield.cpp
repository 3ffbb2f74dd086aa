#include "platform/ui/PointerShield.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>

namespace {
int g_holdMilliseconds = -1;
} // namespace

PointerShield::PointerShield(QWidget *window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("pointerShield"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground, true);
    window->installEventFilter(this);
}

PointerShield::~PointerShield()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

int PointerShield::holdMilliseconds()
{
    if (g_holdMilliseconds >= 0)
        return g_holdMilliseconds;
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void PointerShield::setHoldMilliseconds(int milliseconds)
{
    g_holdMilliseconds = milliseconds < 0 ? -1 : milliseconds;
}

void PointerShield::holdOver(QWidget *widget)
{
    if (!widget || holdMilliseconds() <= 0)
        return;
    QWidget *window = widget->window();
    auto *shield = window->findChild<PointerShield *>(QString(), Qt::FindDirectChildrenOnly);
    if (!shield || shield->m_expired)
        shield = new PointerShield(window);
    shield->restart();
}

PointerShield *PointerShield::over(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QList<PointerShield *> shields =
        widget->window()->findChildren<PointerShield *>(QString(), Qt::FindDirectChildrenOnly);
    for (PointerShield *shield : shields) {
        if (shield->isVisible())
            return shield;
    }
    return nullptr;
}

void PointerShield::restart()
{
    m_expired = false;
    const int generation = ++m_generation;
    setGeometry(m_window ? m_window->rect() : QRect());
    show();
    raise();
    QTimer::singleShot(holdMilliseconds(), this, [this, generation] {
        if (generation == m_generation)
            expire();
    });
}

void PointerShield::expire()
{
    m_expired = true;
    if (m_pressed)
        return;
    hide();
    deleteLater();
}

bool PointerShield::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressed = true;
        event->accept();
        return true;
    case QEvent::MouseButtonRelease:
        event->accept();
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
            m_pressed = false;
            if (m_expired)
                expire();
        }
        return true;
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool PointerShield::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        setGeometry(m_window->rect());
    return QWidget::eventFilter(watched, event);
}
