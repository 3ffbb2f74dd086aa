/*
 * Builds the look and frame shared by tab roots that page content under a segment bar. Each call
 * makes a fresh style object, and the frame comes from the device's screen size and system
 * version.
 */
#include "ui/TabPageLayout.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "ui/QNSegmentStyle.h"

#include <QVersionNumber>

namespace qn {

std::shared_ptr<QNSegmentStyle> tabPageSegmentStyle()
{
    // A new style on each call, so a screen that changes its style leaves the others alone.
    auto style = std::make_shared<QNSegmentStyle>();
    style->setShowLine(true);
    style->setShowUnselectedLine(true);
    style->setScrollTitle(false);
    style->setGradualChangeTitleColor(true);
    style->setNormalTitleColor(colorWithHexString(QStringLiteral("575757")));
    style->setSelectedTitleColor(colorWithHexString(QStringLiteral("ed3232")));
    style->setScrollLineColor(colorWithHexString(QStringLiteral("ed3232")));
    style->setTitleFont(pingFangSCMediumOrSystemFontOfSize(W(15)));
    style->setSegmentHeight(H(37.5));
    return style;
}

QRectF tabPageScrollPageViewFrame()
{
    // Versions compare numerically: "8.0" is not greater than 8.0 and gets 64, while "8.0.1" or
    // "9" start at 0.
    const bool laysOutUnderBar = QVersionNumber::fromString(Device::systemVersion()) > QVersionNumber(8, 0);
    const double top = laysOutUnderBar ? 0.0 : 64.0;
    return QRectF(0, top, Device::screenWidth(), Device::screenHeight() - 64.0);
}

} // namespace qn
