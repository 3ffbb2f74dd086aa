#include "core/services/QNRecordingStatusHUD.h"

namespace {
// The process-wide recorder lives as long as the process; keep its memory bounded.
constexpr qsizetype kMaximumCalls = 256;
} // namespace

void QNRecordingStatusHUD::record(const Call &call)
{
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

void QNRecordingStatusHUD::dismissWithDelay(double seconds)
{
    record({DismissWithDelay, QString(), seconds});
}

void QNRecordingStatusHUD::dismiss()
{
    record({Dismiss, QString(), 0.0});
}

bool QNRecordingStatusHUD::isShowingSuccess(const QString &text) const
{
    for (auto call = m_calls.crbegin(); call != m_calls.crend(); ++call) {
        switch (call->kind) {
        case DismissWithDelay:
            continue;
        case Success:
            return call->text == text;
        case Show:
        case Failure:
        case Dismiss:
            return false;
        }
    }
    return false;
}

QNRecordingStatusHUD &QNRecordingStatusHUD::processRecorder()
{
    static QNRecordingStatusHUD recorder;
    return recorder;
}
