#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMouseEvent;
class QWidget;

// Recognises a gesture from the mouse events over a widget and everything inside it
// (a child never hides the press from a recogniser on its ancestor), in the manner
// of a phone's gesture recognisers: continuous gestures (pan, long press) go through
// began, changed (for every move) and ended or cancelled; a discrete one (tap) goes
// straight to ended. Every such step emits triggered() and runs the actions added
// with addTarget(). The recogniser never takes the events away from the widgets.
// It dies with the widget it is attached to.
class GestureRecognizer : public QObject
{
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    Q_ENUM(State)

    ~GestureRecognizer() override;

    // Attaching to another widget moves the recogniser there; null detaches it.
    void attach(QWidget *view);
    QWidget *view() const { return m_view; }

    State state() const { return m_state; }
    // Where the gesture is (the last press or move), in the view's coordinates.
    QPointF location() const { return m_location; }
    QPointF locationInView(QWidget *other) const;

    bool isEnabled() const { return m_enabled; }
    // Disabling cancels a gesture under way.
    void setEnabled(bool enabled);

    // `context` bounds the action's life, as with a connection.
    void addTarget(QObject *context, std::function<void(GestureRecognizer *)> action);

Q_SIGNALS:
    void triggered(GestureRecognizer *recognizer);

protected:
    explicit GestureRecognizer(QObject *parent = nullptr);

    // In view coordinates. A subclass moves the state with setState().
    virtual void pressed(const QPointF &position) = 0;
    virtual void moved(const QPointF &position) = 0;
    virtual void released(const QPointF &position) = 0;
    // Back to Possible after an end, a cancel or a failure; subclasses clear their own state.
    virtual void reset() {}

    void setState(State state);
    void setLocation(const QPointF &position) { m_location = position; }
    static constexpr qreal kSlop = 10;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
    State m_state = State::Possible;
    QPointF m_location;
    bool m_enabled = true;
    bool m_tracking = false;
    quint64 m_lastTimestamp = 0;
    int m_lastType = 0;
    QPointF m_lastGlobal;
    QPointer<QWidget> m_lastReceiver;
};
