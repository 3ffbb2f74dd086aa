#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>

class NavigationBar;
class QAbstractAnimation;

// A stack of screens under a navigation bar. The top screen's view fills the area
// below the bar; pushing slides the new screen in from the right, popping slides it
// out again (QPropertyAnimation), with the appearance calls of both screens around
// the slide. Animations can be switched off process-wide (tests do), and are skipped
// while the stack is not on screen.
//
// While a slide runs the stack takes no input: a pointer press, a wheel turn or a key
// reaches neither the screen going away nor the one coming in (the second click of a
// double click on a row would otherwise open its screen twice). A push of a screen
// showing what the one sliding in shows is refused then: same kind, and the same
// contentIdentifier(), or the same title where the screens name no content.
//
// While the stack is on screen, a push lays a PointerShield that holds while the
// pushed screen shows, and a pop one over the whole window, each for the rest of the
// double click under way: the second click of a double click that pushed a screen (on
// a row, a link, a button whose answer opened it) reaches nothing of the new screen, and
// that of one that popped a screen (its back button, a button whose answer closed it)
// nothing of the screen uncovered.
//
// Once a push or pop is done the keyboard focus is on the screen on top (ScreenFocus):
// a covered screen's field takes no more keys, and gets the focus back when the
// screen is uncovered.
//
// The stack owns its screens. A popped screen is deleted once control returns to
// the event loop, unless it has been pushed elsewhere by then.
class NavigationController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kTransitionMilliseconds = 300;

    explicit NavigationController(QObject *parent = nullptr);
    explicit NavigationController(ViewController *root, QObject *parent = nullptr);
    ~NavigationController() override;

    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // Takes `controller` over and shows it on top. False when the stack does not take
    // it (null, the stack itself, a screen showing what a running push slides in): it
    // stays the caller's. A screen already in the stack stays where it is (true).
    virtual bool pushViewController(ViewController *controller, bool animated);
    // The popped screen, or null when only the root is left.
    virtual ViewController *popViewControllerAnimated(bool animated);
    QList<ViewController *> popToRootViewControllerAnimated(bool animated);
    // Pops down to `controller` (which stays); nothing happens when it is not in the stack.
    QList<ViewController *> popToViewController(ViewController *controller, bool animated);
    // Replaces the whole stack without animation.
    void setViewControllers(const QList<ViewController *> &controllers);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    ViewController *rootViewController() const;

    NavigationBar *navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden);

    // True while a push or pop slides; transitionFinished() follows its end.
    bool isAnimating() const;
    // Whether the last push or pop slid (false when it was done at once).
    bool lastTransitionWasAnimated() const { return m_lastAnimated; }

    // Whether a tab bar should hide below this stack: some screen above the root asks for it.
    bool hidesBottomBar() const;

Q_SIGNALS:
    void transitionFinished();
    void stackChanged();

protected:
    void loadView() override;
    void viewDidLoad() override;
    QList<ViewController *> appearanceChildren() const override;
    // A push has taken `controller` in: it is on the stack (on top), and neither its view
    // nor its appearance calls have come yet. Subclasses dress the screen for the stack
    // here, knowing the push stands (a refused screen goes back to its caller as it came).
    virtual void didAcceptPush(ViewController *controller) { Q_UNUSED(controller) }

private:
    // Whether a push of `controller` now is refused as showing what a running push slides in.
    bool repeatsRunningPush(const ViewController *controller) const;
    void transition(ViewController *from, ViewController *to, bool push, bool animated,
                    const QList<ViewController *> &removed);
    void finishTransition();
    void layoutViews();
    void refreshBar();
    void placeView(ViewController *controller);
    void releasePopped(const QList<ViewController *> &removed);
    void tellTabBar();
    static bool showSameContent(const ViewController *a, const ViewController *b);
    void setInputBlocked(bool blocked);

    QList<QPointer<ViewController>> m_stack;
    NavigationBar *m_bar = nullptr;
    QWidget *m_content = nullptr;
    bool m_barHidden = false;
    bool m_lastAnimated = false;

    struct Pending {
        QPointer<ViewController> from;
        QPointer<ViewController> to;
        QList<ViewController *> removed;
        bool appearanceCalls = false;
        bool push = false;
    };
    Pending m_pending;
    QPointer<QAbstractAnimation> m_animation;
    // Lies over the bar and the screens while a slide runs.
    QPointer<QWidget> m_inputShield;
};
