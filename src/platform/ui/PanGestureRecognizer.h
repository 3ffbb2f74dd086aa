#pragma once

#include "platform/ui/GestureRecognizer.h"

// A drag: begins once the pointer has moved a few points from the press, changes
// with every move, ends on release. translation() is the distance from the press.
class PanGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit PanGestureRecognizer(QWidget *view = nullptr, QObject *parent = nullptr);

    QPointF translation() const { return m_location - m_start + m_translationBase; }
    // Makes the current translation read as `translation` from now on.
    void setTranslation(const QPointF &translation);

protected:
    void pressed(const QPointF &position) override;
    void moved(const QPointF &position) override;
    void released(const QPointF &position) override;
    void reset() override;

private:
    QPointF m_start;
    QPointF m_location;
    QPointF m_translationBase;
    bool m_began = false;
};
