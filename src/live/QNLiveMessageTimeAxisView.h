#pragma once

#include "live/QNLiveMessageTimeAxisViewDelegate.h"
#include "live/model/QNLiveMessageTimeAxisCoordinate.h"
#include "platform/foundation/WeakDelegate.h"
#include "platform/ui/GestureRecognizer.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

class Button;
class ImageView;
class Label;
class PanGestureRecognizer;
class QVariantAnimation;

// The narrow strip beside the feed that shows the day's messages on a vertical
// axis: a bubble with the first time at the top, one with the last time at the
// bottom, a line between them on which every coordinate owns an equal slot, and a
// cursor riding on the line. Dragging moves the cursor, shows the time under the
// finger and reports the coordinate there to the delegate: at once when the drag
// begins, 2.0 s after the finger last moved while it drags, and at once when it
// ends. A cancelled drag reports nothing more and drops its pending report, so
// the feed doesn't jump to a moment the reader let go of; the cursor then goes
// back to the coordinate last reported, where every layout pass puts it too.
//
// Frames are kept in fractional points (the widgets themselves sit on whole
// points); the slot arithmetic uses the fractional ones.
class QNLiveMessageTimeAxisView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDelayedReportMilliseconds = 2000;
    static constexpr int kPanChangeAnimationMilliseconds = 200;

    // An empty frame: the feed lays the view out.
    QNLiveMessageTimeAxisView(const QList<QNLiveMessageTimeAxisCoordinate> &coordinates,
                              QNLiveMessageTimeAxisViewDelegate *delegate, QWidget *parent = nullptr);
    ~QNLiveMessageTimeAxisView() override;

    // Tests switch the cursor's glide off; pan steps then complete before the handler returns.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // Ascending by time. Setting asks for a layout pass (queued), which rebuilds the
    // bubbles and puts the cursor at the coordinate last reported.
    const QList<QNLiveMessageTimeAxisCoordinate> &coordinates() const { return m_coordinates; }
    void setCoordinates(const QList<QNLiveMessageTimeAxisCoordinate> &coordinates);

    QNLiveMessageTimeAxisViewDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(QNLiveMessageTimeAxisViewDelegate *delegate) { m_delegate = delegate; }

    // The coordinate last reported to the delegate; none before the first report.
    std::optional<QNLiveMessageTimeAxisCoordinate> currentCoordinate() const { return m_currentCoordinate; }
    // The coordinate under the cursor after the last drag step; none before the first.
    std::optional<QNLiveMessageTimeAxisCoordinate> cursorCoordinate() const { return m_cursorCoordinate; }

    Button *topNodeButton() const { return m_topNodeButton; }
    Button *bottomNodeButton() const { return m_bottomNodeButton; }
    QWidget *line() const { return m_line; }
    Label *cursorLabel() const { return m_cursorLabel; }
    ImageView *cursorImageView() const { return m_cursorImageView; }
    PanGestureRecognizer *panGestureRecognizer() const { return m_panGestureRecognizer; }

    QRectF topNodeFrame() const { return m_topNodeFrame; }
    QRectF bottomNodeFrame() const { return m_bottomNodeFrame; }
    QRectF lineFrame() const { return m_lineFrame; }
    QRectF cursorFrame() const { return m_cursorFrame; }
    QRectF cursorLabelFrame() const { return m_cursorLabelFrame; }

    // Only y counts. On or above the top bubble: the first coordinate; below the
    // bottom bubble's top edge: the last; else the one whose slot holds y (clamped).
    // None when there are no coordinates.
    std::optional<QNLiveMessageTimeAxisCoordinate> coordinateAtLocation(const QPointF &location) const;
    // The middle of the slot of the first coordinate with the same message id
    // (timestamps don't count, so a pushed message finds its point); (0, 0) when
    // the timeline doesn't hold that id.
    QPointF locationForCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate) const;

    // Lays out now when a pass was asked for or the size changed since the last one.
    void layoutIfNeeded();
    // Rebuilds the bubbles, the line, the label and the cursor, and puts the cursor
    // at the coordinate last reported.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setNeedsLayout();
    void setupCoordinates();
    void timeAxisPanHandler(GestureRecognizer::State state, const QPointF &location);
    void panGestureRecognizerDidBeginAtLocation(const QPointF &location);
    void panGestureRecognizerDidChangeAtLocation(const QPointF &location);
    void panGestureRecognizerDidEndAtLocation(const QPointF &location);
    void panGestureRecognizerDidCancel();
    void notifyDelegateToAnchorAtCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate);

    // Where a drag step at height y puts the cursor and the label.
    std::pair<QRectF, QRectF> panFrames(double y) const;
    void setCursorFrame(const QRectF &frame);
    void setCursorLabelFrame(const QRectF &frame);
    // Takes the coordinate at y as the cursor's; the previous step's pending report goes.
    std::optional<QNLiveMessageTimeAxisCoordinate> takeCursorCoordinateAt(double y);
    void cancelDelayedReport();
    // Moves cursor and label over `milliseconds`, then runs `completion`. A step that
    // comes before a glide has finished completes it first, so steps complete in order.
    void animate(int milliseconds, const QRectF &cursorTo, const QRectF &labelTo, std::function<void()> completion);
    void finishAnimation();
    void dropAnimation();

    QList<QNLiveMessageTimeAxisCoordinate> m_coordinates;
    WeakDelegate<QNLiveMessageTimeAxisViewDelegate> m_delegate;
    std::optional<QNLiveMessageTimeAxisCoordinate> m_currentCoordinate;
    std::optional<QNLiveMessageTimeAxisCoordinate> m_cursorCoordinate;

    Button *m_topNodeButton = nullptr;
    Button *m_bottomNodeButton = nullptr;
    QWidget *m_line = nullptr;
    Label *m_cursorLabel = nullptr;
    ImageView *m_cursorImageView = nullptr;
    PanGestureRecognizer *m_panGestureRecognizer = nullptr;

    QRectF m_topNodeFrame;
    QRectF m_bottomNodeFrame;
    QRectF m_lineFrame;
    QRectF m_cursorFrame;
    QRectF m_cursorLabelFrame;

    QPointer<QVariantAnimation> m_animation;
    std::function<void()> m_animationCompletion;
    QRectF m_animationCursorTo;
    QRectF m_animationLabelTo;
    bool m_needsLayout = false;
    QSize m_laidOutSize;
};
