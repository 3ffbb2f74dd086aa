#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <QElapsedTimer>

// A tap: a press and release that stay within a few points. With
// numberOfTapsRequired() of 2 or more, the taps must follow each other within the
// platform's double-click interval; the recogniser ends on the last release.
class TapGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit TapGestureRecognizer(QWidget *view = nullptr, QObject *parent = nullptr);

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = qMax(1, taps); }

protected:
    void pressed(const QPointF &position) override;
    void moved(const QPointF &position) override;
    void released(const QPointF &position) override;
    void reset() override;

private:
    int m_tapsRequired = 1;
    int m_taps = 0;
    bool m_failed = false;
    QPointF m_pressPosition;
    QElapsedTimer m_sinceLastTap;
};
