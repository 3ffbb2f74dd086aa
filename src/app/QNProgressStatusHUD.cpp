#include "app/QNProgressStatusHUD.h"

#include "platform/ui/ProgressHUD.h"

namespace {
// The platform's HUD still runs the dismissal an earlier message scheduled: it would
// take a spinner away while its request is out (a retry right after "密码或用户名错误"),
// or cut a message short. Each message here brings its own dismissal, if any.
void dropEarlierDismissals()
{
    if (ProgressHUD::scheduledDismissalCount() > 0)
        ProgressHUD::dismiss();
}
} // namespace

QNProgressStatusHUD::QNProgressStatusHUD()
{
    // The window's HUD watches the presses from now on, so that even the first result
    // it shows knows whether a press is still being handled.
    ProgressHUD::shared();
}

void QNProgressStatusHUD::showWithStatus(const QString &text)
{
    dropEarlierDismissals();
    ProgressHUD::show(text);
}

void QNProgressStatusHUD::showSuccessWithStatus(const QString &text)
{
    dropEarlierDismissals();
    ProgressHUD::showSuccess(text);
}

void QNProgressStatusHUD::showErrorWithStatus(const QString &text)
{
    dropEarlierDismissals();
    ProgressHUD::showError(text);
}

void QNProgressStatusHUD::showInfoWithStatus(const QString &text)
{
    dropEarlierDismissals();
    ProgressHUD::showInfo(text);
}

void QNProgressStatusHUD::dismissWithDelay(double seconds)
{
    ProgressHUD::dismissWithDelay(seconds);
}

void QNProgressStatusHUD::dismiss()
{
    ProgressHUD::dismiss();
}

quint64 QNProgressStatusHUD::shownMessage() const
{
    return ProgressHUD::currentMessage();
}
