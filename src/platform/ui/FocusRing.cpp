#include "platform/ui/FocusRing.h"

#include <QPainter>

void paintFocusRing(QPainter &painter, const QRectF &bounds, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = bounds.adjusted(1, 1, -1, -1);
    const qreal outer = qMin(radius, ring.height() / 2);
    painter.setPen(QPen(QColor(0x00, 0x7a, 0xff), 2));
    painter.drawRoundedRect(ring, outer, outer);
    const QRectF inner = ring.adjusted(1.5, 1.5, -1.5, -1.5);
    // The inner radius shrinks by the same 1.5 so the two lines stay concentric, and it never goes
    // below 0.
    const qreal innerRadius = qMax<qreal>(0, qMin(radius - 1.5, inner.height() / 2));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
    painter.restore();
}
