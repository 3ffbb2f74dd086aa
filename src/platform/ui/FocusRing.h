#pragma once

#include <QtGlobal>

class QPainter;
class QRectF;

// The ring a control that holds the keyboard focus draws round itself (a switch, a
// form's button, the captcha picture): the alerts' blue, two points wide, set off by
// a white line inside it from a body of a like blue. `radius` rounds its corners as
// the control's own.
void paintFocusRing(QPainter &painter, const QRectF &bounds, qreal radius);
