#include "platform/ui/ScreenFocus.h"

#include "platform/ui/KeyboardNotifier.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace {
// The widget each covered screen had the focus on.
QHash<const QObject *, QPointer<QWidget>> &memories()
{
    // Never freed: screens may still go after the statics at exit.
    static auto *kept = new QHash<const QObject *, QPointer<QWidget>>;
    return *kept;
}

// Whether the user put the focus on a widget (a click into it, Tab, a shortcut), or
// the application did for typing; not Qt picking a control for a window that came
// back. Qt gives no widget the reason it got the focus by, so the reasons are noted
// as the focus comes.
constexpr char kGivenByUser[] = "qn_focusGivenByUser";
// Set while ScreenFocus gives back a focus: the widget keeps the reason it first had.
bool handingBack = false;

void noteFocusReason(QWidget *widget, Qt::FocusReason reason)
{
    if (handingBack)
        return;
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        widget->setProperty(kGivenByUser, true);
        break;
    case Qt::OtherFocusReason:
        widget->setProperty(kGivenByUser, KeyboardNotifier::isTextInput(widget));
        break;
    default:
        // The focus coming back with its window or after a popup: what it was before.
        break;
    }
}

bool givenByUser(const QWidget *widget)
{
    return widget && widget->property(kGivenByUser).toBool();
}

void remember(ViewController *screen, QWidget *widget)
{
    auto &kept = memories();
    if (!kept.contains(screen))
        QObject::connect(screen, &QObject::destroyed, [](QObject *gone) { memories().remove(gone); });
    kept.insert(screen, widget);
}

QWidget *remembered(const ViewController *screen)
{
    return memories().value(screen);
}

bool contains(const QWidget *outer, const QWidget *widget)
{
    return widget && (widget == outer || outer->isAncestorOf(widget));
}

// What `controller` shows on top: itself, unless it is a stack or a tab bar.
ViewController *shownScreen(ViewController *controller)
{
    while (controller) {
        ViewController *inner = nullptr;
        if (auto *stack = qobject_cast<NavigationController *>(controller))
            inner = stack->topViewController();
        else if (auto *tabs = qobject_cast<TabBarController *>(controller))
            inner = tabs->selectedViewController();
        if (!inner)
            return controller;
        controller = inner;
    }
    return nullptr;
}

// Where the focus goes on `screen`, shown in `window`: the widget it had, else its first field.
QWidget *targetOn(ViewController *screen, const QWidget *window)
{
    if (!screen || !screen->isViewLoaded())
        return nullptr;
    QWidget *view = screen->view();
    if (!view->isVisibleTo(window))
        return nullptr;
    QWidget *kept = remembered(screen);
    if (kept && contains(view, kept) && kept->isVisibleTo(view) && kept->isEnabled())
        return kept;
    return ScreenFocus::firstField(view);
}

void focusOn(QWidget *target, QWidget *window)
{
    if (target)
        ScreenFocus::giveBack(target);
    else
        ScreenFocus::rest(window);
}

// The widget holding the focus in `window`; null where nobody (the window itself) does.
QWidget *focusIn(const QWidget *window)
{
    QWidget *focus = window->focusWidget();
    return focus == window ? nullptr : focus;
}

// Notes why each widget got the focus; and a key for a widget that is not on screen
// any more goes to the screen on top, which takes the focus: the user typed it for
// what they see.
class FocusWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            noteFocusReason(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() || widget->isVisible())
            return false;
        QWidget *window = widget->window();
        if (!qobject_cast<Window *>(window) || !window->isVisible())
            return false;
        ScreenFocus::settle(window);
        // The key itself follows (the check for shortcuts comes first, and the key then
        // goes to the new focus of itself).
        QWidget *now = window->focusWidget();
        if (event->type() != QEvent::ShortcutOverride && now && now != widget && now->isVisible())
            QCoreApplication::sendEvent(now, event);
        return true;
    }
};
} // namespace

void ScreenFocus::hand(QWidget *container, ViewController *leaving, ViewController *arriving)
{
    if (!container)
        return;
    leaving = shownScreen(leaving);
    arriving = shownScreen(arriving);
    QWidget *window = container->window();
    QWidget *focus = focusIn(window);
    const bool inside = contains(container, focus);
    if (leaving && leaving != arriving && leaving->isViewLoaded()) {
        // Qt keeps, under every widget, the one that had the focus there last: the field
        // the user typed in also while an overlay holds the focus; none after a click
        // beside the fields took it away. A control Qt chose itself is not the user's.
        QWidget *left = leaving->view();
        QWidget *last = left->focusWidget();
        remember(leaving, last != left && givenByUser(last) ? last : nullptr);
    }
    if (focus && !inside && focus->isVisibleTo(window))
        return;
    if (!arriving || !container->isVisibleTo(window)) {
        focusOn(nullptr, window);
        return;
    }
    // A screen that put the focus somewhere of its own as it came keeps that.
    if (arriving->isViewLoaded() && contains(arriving->view(), focus) && focus->isVisibleTo(window)
        && focus->isEnabled())
        return;
    focusOn(targetOn(arriving, window), window);
}

ViewController *ScreenFocus::screenOnTop(const QWidget *window)
{
    auto *shell = qobject_cast<const Window *>(window);
    return shell ? shownScreen(shell->rootViewController()) : nullptr;
}

void ScreenFocus::settle(QWidget *window)
{
    if (!window)
        return;
    QWidget *focus = focusIn(window);
    ViewController *top = screenOnTop(window);
    if (top && top->isViewLoaded() && contains(top->view(), focus) && focus->isVisibleTo(window))
        return;
    focusOn(targetOn(top, window), window);
}

void ScreenFocus::rest(QWidget *widget)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    if (window->focusWidget() == window)
        return;
    // Left with none, the focus would go, as the window comes back, to the first
    // widget Tab reaches (a switch, a button), which Space would then press.
    window->setFocus(Qt::OtherFocusReason);
}

void ScreenFocus::giveBack(QWidget *widget)
{
    if (!widget)
        return;
    const bool outer = !std::exchange(handingBack, true);
    widget->setFocus(Qt::OtherFocusReason);
    if (outer)
        handingBack = false;
}

QWidget *ScreenFocus::firstField(QWidget *view)
{
    if (!view)
        return nullptr;
    for (QWidget *w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain()) {
        if (view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
            && w->isVisibleTo(view) && KeyboardNotifier::isTextInput(w))
            return w;
    }
    return nullptr;
}

void ScreenFocus::setTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *before = nullptr;
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        if (before)
            QWidget::setTabOrder(before, widget);
        before = widget;
    }
}

void ScreenFocus::guardKeys()
{
    static QPointer<FocusWatch> watch;
    if (watch || !qApp)
        return;
    watch = new FocusWatch(qApp);
    qApp->installEventFilter(watch);
}
