#include "platform/ui/ScreenFocus.h"

#include "platform/ui/KeyboardNotifier.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {
// The widget each covered screen had the focus on.
QHash<const QObject *, QPointer<QWidget>> &memories()
{
    // Never freed: screens may still go after the statics at exit.
    static auto *kept = new QHash<const QObject *, QPointer<QWidget>>;
    return *kept;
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

void focusOn(QWidget *target, QWidget *focus)
{
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    else if (focus)
        focus->clearFocus();
}

// A key for a widget that is not on screen any more goes to the screen on top, which
// takes the focus: the user typed it for what they see.
class HiddenKeyGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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
    QWidget *focus = window->focusWidget();
    const bool inside = contains(container, focus);
    if (leaving && leaving != arriving && leaving->isViewLoaded()) {
        // Qt keeps, under every widget, the one that had the focus there last: the field
        // the user typed in also while an overlay holds the focus; none after a click
        // beside the fields took it away.
        QWidget *left = leaving->view();
        QWidget *last = left->focusWidget();
        remember(leaving, last != left ? last : nullptr);
    }
    if (focus && !inside && focus->isVisibleTo(window))
        return;
    if (!arriving || !container->isVisibleTo(window)) {
        focusOn(nullptr, focus);
        return;
    }
    // A screen that put the focus somewhere of its own as it came keeps that.
    if (arriving->isViewLoaded() && contains(arriving->view(), focus) && focus->isVisibleTo(window)
        && focus->isEnabled())
        return;
    focusOn(targetOn(arriving, window), focus);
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
    QWidget *focus = window->focusWidget();
    ViewController *top = screenOnTop(window);
    if (top && top->isViewLoaded() && contains(top->view(), focus) && focus->isVisibleTo(window))
        return;
    focusOn(targetOn(top, window), focus);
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

void ScreenFocus::guardKeys()
{
    static QPointer<HiddenKeyGuard> guard;
    if (guard || !qApp)
        return;
    guard = new HiddenKeyGuard(qApp);
    qApp->installEventFilter(guard);
}
