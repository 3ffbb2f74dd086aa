/*
 * Turns application focus changes into simulated keyboard show and hide notifications.
 * focusChanged() checks whether the newly focused widget is an editable text input and compares
 * that with m_visible. When they differ, it updates the visibility, frame and tracked input, posts
 * the will-notification at once and queues the did-notification. m_generation lets a later focus
 * change silence a queued did-notification. The keyboard height is a single process-wide value
 * shared by every window.
 */
#include "platform/ui/KeyboardNotifier.h"

#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/KeyboardNotifications.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
int s_keyboardHeight = 0;
} // namespace

int KeyboardNotifier::keyboardHeight()
{
    return s_keyboardHeight;
}

void KeyboardNotifier::setKeyboardHeight(int height)
{
    // Negative heights are clamped to 0.
    s_keyboardHeight = qMax(0, height);
}

KeyboardNotifier &KeyboardNotifier::instance()
{
    // The constructor parents it to qApp, so it is deleted together with the application.
    static auto *notifier = new KeyboardNotifier;
    return *notifier;
}

KeyboardNotifier::KeyboardNotifier()
    : QObject(qApp)
{
    connect(qApp, &QApplication::focusChanged, this, &KeyboardNotifier::focusChanged);
}

bool KeyboardNotifier::isTextInputClass(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget);
}

bool KeyboardNotifier::isTextInput(const QWidget *widget)
{
    // A null, disabled or read-only widget never brings up the keyboard.
    if (!widget || !widget->isEnabled())
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

QRect KeyboardNotifier::frameFor(const QWidget *widget) const
{
    const QWidget *window = widget ? widget->window() : nullptr;
    // Without a window, the frame is placed on a 375×667 area.
    const int w = window ? window->width() : 375;
    const int h = window ? window->height() : 667;
    // With height 216 in an 800×600 window this is (0, 384, 800, 216); with the default height of
    // 0 it is an empty rect along the bottom edge.
    return QRect(0, h - s_keyboardHeight, w, s_keyboardHeight);
}

void KeyboardNotifier::focusChanged(QWidget *old, QWidget *now)
{
    const bool wantsKeyboard = isTextInput(now);
    // Focus moving between two text inputs, or between two widgets that are not inputs, posts
    // nothing; only the tracked input changes.
    if (wantsKeyboard == m_visible) {
        if (wantsKeyboard)
            m_input = now;
        return;
    }
    m_visible = wantsKeyboard;
    // This is incremented before the dying-input return too, so a did-notification queued by the
    // previous change is dropped even in that case.
    const quint64 generation = ++m_generation;
    // QWidget's destructor clears the focus after the subclasses' destructors ran: the
    // input the keyboard was up for is no text input any more only while it dies.
    const bool inputDying = !wantsKeyboard && old && old == m_input && !isTextInputClass(old);
    m_input = wantsKeyboard ? now : nullptr;
    if (inputDying) {
        m_frame = QRect();
        return;
    }
    // When hiding, the frame comes from the window that lost the focus, since the new focus may be
    // in another window or null.
    const QRect shown = frameFor(wantsKeyboard ? now : old);
    // The hidden frame is the shown one moved down by its own height, so it sits just below the
    // window.
    const QRect hidden = shown.translated(0, s_keyboardHeight);
    m_frame = wantsKeyboard ? shown : QRect();
    QVariantMap info{{QString::fromLatin1(kKeyboardFrameBeginUserInfoKey), wantsKeyboard ? hidden : shown},
                     {QString::fromLatin1(kKeyboardFrameEndUserInfoKey), wantsKeyboard ? shown : hidden},
                     {QString::fromLatin1(kKeyboardAnimationDurationUserInfoKey), kAnimationDuration}};
    const QString will = QString::fromLatin1(wantsKeyboard ? kKeyboardWillShowNotification : kKeyboardWillHideNotification);
    const QString did = QString::fromLatin1(wantsKeyboard ? kKeyboardDidShowNotification : kKeyboardDidHideNotification);
    NotificationCenter::defaultCenter().post(will, nullptr, info);
    DelayedCall::onMainQueue(this, [did, info, generation, this] {
        // A focus change in between has already told another story.
        if (m_generation == generation)
            NotificationCenter::defaultCenter().post(did, nullptr, info);
    });
}
