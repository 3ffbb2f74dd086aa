/*
 * Keeps a label's unscaled bounds and a uniform scale, and places the widget at the scaled box
 * around the centre of those bounds; changing either one re-places the widget. At scale 1 the base
 * label paints itself, otherwise the text is drawn through a scaled painter.
 */
#include "ui/QNCustomLabel.h"

#include <QPainter>

QNCustomLabel::QNCustomLabel(QWidget *parent)
    : Label(parent)
{
}

QNCustomLabel::QNCustomLabel(const QRectF &frame, QWidget *parent)
    : Label(parent)
{
    setBounds(frame);
}

void QNCustomLabel::setCurrentTransformSx(double sx)
{
    m_currentTransformSx = sx;
    place();
    update();
}

void QNCustomLabel::setBounds(const QRectF &frame)
{
    m_bounds = frame;
    place();
}

QRectF QNCustomLabel::frame() const
{
    const QPointF centre = m_bounds.center();
    // Bounds of 100 by 30 centred at (50, 15) with scale 1.2 give a 120 by 36 box at (-10, -3).
    const QSizeF size = m_bounds.size() * m_currentTransformSx;
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void QNCustomLabel::place()
{
    setGeometry(frame().toAlignedRect());
}

void QNCustomLabel::paintEvent(QPaintEvent *event)
{
    if (qFuzzyCompare(m_currentTransformSx, 1.0)) {
        Label::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = rect();
    // Scaling about the widget's own centre keeps the enlarged text centred in the enlarged
    // widget.
    painter.translate(area.center());
    painter.scale(m_currentTransformSx, m_currentTransformSx);
    painter.translate(-area.center());
    painter.setFont(font());
    painter.setPen(textColor());
    // The text keeps its unscaled layout box, centred where the label is.
    const QSizeF unscaled = m_bounds.size();
    const QRectF box(area.center().x() - unscaled.width() / 2, area.center().y() - unscaled.height() / 2,
                     unscaled.width(), unscaled.height());
    painter.drawText(box, int(alignment()), text());
}
