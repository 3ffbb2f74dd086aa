#pragma once

#include "core/services/QNStatusHUD.h"

// Puts the core's status HUD calls on the window's ProgressHUD. A message shown drops
// the timed dismissals of the messages before it: only its own ends it.
class QNProgressStatusHUD : public QNStatusHUD
{
public:
    QNProgressStatusHUD();
    void showWithStatus(const QString &text) override;
    void showSuccessWithStatus(const QString &text) override;
    void showErrorWithStatus(const QString &text) override;
    void showInfoWithStatus(const QString &text) override;
    void dismissWithDelay(double seconds) override;
    void dismiss() override;
    quint64 shownMessage() const override;
};
