#pragma once

#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class Button;
class Label;
class QVariantAnimation;

// A slider with titled stops on a horizontal track and a round handle that is
// dragged or moved by a tap; on release the handle snaps to the nearest stop.
// The geometry is fixed by the size given at creation.
//
// Indexes are bounds-checked: a point before the first stop or after the last
// selects the end stop, configSelectedIndex() with an index out of range does
// nothing, and fewer than two titles give a control whose only stop is 0.
class QNSilderControl : public QWidget
{
    Q_OBJECT
public:
    enum Event { TouchDown, TouchDragInside, TouchUpInside, ValueChanged };
    Q_ENUM(Event)

    QNSilderControl(const QRectF &frame, const QStringList &titles, QWidget *parent = nullptr);

    QStringList titlesArray() const { return m_titles; }
    float oneSlotSize() const { return m_oneSlotSize; }
    int selectedIndex() const { return m_selectedIndex; }
    Button *handler() const { return m_handler; }
    QPointF diffPoint() const { return m_diffPoint; }

    QPointF getCenterPointForIndex(int index) const;
    int getSelectedTitleInPoint(const QPointF &point) const;
    QPointF fixFinalPoint(const QPointF &origin) const;
    void animateHandlerToIndex(int index);
    void configSelectedIndex(int index);

    // The handle's frame in points (the widget's geometry is rounded).
    QRectF handlerFrame() const { return m_handlerFrame; }
    QList<Label *> titleLabels() const { return m_labels; }
    bool isAnimating() const;

    // The gestures, in the control's coordinates (also what mouse input drives).
    void touchDown(const QPointF &point);
    void touchMove(const QPointF &point);
    void touchUp();
    void itemSelected(const QPointF &point);

Q_SIGNALS:
    void actionSent(QNSilderControl::Event event);
    void touchDownSent();
    void touchDragInsideSent();
    void touchUpInsideSent();
    void valueChanged(int selectedIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void send(Event event);
    void setHandlerOrigin(const QPointF &origin);

    QStringList m_titles;
    float m_oneSlotSize = 0;
    int m_selectedIndex = 0;
    double m_width = 0;
    double m_height = 0;
    Button *m_handler = nullptr;
    QRectF m_handlerFrame;
    QPointF m_diffPoint;
    QList<Label *> m_labels;
    QVariantAnimation *m_animation = nullptr;
    QPointF m_pressPoint;
    bool m_pressed = false;
    bool m_dragging = false;
};
