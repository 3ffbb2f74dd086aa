#pragma once

#include "platform/foundation/Device.h"

#include <QRect>
#include <QRectF>

// Sizes as fractions of the screen, on the 375 × 667 point reference the layouts
// were drawn for: W(x) is x/375 of the screen width, H(y) is y/667 of its height.
inline double W(double x) { return x / 375.0 * Device::screenWidth(); }
inline double H(double y) { return y / 667.0 * Device::screenHeight(); }

// A frame in points as whole pixels, each edge rounded on its own, so that frames
// whose edges meet in points also meet on screen.
inline QRect pixelAlignedRect(const QRectF &frame)
{
    const int left = qRound(frame.left());
    const int top = qRound(frame.top());
    return QRect(left, top, qRound(frame.right()) - left, qRound(frame.bottom()) - top);
}
