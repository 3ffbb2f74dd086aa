/*
 * Turns a press held still into a gesture: pressed starts a single-shot timer whose timeout sets
 * m_began and reports Began. Before then, a move beyond kSlop from the press stops the timer and
 * fails it, and an early release fails it. After Began, moves report Changed and release reports
 * Ended, each with its position.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <QLineF>

LongPressGestureRecognizer::LongPressGestureRecognizer(QWidget *view, QObject *parent)
    : GestureRecognizer(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_began = true;
        setState(State::Began);
    });
    attach(view);
}

void LongPressGestureRecognizer::pressed(const QPointF &position)
{
    m_start = position;
    m_began = false;
    // The duration is in seconds and the timer takes milliseconds, so 0.5 becomes 500 ms.
    m_timer.start(qRound(m_duration * 1000));
}

void LongPressGestureRecognizer::moved(const QPointF &position)
{
    if (!m_began) {
        if (QLineF(m_start, position).length() > kSlop) {
            m_timer.stop();
            setState(State::Failed);
        }
        return;
    }
    setLocation(position);
    setState(State::Changed);
}

void LongPressGestureRecognizer::released(const QPointF &position)
{
    m_timer.stop();
    if (!m_began) {
        // Only fails from Possible, so a release after a move already failed it does not report
        // Failed twice.
        if (state() == State::Possible)
            setState(State::Failed);
        return;
    }
    setLocation(position);
    setState(State::Ended);
}

void LongPressGestureRecognizer::reset()
{
    m_timer.stop();
    m_began = false;
}
