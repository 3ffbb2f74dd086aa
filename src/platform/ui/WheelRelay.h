#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;

// Lets a wheel turn through what lies over a list: a strip laid along a table, a
// banner, an empty-state view, the clear navigation bar a screen runs on under. The
// window system gives a turn to the widget under the pointer and then to its parents;
// a list lying beneath that widget, a sibling of it or of one of its parents, never
// hears it, and stands still under a pointer that is plainly over it.
//
// Every screen's root view carries a relay (ViewController::setView). A turn that
// comes up to the root untaken, from a widget of that screen (not of a screen shown
// inside it, whose own root has had its say), goes on to the topmost scroll view
// under the pointer that has not seen it (the innermost where lists lie inside each
// other), whatever else lies over it, then up through that list's parents as far as
// the first widget that saw the turn already. The first to take it ends the turn;
// untaken, it goes on up from the root as before.
//
// Modal overlays (alerts, sheets, the crop screen, the image browser, the shield of a
// navigation slide) take every turn themselves and so never let one through; the
// status HUD lets the pointer through to what it covers anyway.
class WheelRelay : public QObject
{
    Q_OBJECT
public:
    // Makes `view` the root of a screen. Once per view; the relay is a child of it.
    static void install(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelRelay(QWidget *view);
    bool relay(QWidget *root, QWheelEvent *event);
};
