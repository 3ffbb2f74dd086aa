#include "app/QNProgressStatusHUD.h"

#include "platform/ui/ProgressHUD.h"

void QNProgressStatusHUD::showWithStatus(const QString &text)
{
    ProgressHUD::show(text);
}

void QNProgressStatusHUD::showSuccessWithStatus(const QString &text)
{
    ProgressHUD::showSuccess(text);
}

void QNProgressStatusHUD::showErrorWithStatus(const QString &text)
{
    ProgressHUD::showError(text);
}

void QNProgressStatusHUD::dismissWithDelay(double seconds)
{
    ProgressHUD::dismissWithDelay(seconds);
}

void QNProgressStatusHUD::dismiss()
{
    ProgressHUD::dismiss();
}
