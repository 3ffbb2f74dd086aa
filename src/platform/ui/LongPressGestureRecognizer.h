#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <QTimer>

// A press held still for minimumPressDuration() (0.5 s): begins then, changes
// with every later move, ends on release. Moving too far before it began, or
// letting go early, fails it.
class LongPressGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(QWidget *view = nullptr, QObject *parent = nullptr);

    double minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(double seconds) { m_duration = qMax(0.0, seconds); }

protected:
    void pressed(const QPointF &position) override;
    void moved(const QPointF &position) override;
    void released(const QPointF &position) override;
    void reset() override;

private:
    double m_duration = 0.5;
    QTimer m_timer;
    QPointF m_start;
    bool m_began = false;
};
