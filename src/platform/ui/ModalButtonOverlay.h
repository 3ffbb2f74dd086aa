#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class Button;
class OverlayFocus;

// What alerts and action sheets share: a dimmed overlay over a window holding
// buttons, answered once. A tap calls the callback with the button's index, then
// the overlay goes away (deleted later). Without a window the overlay is "shown"
// without drawing, so headless runs and tests still find it.
//
// While shown it holds the keyboard focus, so no key reaches the screen under it.
// One of its buttons carries a focus ring: at first the preferred button, the
// harmless answer where there is one (none on a choice among equals). Tab and
// Shift+Tab go round the buttons in the order they are drawn, the arrow keys move
// toward their end; Enter (Return) and Space answer with the ringed button, Escape
// with the cancel button. The focus goes back where it was once the overlay is
// answered.
//
// A click on a button, or on the dimmed area where that answers, leaves a
// PointerShield over the window: the second click of a double click reaches
// neither the screen uncovered nor the next question. One whose first click opened
// the overlay reaches none of its buttons either.
class ModalButtonOverlay : public QWidget
{
    Q_OBJECT
public:
    using Callback = std::function<void(int buttonIndex)>;

    ~ModalButtonOverlay() override;

    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    QString buttonTitleAtIndex(int index) const;
    QStringList buttonTitles() const { return m_buttonTitles; }
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return m_cancelIndex; }
    // The button that first carries the focus; -1 for none (the default: a choice among equals).
    virtual int preferredButtonIndex() const { return -1; }
    // The button carrying the focus ring now; -1 for none.
    int focusedButtonIndex() const { return m_focusIndex; }
    void setCallback(Callback callback) { m_callback = std::move(callback); }

    bool isShown() const { return m_shown; }
    // Acts as a tap on button `index`; returns false (and does nothing) for an
    // index out of range or an overlay already answered.
    bool tapButton(int index);
    // Removes the overlay without calling the callback.
    void dismissWithoutCallback();

protected:
    explicit ModalButtonOverlay(Callback callback);

    // Shows the overlay over the window of `view` (default: the active window).
    void present(QWidget *view);
    // Places the contents for the overlay's current size.
    virtual void layoutContents() = 0;
    // Registers a button made for index `index`: its tap answers with that index.
    void addButton(Button *button, int index);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Taken, so that no turn reaches the list under the dimmed area.
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    // Answers as a click of the pointer does (see PointerShield).
    bool tapButtonWithPointer(int index);
    // Places the focus ring on the focused button again after a layout.
    void updateFocusRing();

    // Overlays shown and not yet answered, oldest first.
    static QList<ModalButtonOverlay *> shownOverlays();

    QStringList m_buttonTitles;
    int m_cancelIndex = -1;
    QList<Button *> m_buttons;

private:
    bool answerWith(int index, bool byPointer);
    void answer();
    void finish(bool byPointer);
    // Buttons in the order they are drawn: top to bottom, then left to right.
    QList<int> drawnOrder() const;
    void moveFocus(int step, bool wrap);
    void setFocusedButtonIndex(int index);

    Callback m_callback;
    QWidget *m_focusRing = nullptr;
    int m_focusIndex = -1;
    OverlayFocus *m_focus;
    bool m_shown = false;
    bool m_answered = false;
};
