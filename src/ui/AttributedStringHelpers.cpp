#include "ui/AttributedStringHelpers.h"

#include "platform/text/RichTextLayout.h"

#include <cmath>

namespace qn {

QSizeF roundedUpSize(const QSizeF &fitted)
{
    return QSizeF(std::ceil(float(fitted.width())), std::ceil(float(fitted.height())));
}

QSizeF qn_minSizeToRenderWithMaxWidth(const AttributedString &text, double maxWidth, const QMarginsF &edgeInsets)
{
    const double inner = qMax(0.0, maxWidth - edgeInsets.left() - edgeInsets.right());
    // An empty text measures as an invalid size: it needs no room beyond the insets.
    QSizeF content = RichTextLayout::measure(text, inner);
    content = QSizeF(qMax(0.0, content.width()), qMax(0.0, content.height()));
    const QSizeF withInsets(qMin(maxWidth, content.width() + edgeInsets.left() + edgeInsets.right()),
                            content.height() + edgeInsets.top() + edgeInsets.bottom());
    return roundedUpSize(withInsets);
}

} // namespace qn
