#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// Keys of the userInfo of the keyboard notifications (KeyboardNotifications.h).
inline constexpr char kKeyboardFrameBeginUserInfoKey[] = "kKeyboardFrameBeginUserInfoKey";
inline constexpr char kKeyboardFrameEndUserInfoKey[] = "kKeyboardFrameEndUserInfoKey";
inline constexpr char kKeyboardAnimationDurationUserInfoKey[] = "kKeyboardAnimationDurationUserInfoKey";

// The desktop has no on-screen keyboard, but screens follow the phone's keyboard
// notifications: this object posts them as a keyboard would come up when an editable
// text input (QLineEdit, QTextEdit, QPlainTextEdit) takes the focus and go down when
// the focus leaves text input. It posts kKeyboardWillShowNotification, then (on the
// main queue) kKeyboardDidShowNotification, and the same pair for hiding, on the
// default NotificationCenter, with the keyboard's frame at the bottom of the focused
// window (QRect, window coordinates) as begin and end frames and the animation's
// duration in seconds. The frame has no height: there is no keyboard to make room
// for, so what rides above a keyboard stays where it is rather than leave a blank
// band under it. Moving the focus from one text input to another posts nothing, and
// so does a text input that loses the focus because it is being destroyed: its own
// destructor clears the focus, and observers must not be called into a widget (or a
// screen) that is half gone. The keyboard then counts as hidden without a word.
class KeyboardNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr double kAnimationDuration = 0.25;
    // The height of the keyboard's frame: 0, as the desktop has none. Tests of what a
    // screen does above a phone's keyboard (216 points) set it.
    static int keyboardHeight();
    static void setKeyboardHeight(int height);

    // Starts listening on first use; lives as long as the application.
    static KeyboardNotifier &instance();

    bool isKeyboardVisible() const { return m_visible; }
    QRect keyboardFrame() const { return m_frame; }

    static bool isTextInput(const QWidget *widget);
    // Whether the widget is (still) one of the text-input classes, whatever its state.
    static bool isTextInputClass(const QWidget *widget);

private:
    KeyboardNotifier();
    void focusChanged(QWidget *old, QWidget *now);
    QRect frameFor(const QWidget *widget) const;

    bool m_visible = false;
    quint64 m_generation = 0;
    QRect m_frame;
    // The input the keyboard came up for.
    QPointer<QWidget> m_input;
};
