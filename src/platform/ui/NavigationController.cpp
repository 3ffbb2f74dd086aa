/*
 * Implements the navigation stack. Every push, pop or replacement first settles any running slide
 * with finishTransition(), then edits m_stack, emits stackChanged() and hands off to transition().
 * transition() records a Pending, starts the appearance calls and places the incoming view, then
 * either finishes at once or runs a parallel slide whose finished() signal calls
 * finishTransition(). finishTransition() is the one place that ends the appearance calls, hides
 * covered views, moves the focus and releases popped screens. The root widget places the bar, the
 * content area and the input shield by hand on each resize.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/ScreenFocus.h"
#include "platform/ui/TabBarController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

namespace {
// Shared by every stack in the process and read only when a transition starts, so switching it off
// never stops a slide already running.
bool g_animationsEnabled = true;

// The root widget lays its bar and content out itself; Qt layouts would fight the slides.
class NavigationRootWidget : public QWidget
{
public:
    // Set to layoutViews() by loadView(); while it is empty a resize does nothing.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (onResize)
            onResize();
    }
};

// A clear pane over the whole stack during a slide. Presses land on it rather than on
// the screens under it (a press that began before keeps going to its own widget, so a
// drag in progress still ends where it began). Keys go to the focus, which may sit in
// either screen: while shown the pane drops those meant for a widget of the stack.
class InputShield : public QWidget
{
public:
    explicit InputShield(QWidget *stack)
        : QWidget(stack)
    {
        setObjectName(QStringLiteral("navigationInputShield"));
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void setBlocking(bool blocking)
    {
        // Returning early when the state already matches keeps the application filter from being
        // installed twice. Each time the shield shows it takes the stack's current rect, because
        // the stack may have been resized since it last showed.
        if (blocking == isVisible())
            return;
        setVisible(blocking);
        if (blocking) {
            setGeometry(parentWidget()->rect());
            raise();
            // An application filter sees key events before the focus widget does, which is the
            // only way to stop keys aimed at a field inside either screen.
            qApp->installEventFilter(this);
        } else {
            qApp->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *stack = parentWidget();
        // Drops a key press, key release or shortcut override only when its target is the stack or
        // lies inside it. Keys for other windows, and every other event type, pass through.
        return widget && stack && (widget == stack || stack->isAncestorOf(widget));
    }
    // Accepting each pointer event here keeps it from propagating to the stack widget under the
    // shield.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }
};
} // namespace

NavigationController::NavigationController(QObject *parent)
    : ViewController(parent)
{
}

NavigationController::NavigationController(ViewController *root, QObject *parent)
    : ViewController(parent)
{
    // The view is not loaded yet, so transition() finishes at once and viewDidLoad() places the
    // root's view later.
    if (root)
        pushViewController(root, false);
}

NavigationController::~NavigationController()
{
    // The group was started with DeleteWhenStopped, so stopping it also deletes it while the
    // animated views still exist.
    if (m_animation)
        m_animation->stop();
}

void NavigationController::setAnimationsEnabled(bool enabled) { g_animationsEnabled = enabled; }
bool NavigationController::animationsEnabled() { return g_animationsEnabled; }

void NavigationController::loadView()
{
    auto *root = new NavigationRootWidget;
    root->setObjectName(QStringLiteral("NavigationControllerView"));
    root->resize(375, 667);
    m_bar = new NavigationBar(root);
    m_content = new QWidget(root);
    m_content->setObjectName(QStringLiteral("navigationContent"));
    m_inputShield = new InputShield(root);
    // Runs once the root first takes its size and on every resize after that.
    root->onResize = [this] { layoutViews(); };
    connect(m_bar, &NavigationBar::backRequested, this, [this] { popViewControllerAnimated(true); });
    connect(m_bar, &NavigationBar::translucencyChanged, this, [this] { layoutViews(); });
    setView(root);
}

void NavigationController::viewDidLoad()
{
    // A screen pushed before the view loaded never had its view placed, because its transition
    // ended early; it is placed here.
    if (ViewController *top = topViewController())
        placeView(top);
    refreshBar();
    layoutViews();
}

NavigationBar *NavigationController::navigationBar()
{
    // Calling view() forces loadView(), so the bar returned is never null.
    view();
    return m_bar;
}

void NavigationController::setNavigationBarHidden(bool hidden)
{
    m_barHidden = hidden;
    // Before the view loads only the flag is kept; layoutViews() reads it once the view exists.
    if (m_bar) {
        m_bar->setVisible(!hidden);
        layoutViews();
    }
}

QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> list;
    for (const auto &c : m_stack) {
        // m_stack holds QPointers, so a screen deleted elsewhere drops out here. Every accessor
        // goes through this list and skips it too.
        if (c)
            list << c.data();
    }
    return list;
}

ViewController *NavigationController::topViewController() const
{
    const auto list = viewControllers();
    return list.isEmpty() ? nullptr : list.last();
}

ViewController *NavigationController::rootViewController() const
{
    const auto list = viewControllers();
    return list.isEmpty() ? nullptr : list.first();
}

QList<ViewController *> NavigationController::appearanceChildren() const
{
    if (ViewController *top = topViewController())
        return {top};
    return {};
}

bool NavigationController::hidesBottomBar() const
{
    const auto list = viewControllers();
    // Starts at 1, so the root's own flag is ignored. A stack [A, B] where B hides the bar gives
    // true; a stack holding only such a root gives false.
    for (int i = 1; i < list.size(); ++i) {
        if (list.at(i)->hidesBottomBarWhenPushed())
            return true;
    }
    return false;
}

bool NavigationController::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

bool NavigationController::showSameContent(const ViewController *a, const ViewController *b)
{
    if (a->metaObject() != b->metaObject())
        return false;
    const QString shownByA = a->contentIdentifier();
    const QString shownByB = b->contentIdentifier();
    // Two screens of the same class with empty identifiers compare by title, for example "Inbox"
    // and "Inbox" match. If only one of them names an identifier, the identifiers differ and the
    // screens do not match.
    if (shownByA.isEmpty() && shownByB.isEmpty())
        return a->title() == b->title();
    return shownByA == shownByB;
}

bool NavigationController::repeatsRunningPush(const ViewController *controller) const
{
    const ViewController *incoming = m_pending.to;
    // Only a slide that is a push counts. The very controller being slid in is never refused here,
    // since push returns true earlier for a screen already in the stack.
    return isAnimating() && m_pending.push && incoming && incoming != controller
        && showSameContent(incoming, controller);
}

bool NavigationController::pushViewController(ViewController *controller, bool animated)
{
    if (!controller || controller == this)
        return false;
    // A duplicate push reports success without moving the screen or starting any transition.
    if (viewControllers().contains(controller))
        return true;
    if (repeatsRunningPush(controller))
        return false;
    // Settling first releases any screens an earlier pop left pending, and makes `from` the
    // settled top rather than a screen still sliding.
    finishTransition();
    ViewController *from = topViewController();
    addChildViewController(controller);
    m_stack << controller;
    didAcceptPush(controller);
    Q_EMIT stackChanged();
    transition(from, controller, true, animated, {});
    return true;
}

ViewController *NavigationController::popViewControllerAnimated(bool animated)
{
    finishTransition();
    const auto list = viewControllers();
    // Fewer than two screens means only the root, or nothing, is left; the root is never popped.
    if (list.size() < 2)
        return nullptr;
    ViewController *top = list.last();
    m_stack.removeLast();
    Q_EMIT stackChanged();
    // Passing {top} as removed makes finishTransition() delete the popped screen once it has slid
    // out.
    transition(top, list.at(list.size() - 2), false, animated, {top});
    return top;
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    finishTransition();
    const auto list = viewControllers();
    const int index = list.indexOf(controller);
    // An index on the last slot means the screen is already on top. For example, with [A,B,C,D]
    // and B, removed is [C,D], m_stack becomes [A,B], and D slides out to uncover B.
    if (index < 0 || index == list.size() - 1)
        return {};
    const QList<ViewController *> removed = list.mid(index + 1);
    m_stack.clear();
    for (int i = 0; i <= index; ++i)
        m_stack << list.at(i);
    Q_EMIT stackChanged();
    transition(list.last(), controller, false, animated, removed);
    return removed;
}

QList<ViewController *> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    // With an empty stack the root is null, indexOf gives -1, and the list returned is empty.
    return popToViewController(rootViewController(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers)
{
    finishTransition();
    ViewController *from = topViewController();
    QList<ViewController *> removed;
    for (ViewController *old : viewControllers()) {
        if (!controllers.contains(old))
            removed << old;
    }
    m_stack.clear();
    for (ViewController *c : controllers) {
        // Skips null entries, the stack itself and duplicates, since each check runs against the
        // m_stack built so far. Going from [A,B] to [B,C] removes A and moves from B to C as an
        // unanimated push.
        if (c && c != this && !viewControllers().contains(c)) {
            addChildViewController(c);
            m_stack << c;
        }
    }
    Q_EMIT stackChanged();
    ViewController *to = topViewController();
    // When the top is unchanged no transition runs, so the removed screens are released here. The
    // bar is refreshed because the back button depends on the new count.
    if (from == to) {
        releasePopped(removed);
        refreshBar();
        return;
    }
    transition(from, to, true, false, removed);
}

void NavigationController::placeView(ViewController *controller)
{
    if (!controller || !m_content)
        return;
    // Calling view() loads the controller's view if it has not loaded yet.
    QWidget *v = controller->view();
    if (v->parentWidget() != m_content)
        v->setParent(m_content);
    v->setGeometry(m_content->rect());
    v->show();
}

void NavigationController::refreshBar()
{
    if (!m_bar)
        return;
    ViewController *top = topViewController();
    // The back button is offered whenever more than one screen is stacked.
    m_bar->setItem(top ? top->navigationItem() : nullptr, viewControllers().size() > 1);
}

void NavigationController::layoutViews()
{
    QWidget *root = isViewLoaded() ? view() : nullptr;
    if (!root)
        return;
    // A screen that asks for it runs to the top of the stack, under a translucent bar.
    ViewController *shown = topViewController();
    const bool underBar = m_bar->isTranslucent() && shown && shown->extendsUnderTranslucentBar();
    // With a 667-high root and an opaque bar, the content starts at 64 and is 603 high. If the bar
    // is hidden, or is translucent over a screen that extends under it, the content starts at 0.
    const int barHeight = m_barHidden || underBar ? 0 : NavigationBar::kHeight;
    // The bar keeps its full height even when hidden; setNavigationBarHidden() hides it with
    // setVisible() instead.
    m_bar->setGeometry(0, 0, root->width(), NavigationBar::kHeight);
    m_bar->raise();
    if (m_inputShield) {
        m_inputShield->setGeometry(root->rect());
        m_inputShield->raise();
    }
    m_content->setGeometry(0, barHeight, root->width(), qMax(0, root->height() - barHeight));
    // During a slide the animation drives the views' positions, and setting their geometry would
    // snap them back to 0.
    if (isAnimating())
        return;
    if (ViewController *top = topViewController()) {
        if (top->isViewLoaded())
            top->view()->setGeometry(m_content->rect());
    }
}

void NavigationController::tellTabBar()
{
    if (TabBarController *tabs = tabBarController())
        tabs->updateTabBarVisibility();
}

void NavigationController::transition(ViewController *from, ViewController *to, bool push, bool animated,
                                      const QList<ViewController *> &removed)
{
    const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    const bool slide = animated && g_animationsEnabled && onScreen && isViewLoaded() && from && to && from != to
        && view()->isVisible();
    m_lastAnimated = slide;
    // Pending is recorded before any call, so finishTransition() has from, to and removed whether
    // it runs at once or from the group's finished() signal.
    m_pending = Pending{from, to, removed, onScreen && appearance() == Appearance::Appeared, push};

    // Appearance calls only go out while the stack itself is shown; otherwise the screens
    // hear of it when the stack appears.
    if (m_pending.appearanceCalls) {
        if (from && from != to)
            from->beginAppearanceTransition(false, slide);
        if (to && from != to)
            to->beginAppearanceTransition(true, slide);
    }
    // Runs before the slide, so hidesBottomBar() already sees the new stack.
    tellTabBar();
    // Without a view there is nothing to place or slide; finishing at once still pairs the
    // appearance calls and releases popped screens.
    if (!isViewLoaded()) {
        finishTransition();
        return;
    }
    // The second click of a double click that popped a screen (on its back button, or
    // on a button whose answer closed it) was meant for that screen, not for whatever
    // lies at the same spot on the one uncovered.
    if (!push && view()->isVisible())
        PointerShield::holdOver(view());
    refreshBar();
    placeView(to);
    if (to)
        to->view()->raise();
    // The second click of the double click that pushed a screen (a row, a link, an answer
    // to a button) was meant for what the user saw, not for what the new screen shows there.
    if (push && to && from && view()->isVisible())
        PointerShield::holdWhileShown(to->view());
    // Without a slide the transition ends synchronously, before this method returns.
    if (!slide) {
        finishTransition();
        return;
    }

    // With w = 375, a push slides the new view from x 375 to 0 and the old one from 0 to -125. A
    // pop reverses this: the old view goes from 0 to 375 and the uncovered one comes from -125 to
    // 0.
    const int w = m_content->width();
    QWidget *fromView = from->view();
    QWidget *toView = to->view();
    auto *group = new QParallelAnimationGroup(this);
    auto slideWidget = [group](QWidget *widget, QPoint start, QPoint end) {
        auto *a = new QPropertyAnimation(widget, "pos", group);
        a->setDuration(kTransitionMilliseconds);
        a->setEasingCurve(QEasingCurve::OutCubic);
        a->setStartValue(start);
        a->setEndValue(end);
        group->addAnimation(a);
    };
    if (push) {
        toView->raise();
        slideWidget(toView, QPoint(w, 0), QPoint(0, 0));
        slideWidget(fromView, QPoint(0, 0), QPoint(-w / 3, 0));
    } else {
        fromView->raise();
        slideWidget(fromView, QPoint(0, 0), QPoint(w, 0));
        slideWidget(toView, QPoint(-w / 3, 0), QPoint(0, 0));
    }
    // placeView() left the incoming view at 0,0, so it is moved to its start position now;
    // otherwise it would show there until the first animation frame.
    toView->move(push ? QPoint(w, 0) : QPoint(-w / 3, 0));
    // The group is deleted once it stops, and m_animation, being a QPointer, clears itself when
    // that happens.
    connect(group, &QAbstractAnimation::finished, this, &NavigationController::finishTransition);
    m_animation = group;
    setInputBlocked(true);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigationController::setInputBlocked(bool blocked)
{
    // m_inputShield only ever holds the InputShield made in loadView(), so the cast matches the
    // object's real type.
    if (auto *shield = static_cast<InputShield *>(m_inputShield.data()))
        shield->setBlocking(blocked);
}

void NavigationController::finishTransition()
{
    // An empty Pending means nothing is under way, so every mutation can call this freely.
    if (!m_pending.from && !m_pending.to && m_pending.removed.isEmpty())
        return;
    const Pending pending = m_pending;
    // Clearing before any callback means a push made from an appearance call finds nothing pending
    // and does not finish this transition twice.
    m_pending = Pending{};
    if (m_animation) {
        QAbstractAnimation *a = m_animation;
        m_animation = nullptr;
        // Disconnecting before stop() keeps the stopping group from calling back into this method.
        a->disconnect(this);
        a->stop();
    }
    setInputBlocked(false);
    ViewController *top = topViewController();
    if (isViewLoaded())
        ScreenFocus::hand(view(), pending.from, top);
    // Every view but the top one leaves the screen; the top one sits at rest.
    for (ViewController *c : viewControllers()) {
        if (c != top && c->isViewLoaded())
            c->view()->hide();
    }
    // A popped `from` is no longer in the stack, so the loop above never reached it.
    if (pending.from && pending.from != top && pending.from->isViewLoaded())
        pending.from->view()->hide();
    if (top && isViewLoaded()) {
        layoutViews();
        placeView(top);
        top->view()->move(0, 0);
    }
    // End calls go out only where transition() sent begin calls, so each screen gets a matching
    // pair.
    if (pending.appearanceCalls && pending.from != pending.to) {
        if (pending.from)
            pending.from->endAppearanceTransition();
        if (pending.to)
            pending.to->endAppearanceTransition();
    }
    releasePopped(pending.removed);
    Q_EMIT transitionFinished();
}

void NavigationController::releasePopped(const QList<ViewController *> &removed)
{
    for (ViewController *c : removed) {
        if (!c || viewControllers().contains(c))
            continue;
        // Screens popped in passing (pop to root) must still leave the screen formally.
        if (c->appearance() != Appearance::Disappeared) {
            c->beginAppearanceTransition(false, false);
            c->endAppearanceTransition();
        }
        if (c->isViewLoaded())
            c->view()->hide();
        removeChildViewController(c);
        QPointer<ViewController> guard(c);
        QPointer<NavigationController> self(this);
        // The timer runs in the context of the popped screen, so it is dropped if that screen is
        // deleted first. The screen is deleted only if it is still parented to this stack and has
        // not been pushed back onto it; a screen pushed onto another stack by then survives.
        QTimer::singleShot(0, c, [guard, self] {
            if (guard && (guard->parent() == self.data()) && !(self && self->viewControllers().contains(guard)))
                delete guard.data();
        });
    }
}
