#include "platform/ui/PointerShield.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
int g_holdMilliseconds = -1;

// The last press of the pointer: the one a shield laid now belongs to.
struct Press {
    bool seen = false;
    ulong timestamp = 0;
    QPointF globalPosition;
    Qt::MouseButton button = Qt::NoButton;
    // It was the second of a double click (or taken as one): what is left of that one
    // is its release.
    bool endsADoubleClick = false;
    // The widget it reached first, and that widget's window.
    bool delivered = false;
    QPointer<QWidget> receiver;
    QPointer<QWidget> receiverWindow;
    QMetaObject::Connection receiverGone;
};

Press &lastPress()
{
    static Press press;
    return press;
}

// Shields not yet ended, oldest first.
QList<QPointer<PointerShield>> &liveShields()
{
    static QList<QPointer<PointerShield>> list;
    return list;
}

// The time of the last pointer event the application got, on the events' clock.
ulong &latestPointerTime()
{
    static ulong time = 0;
    return time;
}

// Whether a press may still come that pairs with one made at `timestamp`. None can once
// an event stamped after the double-click interval of that press has come, since the
// display hands its events over in the order they happened. Never judged on the wall
// clock: the main thread may be late to handle anything (a slow answer, a busy stretch)
// while the second click already waits in the queue, and that click still pairs.
bool mayStillPair(ulong timestamp)
{
    const qint64 since = qint64(latestPointerTime()) - qint64(timestamp);
    return since < QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// Whether a press may still come that pairs with the last one.
bool isUnderWay(const Press &press)
{
    return press.seen && !press.endsADoubleClick && mayStillPair(press.timestamp);
}

bool isPointerEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease
           || type == QEvent::MouseMove;
}
} // namespace

// Watches the pointer for the whole application: the press a shield belongs to, the
// widget that took it, and every event a window is about to get while a shield lies over
// it (the window gets them before any of its widgets, so a press taken there reaches
// none of them, and one let through reaches what lies under it).
class PointerShieldTracker : public QObject
{
public:
    static void install()
    {
        static PointerShieldTracker *tracker = nullptr;
        if (!tracker && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            tracker = new PointerShieldTracker(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(tracker);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide) {
            if (!event->spontaneous())
                widgetLeft(watched);
            return false;
        }
        if (!isPointerEvent(type) || !event->spontaneous())
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        latestPointerTime() = mouse->timestamp();
        if (watched->isWindowType())
            return windowEvent(static_cast<QWindow *>(watched), mouse);
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            if (auto *widget = qobject_cast<QWidget *>(watched))
                widgetPressed(widget, mouse);
        }
        return false;
    }

private:
    using QObject::QObject;

    static bool windowEvent(QWindow *window, QMouseEvent *event)
    {
        Press &press = lastPress();
        if (event->type() == QEvent::MouseButtonPress) {
            beginPress(event);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            press.endsADoubleClick = true;
        }
        if (liveShields().isEmpty())
            return false;
        for (const QPointer<PointerShield> &shield : QList<QPointer<PointerShield>>(liveShields())) {
            if (!shield || !shield->m_window || shield->m_window->windowHandle() != window)
                continue;
            if (shield->takes(event)) {
                // Taken as the second click: nothing of that double click is left to lay a shield for.
                if (event->type() == QEvent::MouseButtonPress)
                    press.endsADoubleClick = true;
                return true;
            }
        }
        return false;
    }

    // A new press: the last one and the widget that took it are forgotten.
    static void beginPress(const QMouseEvent *event)
    {
        Press &press = lastPress();
        QObject::disconnect(press.receiverGone);
        press = Press{};
        press.seen = true;
        press.timestamp = event->timestamp();
        press.globalPosition = event->globalPosition();
        press.button = event->button();
    }

    // A press sent to a widget alone (no window saw it) counts as a press of its own.
    static void widgetPressed(QWidget *widget, QMouseEvent *event)
    {
        Press &press = lastPress();
        if (!press.seen || press.timestamp != event->timestamp()) {
            beginPress(event);
            if (event->type() == QEvent::MouseButtonDblClick)
                press.endsADoubleClick = true;
        }
        // Only the first: an ignored press goes on to the parents of the widget it reached.
        if (press.delivered)
            return;
        press.delivered = true;
        press.receiver = widget;
        press.receiverWindow = widget->window();
        press.receiverGone =
            QObject::connect(widget, &QObject::destroyed, QCoreApplication::instance(), [] { receiverLeft(); });
    }

public:
    // `widget` no longer takes what the pointer does where the user clicked.
    static void widgetLeft(const QObject *widget)
    {
        const Press &press = lastPress();
        if (press.receiver && widget == press.receiver.data())
            receiverLeft();
    }

private:
    // The widget that took the press is no longer where the user clicked: what is there
    // now must not take the second click.
    static void receiverLeft()
    {
        Press &press = lastPress();
        QObject::disconnect(press.receiverGone);
        press.receiver = nullptr;
        QWidget *window = press.receiverWindow;
        // Hidden or deleted with its whole window: nothing is left under the pointer.
        if (window && window->isVisible() && isUnderWay(press))
            PointerShield::holdOver(window);
    }
};

