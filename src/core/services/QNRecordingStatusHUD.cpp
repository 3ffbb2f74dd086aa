/*
 * Stands in for the HUD by recording each call and numbering the shown messages, so shownMessage()
 * can tell one display from the next.
 */
#include "core/services/QNRecordingStatusHUD.h"

namespace {
// The process-wide recorder lives as long as the process; keep its memory bounded.
constexpr qsizetype kMaximumCalls = 256;
} // namespace

void QNRecordingStatusHUD::record(const Call &call)
{
    // Each show gets a fresh number, even for repeated text; Dismiss returns to 0, and a timed
    // dismissal changes nothing because no clock runs here.
    if (call.kind == Dismiss)
        m_shown = 0;
    else if (call.kind != DismissWithDelay)
        m_shown = ++m_lastShown;
    // The oldest call is dropped before the append, so the list stays at 256.
    if (m_calls.size() >= kMaximumCalls)
        m_calls.removeFirst();
    m_calls.append(call);
}

void QNRecordingStatusHUD::showWithStatus(const QString &text)
{
    record({Show, text, 0.0});
}

void QNRecordingStatusHUD::showSuccessWithStatus(const QString &text)
{
    record({Success, text, 0.0});
}

void QNRecordingStatusHUD::showErrorWithStatus(const QString &text)
{
    record({Failure, text, 0.0});
}

void QNRecordingStatusHUD::showInfoWithStatus(const QString &text)
{
    record({Info, text, 0.0});
}

void QNRecordingStatusHUD::dismissWithDelay(double seconds)
{
    record({DismissWithDelay, QString(), seconds});
}

void QNRecordingStatusHUD::dismiss()
{
    record({Dismiss, QString(), 0.0});
}

QNRecordingStatusHUD &QNRecordingStatusHUD::processRecorder()
{
    static QNRecordingStatusHUD recorder;
    return recorder;
}
