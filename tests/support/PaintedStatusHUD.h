#pragma once

#include "app/QNProgressStatusHUD.h"
#include "core/services/QNStatusHUD.h"
#include "platform/ui/ProgressHUD.h"
#include "support/Screenshot.h"

#include <QColor>
#include <QRect>
#include <QWidget>

// The application's own status HUD, painted over `window`, for as long as this lives:
// what the user sees of the messages. Afterwards the HUD is gone and `restore` (the
// process-wide recorder when null) takes the calls again.
class PaintedStatusHUD
{
public:
    explicit PaintedStatusHUD(QWidget *window, QNStatusHUD *restore = nullptr)
        : m_window(window)
        , m_restore(restore)
    {
        QNStatusHUD::setShared(&m_hud);
        ProgressHUD::setContainerView(window);
    }
    ~PaintedStatusHUD()
    {
        ProgressHUD::dismiss();
        ProgressHUD::setContainerView(nullptr);
        QNStatusHUD::setShared(m_restore);
    }
    PaintedStatusHUD(const PaintedStatusHUD &) = delete;
    PaintedStatusHUD &operator=(const PaintedStatusHUD &) = delete;

    // Where the HUD shows now, in the window; empty when it shows nowhere.
    static QRect area() { return ProgressHUD::view() ? ProgressHUD::view()->geometry() : QRect(); }
    // The pixels of the dark HUD in `area` of the window as it paints now (the HUD
    // over the account and personal screens' light backgrounds).
    int darkPixels(const QRect &area) const
    {
        return Screenshot::pixelsLike(m_window->grab().toImage(), area, QColor(0x30, 0x30, 0x30), 40);
    }

private:
    QWidget *m_window;
    QNStatusHUD *m_restore;
    QNProgressStatusHUD m_hud;
};
