#include "core/services/QNStatusHUD.h"

#include "core/services/QNRecordingStatusHUD.h"

namespace {
QNStatusHUD *&current()
{
    static QNStatusHUD *hud = nullptr;
    return hud;
}
} // namespace

QNStatusHUD::~QNStatusHUD()
{
    if (current() == this)
        current() = nullptr;
}

bool QNStatusHUD::isShowingSuccess(const QString &) const
{
    return false;
}

QNStatusHUD &QNStatusHUD::shared()
{
    if (QNStatusHUD *hud = current())
        return *hud;
    return QNRecordingStatusHUD::processRecorder();
}

void QNStatusHUD::setShared(QNStatusHUD *hud)
{
    current() = hud;
}
