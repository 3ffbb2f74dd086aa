#pragma once

#include <initializer_list>

class QWidget;
class ViewController;

// The keyboard focus follows the screen on top. A phone has no such thing, a desktop
// does, and Qt moves it out of a widget being hidden only along the tab chain (to
// whatever comes next, somewhere in the window) and not at all when nothing comes
// next: the field of a covered screen or of a hidden tab would go on taking the keys,
// Return included, behind the user's back.
//
// So every push, pop and tab switch hands the focus to the screen now on top: the
// widget that had it when that screen was covered (the field the user was typing in,
// or a control the user clicked or tabbed to; never one Qt chose itself), else the
// first field Tab reaches in it (an editable text input taking Tab), else nobody, and
// the keys then reach the window alone. A widget holding the focus outside the
// container that changed (an overlay over the window) keeps it; the overlay hands it
// on as it goes (OverlayFocus).
//
// Nobody holding the focus means the window itself holds it: Qt gives the focus of a
// window coming back, where none had it, to the first widget Tab reaches, a switch or
// a button the user never chose, which Space would then press. Held by the window,
// Space and Return press nothing, and Tab goes on to the first control.
//
// A key, shortcut check or input-method text that still reaches a widget no longer on
// screen (one given the focus after it was covered, say by an answer that came late)
// goes to the screen on top of its window instead, which takes the focus.
class ScreenFocus
{
public:
    // `container`, the view of a stack or of a tab bar, shows `arriving` now in place of
    // `leaving` (either may be a container itself: what it shows on top is meant).
    // Call it while the leaving screen's view is still shown and the arriving one's
    // already is.
    static void hand(QWidget *container, ViewController *leaving, ViewController *arriving);

    // The screen on top of `window` (a Window): its root, the selected tab of a tab bar,
    // the top screen of a stack, down to a screen that is neither. Null without one.
    static ViewController *screenOnTop(const QWidget *window);
    // Gives the focus to the screen on top of `window`, as a pop onto it would.
    static void settle(QWidget *window);
    // Nobody takes the keys: the window of `widget` holds the focus itself.
    static void rest(QWidget *widget);
    // The focus back on `widget`, which had it before (an overlay came over it): it
    // counts as given as it was the first time.
    static void giveBack(QWidget *widget);
    // The first field Tab reaches in `view`, or null.
    static QWidget *firstField(QWidget *view);
    // Tab goes through `widgets` in this order (a form's parts in the order they are
    // seen), Shift+Tab back; Qt's own order is the order they were made in. Null
    // entries are left out.
    static void setTabOrder(std::initializer_list<QWidget *> widgets);

    // Turns the keys that reach a widget no longer on screen to the screen on top, and
    // notes why each widget gets the focus (see above); done once, for the whole
    // application, as the first window is made.
    static void guardKeys();
};
