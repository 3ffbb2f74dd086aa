#pragma once

#include <QEvent>
#include <QObject>

// Counts the wheel turns that reach the objects it is installed on, before they take
// them: where a turn went, whoever took it.
class WheelsHeard : public QObject
{
public:
    int wheels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            ++wheels;
        return false;
    }
};
