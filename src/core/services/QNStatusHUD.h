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
    virtual void dismissWithDelay(double seconds) = 0;
    virtual void dismiss() = 0;
    // Whether the success message `text` is what the HUD shows now. A HUD that cannot
    // tell answers no.
    virtual bool isShowingSuccess(const QString &text) const;

    // The HUD in use: the one given to setShared(), else a process-wide recorder.
    static QNStatusHUD &shared();
    // Not owned: the HUD must stay alive until it is replaced. Null restores the
    // process-wide recorder.
    static void setShared(QNStatusHUD *hud);
};
