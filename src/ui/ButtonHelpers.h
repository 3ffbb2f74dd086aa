#pragma once

#include <QRectF>
#include <QVariantMap>

class QAbstractButton;
class QWidget;

namespace qn {

// The button's own attribute dictionary, empty on first access and kept as long as the
// button lives (a rich-text link button keeps its link here).
QVariantMap &attributes(QAbstractButton *button);

// A touch area grown beyond the button's bounds by four margins (points), set together
// in the order top, right, bottom, left. A Qt child never sees presses outside its own
// geometry, so the button's parent does the hit test and forwards the click.
void setEnlargeEdge(QAbstractButton *button, float top, float right, float bottom, float left);
// One margin alone; the area grows only once all four are set.
void setEnlargeEdgeMargin(QAbstractButton *button, Qt::Edge edge, float margin);
// The bounds grown by the margins when all four are set; otherwise the bounds.
QRectF enlargedRect(const QAbstractButton *button);
// The widget a press at `point` (button coordinates) belongs to: with a grown area, the
// button itself inside it and nothing outside; otherwise the ordinary answer (the button
// or a child of it inside the bounds, nothing outside).
QWidget *hitTest(QAbstractButton *button, const QPointF &point);

} // namespace qn
