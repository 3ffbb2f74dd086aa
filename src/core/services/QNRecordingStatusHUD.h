#pragma once

#include "core/services/QNStatusHUD.h"

#include <QList>
#include <QString>

// A status HUD that shows nothing and keeps its calls in order (the last 256), so that what the
// user would have seen can be read back (tests, and the process before the
// application plugs in its real HUD).
class QNRecordingStatusHUD : public QNStatusHUD
{
public:
    enum Kind { Show, Success, Failure, DismissWithDelay, Dismiss, Info };
    struct Call {
        Kind kind = Show;
        QString text;        // empty for the dismissals
        double delay = 0.0;  // DismissWithDelay only
        bool operator==(const Call &other) const
        {
            return kind == other.kind && text == other.text && delay == other.delay;
        }
    };

    void showWithStatus(const QString &text) override;
    void showSuccessWithStatus(const QString &text) override;
    void showErrorWithStatus(const QString &text) override;
    void showInfoWithStatus(const QString &text) override;
    void dismissWithDelay(double seconds) override;
    void dismiss() override;
    // The recorder runs no clock, so a timed dismissal never comes due in it: a message
    // shows until dismiss(), the next message or clear().
    quint64 shownMessage() const override { return m_shown; }

    QList<Call> calls() const { return m_calls; }
    void clear()
    {
        m_calls.clear();
        m_shown = 0;
    }

    // The recorder QNStatusHUD::shared() falls back to.
    static QNRecordingStatusHUD &processRecorder();

private:
    void record(const Call &call);
    QList<Call> m_calls;
    quint64 m_shown = 0;
    quint64 m_lastShown = 0;
};
