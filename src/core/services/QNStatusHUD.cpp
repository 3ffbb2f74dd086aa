/*
 * Keeps one replaceable HUD pointer: shared() returns it, or the process recorder while none is
 * set.
 */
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
    // The identity check means a HUD that was already replaced does not clear its successor when
    // it is destroyed.
    if (current() == this)
        current() = nullptr;
}

quint64 QNStatusHUD::shownMessage() const
{
    return 0;
}

void QNStatusHUD::showNote(const QString &text)
{
    showInfoWithStatus(text);
    dismissWithDelay(kNoteDelay);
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
