#pragma once

#include "platform/ui/Label.h"

#include <QRectF>

// A title label of the segment bar that can draw itself larger. Its frame is kept in
// fractional points (equal-width titles rarely fall on whole ones); a scaled label's
// frame() is its scaled box around the same centre, as the bar lays out by it.
class QNCustomLabel : public Label
{
    Q_OBJECT
public:
    explicit QNCustomLabel(QWidget *parent = nullptr);
    QNCustomLabel(const QRectF &frame, QWidget *parent = nullptr);

    double currentTransformSx() const { return m_currentTransformSx; }
    // A uniform scale in both directions, around the label's centre.
    void setCurrentTransformSx(double sx);

    // The unscaled frame.
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF &frame);
    // The frame as displayed.
    QRectF frame() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QRectF m_bounds;
    double m_currentTransformSx = 1.0;
};
