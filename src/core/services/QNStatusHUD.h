#pragma once

#include <QString>

// The status HUD over the window, as the core sees it: a text with a spinner, a
// success or an error text, and its dismissal. The core cannot show widgets, so
// the application plugs its HUD in with setShared(); until then (and in tests) a
// QNRecordingStatusHUD keeps every call.
class QNStatusHUD
{
public:
    virtual ~QNStatusHUD();

    virtual void showWithStatus(const QString &text) = 0;
    virtual void showSuccessWithStatus(const QString &text) = 0;
    virtual void showErrorWithStatus(const QString &text) = 0;
    // A note that is neither a success nor a failure, with what the user may do: an
    // outcome the application cannot know (a change whose answer was lost), say.
    virtual void showInfoWithStatus(const QString &text) = 0;
    // A note with a sentence that asks the user to do something, shown long enough to
    // read it: the outcome of a change whose answer was lost, or a step that is done
    // and must not be taken again, say.
    void showNote(const QString &text);
    static constexpr double kNoteDelay = 3.0;
    virtual void dismissWithDelay(double seconds) = 0;
    virtual void dismiss() = 0;
    // The message showing now, as a number of its own that no later message takes; 0
    // while nothing shows, and from a HUD that cannot tell. A screen notes the number
    // right after showing its message, to know later whether that one still shows,
    // whatever its words.
    virtual quint64 shownMessage() const;

    // The HUD in use: the one given to setShared(), else a process-wide recorder.
    static QNStatusHUD &shared();
    // Not owned: the HUD must stay alive until it is replaced. Null restores the
    // process-wide recorder.
    static void setShared(QNStatusHUD *hud);
};