// Shields must know the press that comes before the first of them.
static void installPointerShieldTracker()
{
    PointerShieldTracker::install();
}
Q_COREAPP_STARTUP_FUNCTION(installPointerShieldTracker)

PointerShield::PointerShield(QWidget *window, const Cause &cause)
    : QObject(window)
    , m_window(window)
    , m_cause(cause)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("pointerShield"));
    liveShields().append(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PointerShield::tidy);
}

PointerShield::~PointerShield()
{
    liveShields().removeAll(QPointer<PointerShield>(this));
    liveShields().removeAll(QPointer<PointerShield>());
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
    lay(widget, nullptr);
}

void PointerShield::letsThePointerThrough(QWidget *widget)
{
    PointerShieldTracker::widgetLeft(widget);
}

void PointerShield::holdWhileShown(QWidget *opened)
{
    lay(opened, opened);
}

void PointerShield::lay(QWidget *widget, QWidget *opened)
{
    PointerShieldTracker::install();
    if (!widget || holdMilliseconds() <= 0)
        return;
    const Press &press = lastPress();
    if (!isUnderWay(press))
        return;
    const Cause cause{press.timestamp, press.globalPosition, press.button};
    QWidget *window = widget->window();
    PointerShield *shield = find(window);
    if (shield && !(shield->m_cause == cause)) {
        shield->end();
        shield = nullptr;
    }
    if (!shield)
        shield = new PointerShield(window, cause);
    if (opened)
        shield->m_opened.append(opened);
    else
        shield->m_windowWide = true;
    shield->m_timer->start(holdMilliseconds());
}

PointerShield *PointerShield::find(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (const QPointer<PointerShield> &shield : liveShields()) {
        if (shield && shield->m_window == window)
            return shield;
    }
    return nullptr;
}

PointerShield *PointerShield::over(const QWidget *widget)
{
    PointerShield *shield = widget ? find(widget->window()) : nullptr;
    return shield && shield->isHolding() ? shield : nullptr;
}

bool PointerShield::isHolding() const
{
    if (m_ended)
        return false;
    if (m_pressed)
        return true;
    if (!mayStillPair(m_cause.timestamp))
        return false;
    if (m_windowWide)
        return true;
    for (const QPointer<QWidget> &opened : m_opened) {
        if (opened && opened->isVisible())
            return true;
    }
    return false;
}

bool PointerShield::takes(QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (m_pressed)
            return true;
        if (!pairsWithTheCause(event) || !isHolding()) {
            // The user's next click, or one that what was opened no longer covers.
            end();
            return false;
        }
        m_pressed = true;
        return true;
    }
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return m_pressed;
    case QEvent::MouseButtonRelease:
        if (!m_pressed)
            return false;
        if (event->buttons() == Qt::NoButton) {
            // That was the rest of the double click.
            m_pressed = false;
            end();
        }
        return true;
    default:
        return false;
    }
}

bool PointerShield::pairsWithTheCause(const QMouseEvent *press) const
{
    // As the display pairs two presses into a double click: the same button, soon enough
    // after the first, near enough to it. A press elsewhere (the back button right after
    // a row opened a screen) is a click of its own.
    const QStyleHints *hints = QGuiApplication::styleHints();
    const qint64 since = qint64(press->timestamp()) - qint64(m_cause.timestamp);
    const QPointF moved = press->globalPosition() - m_cause.globalPosition;
    const int distance = hints->mouseDoubleClickDistance();
    return press->button() == m_cause.button && since >= 0 && since < hints->mouseDoubleClickInterval()
           && qAbs(moved.x()) <= distance && qAbs(moved.y()) <= distance;
}

void PointerShield::tidy()
{
    // Taken as the second click: its release ends the shield.
    if (m_pressed)
        return;
    const int hold = holdMilliseconds();
    if (hold <= 0 || !isHolding()) {
        end();
        return;
    }
    // The second click may be in the queue behind a busy stretch of the main thread,
    // which this timer may be handled before: only an event stamped past the interval
    // says that no click is left to come.
    m_timer->start(hold);
}

void PointerShield::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer->stop();
    liveShields().removeAll(QPointer<PointerShield>(this));
    deleteLater();
}
