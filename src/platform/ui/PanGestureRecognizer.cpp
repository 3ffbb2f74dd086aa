/*
 * Turns the press, move and release calls it gets into pan states: nothing until the pointer is
 * kSlop from the press, then Began, Changed on each move, and Ended on release, or Failed if it
 * never began.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <QLineF>

PanGestureRecognizer::PanGestureRecognizer(QWidget *view, QObject *parent)
    : GestureRecognizer(parent)
{
    attach(view);
}

void PanGestureRecognizer::setTranslation(const QPointF &translation)
{
    // Moving the start to the current location makes translation() equal `translation` right now.
    m_translationBase = translation;
    m_start = m_location;
}

void PanGestureRecognizer::pressed(const QPointF &position)
{
    m_start = position;
    m_location = position;
    m_translationBase = {};
    m_began = false;
}

void PanGestureRecognizer::moved(const QPointF &position)
{
    m_location = position;
    setLocation(position);
    if (!m_began) {
        if (QLineF(m_start, position).length() < kSlop)
            return;
        m_began = true;
        setState(State::Began);
        return;
    }
    setState(State::Changed);
}

void PanGestureRecognizer::released(const QPointF &position)
{
    if (!m_began) {
        setState(State::Failed);
        return;
    }
    m_location = position;
    setLocation(position);
    setState(State::Ended);
}

void PanGestureRecognizer::reset()
{
    m_began = false;
}
