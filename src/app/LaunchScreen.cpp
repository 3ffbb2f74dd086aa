/*
 * Paints a brand-red card with the name and a tagline over the window it is given. It covers the
 * window from construction until its owner deletes it.
 */
#include "app/LaunchScreen.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"

#include <QPainter>

LaunchScreen::LaunchScreen(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("LaunchScreen"));
    // The paint fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With no window the widget keeps its default geometry.
    if (window)
        setGeometry(window->rect());
    raise();
    show();
}

void LaunchScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), qn::colorWithHexString(QStringLiteral("ed3232")));
    p.setPen(Qt::white);
    QFont title = qn::pingFangSCMediumOrSystemFontOfSize(34);
    p.setFont(title);
    // The title band ends 10 above the vertical centre; the tagline starts 8 below its last row.
    const QRect upper(0, height() / 2 - 60, width(), 50);
    p.drawText(upper, Qt::AlignCenter, QStringLiteral("Velko"));
    p.setFont(qn::pingFangSCOrSystemFontOfSize(15));
    p.drawText(QRect(0, upper.bottom() + 8, width(), 24), Qt::AlignCenter, QStringLiteral("直播池 · 风口板块 · 自选股"));
}
