#pragma once

#include <QPointer>
#include <QWidget>

// A clear pane over a whole window that takes every pointer event (press, release,
// double click, move, wheel) for the double-click interval, then goes away by itself.
//
// An overlay that closes on a click lays one down as it goes: a desktop user who
// double-clicks its button sends two presses, and without the pane the second lands
// on whatever the overlay uncovered (the row under an alert's "确定" opens or is
// ticked). Keys are not held: they go to the focus as usual.
//
// A press taken by the pane keeps it until its release, so the release cannot reach
// the screen under it either.
class PointerShield : public QWidget
{
    Q_OBJECT
public:
    // Lays a shield over the window of `widget` (the one already there starts over).
    // Does nothing while the hold interval is 0, or without a widget.
    static void holdOver(QWidget *widget);
    // The shield over the window of `widget` still holding, or null.
    static PointerShield *over(const QWidget *widget);

    // How long a shield holds, in milliseconds: the platform's double-click interval
    // unless set. Tests set it so that nothing depends on how fast the machine runs
    // (a long hold for a double click, 0 for none); a negative value goes back to the
    // platform's.
    static int holdMilliseconds();
    static void setHoldMilliseconds(int milliseconds);

    ~PointerShield() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PointerShield(QWidget *window);
    void restart();
    void expire();

    QPointer<QWidget> m_window;
    int m_generation = 0;
    bool m_pressed = false;
    bool m_expired = false;
};
