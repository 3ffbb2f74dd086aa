#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The keyboard focus of a full-window overlay (an alert, an action sheet, the crop
// screen, the share sheet, the image browser): the overlay takes it as it is shown,
// so that no key reaches the screen under it, and gives it back as it goes to the
// widget that had it, unless the overlay's answer put it somewhere else (the next
// alert, a text field). An overlay shown from the answer of another gives it back
// where that one found it. A widget that is no longer on screen gets nothing back
// (its screen was closed or covered meanwhile): the screen on top takes the focus
// then (ScreenFocus); nobody gets it where nobody had it.
//
// Made a child of its overlay, where the next overlay finds it.
class OverlayFocus : public QObject
{
    Q_OBJECT
public:
    explicit OverlayFocus(QWidget *overlay);

    // The overlay is shown: the focus goes to it.
    void take();
    // The overlay goes: the focus goes back, unless it has moved on.
    void giveBack();

private:
    QWidget *overlay() const;

    QPointer<QWidget> m_previous;
    bool m_hadFocus = false;
};
