#pragma once

#include "platform/foundation/Device.h"

// Sizes as fractions of the screen, on the 375 × 667 point reference the layouts
// were drawn for: W(x) is x/375 of the screen width, H(y) is y/667 of its height.
inline double W(double x) { return x / 375.0 * Device::screenWidth(); }
inline double H(double y) { return y / 667.0 * Device::screenHeight(); }
