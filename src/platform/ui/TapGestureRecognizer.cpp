/*
 * Counts taps made of a press and release that stay within kSlop of the press point. It ends once
 * the required count is reached.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <QApplication>
#include <QLineF>
#include <QStyleHints>
#include <QWidget>

TapGestureRecognizer::TapGestureRecognizer(QWidget *view, QObject *parent)
    : GestureRecognizer(parent)
{
    attach(view);
}

void TapGestureRecognizer::pressed(const QPointF &position)
{
    // An old count is dropped if the timer never started or the previous tap lies beyond the
    // double-click interval.
    if (m_taps > 0 && (!m_sinceLastTap.isValid()
                       || m_sinceLastTap.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval()))
        m_taps = 0;
    m_failed = false;
    m_pressPosition = position;
}

void TapGestureRecognizer::moved(const QPointF &position)
{
    if (QLineF(m_pressPosition, position).length() > kSlop)
        m_failed = true;
}

void TapGestureRecognizer::released(const QPointF &position)
{
    // A release past the slop fails even when no move was reported in between.
    if (m_failed || QLineF(m_pressPosition, position).length() > kSlop) {
        m_taps = 0;
        setState(State::Failed);
        return;
    }
    ++m_taps;
    m_sinceLastTap.start();
    if (m_taps >= m_tapsRequired) {
        setLocation(position);
        setState(State::Ended);
    }
}

void TapGestureRecognizer::reset()
{
    m_taps = 0;
    m_failed = false;
}
