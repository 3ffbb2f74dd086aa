#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QVariantMap>

class Button;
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

// The verification-code countdown: returns at once and counts `timeLine` seconds on
// the button, one tick a second (a RepeatingTimer, so tests step it on the manual
// clock), the first tick at once. While
// counting, each tick shows the remaining seconds with at least two digits and
// `countDownTitle` appended ("60s" … "01s") in `countDownColor` and keeps touches
// off (the button is disabled: it keeps its clicks, and a keyboard focus on it goes
// back to what Shift+Tab reaches, the field the code is typed into);
// the tick after the last second (at once for 0 or less) shows `title` in white on
// `mainColor` and takes touches again. The background set before the start
// stays while counting. A countdown ends with its button; a new one started on the
// same button replaces the running one.
void startWithTime(Button *button, int timeLine, const QString &title, const QString &countDownTitle,
                   const QColor &mainColor, const QColor &countDownColor);
// Ends a running countdown on the button at once, as its last tick would: `title`
// in white on `mainColor`, touches taken again. Nothing without a countdown.
void stopCountDown(Button *button);
// Whether a countdown is running on the button.
bool isCountingDown(const Button *button);

} // namespace qn
