#pragma once

#include "platform/text/AttributedString.h"

#include <QMarginsF>
#include <QSizeF>

namespace qn {

// The size a rich-text view needs to show `text` within `maxWidth` (insets
// included), each side rounded up to a whole point as message bubbles are sized.
QSizeF qn_minSizeToRenderWithMaxWidth(const AttributedString &text, double maxWidth, const QMarginsF &edgeInsets);

// The rounding step on its own: single precision, then up to the next whole point.
QSizeF roundedUpSize(const QSizeF &fitted);

} // namespace qn
