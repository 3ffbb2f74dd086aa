/*
 * Draws the time axis and turns vertical drags on it into coordinate reports. Each layout pass
 * (queued after setCoordinates, direct on resize) places the bubbles, the line and the cursor from
 * the widget's size and keeps their fractional frames. The slot lookups in coordinateAtLocation
 * and locationForCoordinate divide the line into one equal slot per coordinate. Each drag step
 * gets its target frames from panFrames and moves through animate, whose completion takes the
 * coordinate under the finger and reports it now or after the finger rests. Only one glide and one
 * completion exist at a time: a new step or a layout pass completes the old one first, while a
 * cancel or the destructor drops it unrun.
 */
#include "live/QNLiveMessageTimeAxisView.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "ui/GestureRecognizerHelpers.h"

#include <QHideEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <cmath>

namespace {

// One switch for every instance; animate reads it on each step, so a change takes effect from the
// next drag step.
bool g_animationsEnabled = true;

// Names the delayed report; DelayedCall pairs it with the coordinate as argument, so
// cancelDelayedReport must pass that same coordinate to remove it.
constexpr char kDelayedReportAction[] = "notifyDelegateToAnchorAtCoordinate";

// Points between the view's top and bottom edges and the bubbles; unlike the bubble sizes, these
// are not passed through W or H.
constexpr double kBubbleInset = 11.0;
constexpr double kLineGap = 2.5;
constexpr double kLabelHeight = 14.0;
// Vertical space between the cursor and the time label, whether the label sits above or below it.
constexpr double kLabelDistance = 40.0;

QColor hex(const char *text) { return qn::colorWithHexString(QLatin1String(text)); }

// Widgets sit on whole points; the layout keeps its fractions.
QRect pixelRect(const QRectF &frame)
{
    // Width and height never go negative: a view too short for both bubbles gives the line a
    // negative height.
    return QRect(qRound(frame.x()), qRound(frame.y()), qMax(0, qRound(frame.width())),
                 qMax(0, qRound(frame.height())));
}

QRectF interpolated(const QRectF &from, const QRectF &to, double t)
{
    // Linear per edge: t 0 gives from, t 1 gives to; an x going from 10 to 20 sits at 12.5 at t
    // 0.25.
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                  from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
}

Button *makeNodeButton(QWidget *parent)
{
    auto *button = new Button(parent);
    button->setBackgroundImage(Images::named(QStringLiteral("live_time_bubble")));
    button->setTitleColor(hex("868686"));
    button->setTitleFont(qn::avenirNextFontOfSize(9.0));
    button->setAdjustsImageWhenHighlighted(false);
    // Drags starting on a bubble belong to the strip.
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->show();
    return button;
}

} // namespace

// Bubbles, line, label and cursor are created once and only moved afterwards; the label starts
// hidden and shows only while a drag runs.
QNLiveMessageTimeAxisView::QNLiveMessageTimeAxisView(const QList<QNLiveMessageTimeAxisCoordinate> &coordinates,
                                                     QNLiveMessageTimeAxisViewDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_delegate(delegate)
{
    m_topNodeButton = makeNodeButton(this);
    m_bottomNodeButton = makeNodeButton(this);

    m_line = new QWidget(this);
    QPalette linePalette = m_line->palette();
    linePalette.setColor(QPalette::Window, hex("dddddd"));
    m_line->setPalette(linePalette);
    m_line->setAutoFillBackground(true);
    m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_line->show();

    m_cursorLabel = new Label(this);
    m_cursorLabel->setFont(qn::arialBoldMTFontOfSize(14.0));
    m_cursorLabel->setTextColor(hex("868686"));
    m_cursorLabel->setTextAlignment(Qt::AlignCenter);
    m_cursorLabel->setBackgroundColor(hex("f7f7f7"));
    m_cursorLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cursorLabel->hide();

    m_cursorImageView = new ImageView(Images::named(QStringLiteral("live_time_axis_cursor")), this);
    m_cursorImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cursorImageView->show();

    QPointer<QNLiveMessageTimeAxisView> weakSelf(this);
    m_panGestureRecognizer = qn::recognizerWithHandler<PanGestureRecognizer>(
        this, [weakSelf](GestureRecognizer *, GestureRecognizer::State state, const QPointF &location) {
            // The guard makes a gesture callback that arrives after the view is gone do nothing.
            if (weakSelf)
                weakSelf->timeAxisPanHandler(state, location);
        });

    // Queues the first layout; until it runs, every frame is empty.
    setCoordinates(coordinates);
}

QNLiveMessageTimeAxisView::~QNLiveMessageTimeAxisView()
{
    // A pending completion is dropped unrun, so a view being destroyed never reports to the
    // delegate.
    dropAnimation();
}

void QNLiveMessageTimeAxisView::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool QNLiveMessageTimeAxisView::animationsEnabled()
{
    return g_animationsEnabled;
}

void QNLiveMessageTimeAxisView::setCoordinates(const QList<QNLiveMessageTimeAxisCoordinate> &coordinates)
{
    m_coordinates = coordinates;
    setNeedsLayout();
}

void QNLiveMessageTimeAxisView::setNeedsLayout()
{
    // Calls made before the queued pass runs coalesce into one: the flag stays set until
    // layoutSubviews clears it.
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    QMetaObject::invokeMethod(this, [this] { layoutIfNeeded(); }, Qt::QueuedConnection);
}

void QNLiveMessageTimeAxisView::layoutIfNeeded()
{
    if (m_needsLayout || size() != m_laidOutSize)
        layoutSubviews();
}

void QNLiveMessageTimeAxisView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QNLiveMessageTimeAxisView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A strip that disappears under the finger ends the drag the way the platform
    // ends an interrupted one: cancelled.
    const GestureRecognizer::State state = m_panGestureRecognizer->state();
    if (state == GestureRecognizer::State::Began || state == GestureRecognizer::State::Changed) {
        // Re-enabling at once leaves the recognizer ready for the next drag.
        m_panGestureRecognizer->setEnabled(false);
        m_panGestureRecognizer->setEnabled(true);
    }
}

void QNLiveMessageTimeAxisView::layoutSubviews()
{
    m_needsLayout = false;
    m_laidOutSize = size();
    // A glide under way ends with the views it moved, completing as an interrupted animation does.
    finishAnimation();
    // The order matters: the glide's completion may report a coordinate, and setupCoordinates then
    // places the cursor at that newest one.
    setupCoordinates();
}

void QNLiveMessageTimeAxisView::setupCoordinates()
{
    const double viewWidth = width();
    const double viewHeight = height();
    const QString firstTime = m_coordinates.isEmpty() ? QString() : m_coordinates.first().time();
    const QString lastTime = m_coordinates.isEmpty() ? QString() : m_coordinates.last().time();

    // With H(14) at 14 and a 400-point view, the bubbles span 11–25 and 375–389, and the line runs
    // 27.5–372.5.
    m_topNodeFrame = QRectF(W(7), kBubbleInset, W(35), H(14));
    m_topNodeButton->setTitle(firstTime);
    m_topNodeButton->setGeometry(pixelRect(m_topNodeFrame));

    m_bottomNodeFrame = QRectF(W(7), viewHeight - kBubbleInset - H(14), W(35), H(14));
    m_bottomNodeButton->setTitle(lastTime);
    m_bottomNodeButton->setGeometry(pixelRect(m_bottomNodeFrame));

    const double lineTop = m_topNodeFrame.bottom() + kLineGap;
    const double lineBottom = m_bottomNodeFrame.top() - kLineGap;
    m_lineFrame = QRectF(W(22), lineTop, W(1), lineBottom - lineTop);
    m_line->setGeometry(pixelRect(m_lineFrame));

    const double lineCentreX = m_lineFrame.center().x();
    QRectF cursor(lineCentreX - W(37) / 2.0, 0, W(37), W(21));
    const QPointF anchor =
        m_currentCoordinate ? locationForCoordinate(*m_currentCoordinate) : QPointF();
    // locationForCoordinate answers y 0 for an id no longer on the timeline, so such a cursor
    // falls back to the line's end; a found one has its top, not its centre, at the slot middle.
    if (m_currentCoordinate && anchor.y() > 0)
        cursor.moveTop(anchor.y());
    else
        cursor.moveBottom(lineBottom + H(4));

    // The label keeps the last time until a drag step sets the one under the finger.
    m_cursorLabel->setText(lastTime);
    m_cursorLabel->hide();
    QRectF label(lineCentreX - viewWidth / 2.0, 0, viewWidth, kLabelHeight);
    label.moveBottom(cursor.top() - kLabelDistance);
    setCursorLabelFrame(label);
    setCursorFrame(cursor);

    // Raised so that the cursor and label draw over the bubbles and the line they may cross.
    m_cursorLabel->raise();
    m_cursorImageView->raise();
}

std::optional<QNLiveMessageTimeAxisCoordinate>
QNLiveMessageTimeAxisView::coordinateAtLocation(const QPointF &location) const
{
    if (m_coordinates.isEmpty())
        return std::nullopt;
    const double y = location.y();
    if (y <= m_topNodeFrame.bottom())
        return m_coordinates.first();
    if (y > m_bottomNodeFrame.top())
        return m_coordinates.last();
    const qsizetype count = m_coordinates.size();
    const double slot = m_lineFrame.height() / double(count);
    // With the line above (345 points, 3 coordinates) slots are 115: y 200 gives floor(172.5 /
    // 115) = 1, the second coordinate. A y in the gap between the top bubble and the line gives a
    // negative index, which is clamped to 0.
    float index = std::floor(float((y - m_lineFrame.top()) / slot));
    // A line squeezed to nothing gives no slots to divide by; NaN fails both bounds alike.
    if (!(index >= 0.0f))
        index = 0.0f;
    // A y at or below the line's end, but above the bottom bubble, gives count or more and is
    // clamped to the last.
    if (index > float(count - 1))
        index = float(count - 1);
    return m_coordinates.at(qsizetype(index));
}

QPointF QNLiveMessageTimeAxisView::locationForCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate) const
{
    const QString messageId = coordinate.messageId();
    for (qsizetype i = 0; i < m_coordinates.size(); ++i) {
        // Linear search on id; with duplicate ids the earliest wins.
        if (m_coordinates.at(i).messageId() == messageId) {
            const double slot = m_lineFrame.height() / double(m_coordinates.size());
            // Index 1 in the example above lands at 27.5 + 1.5 × 115 = 200, the middle of its
            // slot, so coordinateAtLocation maps it back to the same coordinate.
            return QPointF(0, m_lineFrame.top() + (double(i) + 0.5) * slot);
        }
    }
    return QPointF(0, 0);
}

void QNLiveMessageTimeAxisView::timeAxisPanHandler(GestureRecognizer::State state, const QPointF &location)
{
    switch (state) {
    case GestureRecognizer::State::Began:
        panGestureRecognizerDidBeginAtLocation(location);
        break;
    case GestureRecognizer::State::Changed:
        panGestureRecognizerDidChangeAtLocation(location);
        break;
    case GestureRecognizer::State::Ended:
        panGestureRecognizerDidEndAtLocation(location);
        break;
    case GestureRecognizer::State::Cancelled:
        panGestureRecognizerDidCancel();
        break;
    // Possible and Failed move nothing and report nothing.
    case GestureRecognizer::State::Possible:
    case GestureRecognizer::State::Failed:
        break;
    }
}

void QNLiveMessageTimeAxisView::panGestureRecognizerDidBeginAtLocation(const QPointF &location)
{
    const double y = location.y();
    m_cursorLabel->show();
    const auto [cursor, label] = panFrames(y);
    // A zero duration places the cursor at once and reports in the same turn, so the feed follows
    // the first touch immediately.
    animate(0, cursor, label, [this, y] {
        if (const auto coordinate = takeCursorCoordinateAt(y))
            notifyDelegateToAnchorAtCoordinate(*coordinate);
    });
}

void QNLiveMessageTimeAxisView::panGestureRecognizerDidChangeAtLocation(const QPointF &location)
{
    const double y = location.y();
    m_cursorLabel->show();
    const auto [cursor, label] = panFrames(y);
    // Each move glides for 200 ms and only then picks its coordinate and arms a 2 s report;
    // takeCursorCoordinateAt cancels the previous step's report, so a report fires only once the
    // finger rests for 2 s.
    animate(kPanChangeAnimationMilliseconds, cursor, label, [this, y] {
        const auto coordinate = takeCursorCoordinateAt(y);
        if (!coordinate)
            return;
        const QNLiveMessageTimeAxisCoordinate chosen = *coordinate;
        DelayedCall::performAfterDelay(this, QLatin1String(kDelayedReportAction), QVariant::fromValue(chosen),
                                       kDelayedReportMilliseconds,
                                       [this, chosen] { notifyDelegateToAnchorAtCoordinate(chosen); });
    });
}

void QNLiveMessageTimeAxisView::panGestureRecognizerDidEndAtLocation(const QPointF &location)
{
    const double y = location.y();
    const auto [cursor, label] = panFrames(y);
    animate(0, cursor, label, [this, y] {
        m_cursorLabel->hide();
        // Taking the coordinate also cancels any report still waiting from the last move, so the
        // end reports once.
        if (const auto coordinate = takeCursorCoordinateAt(y))
            notifyDelegateToAnchorAtCoordinate(*coordinate);
    });
}

void QNLiveMessageTimeAxisView::panGestureRecognizerDidCancel()
{
    // The reader let go of this moment: neither the glide's own report nor the one
    // waiting for the finger to rest may jump the feed.
    dropAnimation();
    cancelDelayedReport();
    // With the glide dropped, this pass puts the cursor back on the coordinate last reported.
    layoutSubviews();
}

void QNLiveMessageTimeAxisView::notifyDelegateToAnchorAtCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate)
{
    // Recorded before the delegate is called, and even when no delegate is left, so the next
    // layout pass anchors the cursor here either way.
    m_currentCoordinate = coordinate;
    if (QNLiveMessageTimeAxisViewDelegate *delegate = m_delegate.get())
        delegate->timeAxisView(this, coordinate);
}

std::pair<QRectF, QRectF> QNLiveMessageTimeAxisView::panFrames(double y) const
{
    const double cursorHeight = W(21);
    const double overhang = H(6.5);
    // The centre stays half the cursor's height less the overhang from each line end. With W(21)
    // at 21 and H(6.5) at 6.5, half is 7.25: a y above the line centres the cursor at lineTop +
    // 7.25 with its top at lineTop − 3.25, which the next check lifts to lineTop; at the bottom it
    // hangs 3.25 below the line.
    const double half = (cursorHeight - overhang) / 2.0;
    const double lineTop = m_lineFrame.top();
    const double lineBottom = m_lineFrame.bottom();

    QRectF cursor = m_cursorFrame;
    cursor.moveCenter(QPointF(cursor.center().x(), qMin(lineBottom - half, qMax(lineTop + half, y))));
    if (cursor.top() < lineTop)
        cursor.moveTop(lineTop);
    if (cursor.bottom() > lineBottom + overhang)
        cursor.moveBottom(lineBottom + overhang);

    QRectF label = m_cursorLabelFrame;
    // Near the top the label would cover the first bubble: it goes below the cursor instead.
    if (cursor.top() - kLabelDistance - label.height() < m_topNodeFrame.bottom())
        label.moveTop(cursor.bottom() + kLabelDistance);
    else
        label.moveBottom(cursor.top() - kLabelDistance);
    return {cursor, label};
}

void QNLiveMessageTimeAxisView::setCursorFrame(const QRectF &frame)
{
    // The fractional frame is kept for later glides and slot arithmetic; only the widget is
    // rounded.
    m_cursorFrame = frame;
    m_cursorImageView->setGeometry(pixelRect(frame));
}

void QNLiveMessageTimeAxisView::setCursorLabelFrame(const QRectF &frame)
{
    m_cursorLabelFrame = frame;
    m_cursorLabel->setGeometry(pixelRect(frame));
}

std::optional<QNLiveMessageTimeAxisCoordinate> QNLiveMessageTimeAxisView::takeCursorCoordinateAt(double y)
{
    // This must run before m_cursorCoordinate changes, because the pending report is found by the
    // previous coordinate.
    cancelDelayedReport();
    const auto coordinate = coordinateAtLocation(QPointF(0, y));
    // With no coordinates, the label text and cursor coordinate keep their old values.
    if (!coordinate)
        return std::nullopt;
    m_cursorLabel->setText(coordinate->time());
    m_cursorCoordinate = coordinate;
    return coordinate;
}

void QNLiveMessageTimeAxisView::cancelDelayedReport()
{
    if (m_cursorCoordinate)
        DelayedCall::cancelPreviousPerformRequests(this, QLatin1String(kDelayedReportAction),
                                                   QVariant::fromValue(*m_cursorCoordinate));
}

void QNLiveMessageTimeAxisView::animate(int milliseconds, const QRectF &cursorTo, const QRectF &labelTo,
                                        std::function<void()> completion)
{
    // Completes any earlier step first, jumping it to its targets and running its completion, so
    // reports follow the order of the steps.
    finishAnimation();
    m_animationCursorTo = cursorTo;
    m_animationLabelTo = labelTo;
    m_animationCompletion = std::move(completion);
    // With zero time or glides switched off, the step completes synchronously, before animate
    // returns.
    if (milliseconds <= 0 || !g_animationsEnabled) {
        finishAnimation();
        return;
    }
    // Starts from where the cursor is now, which after the finish above is the previous step's
    // target.
    const QRectF cursorFrom = m_cursorFrame;
    const QRectF labelFrom = m_cursorLabelFrame;
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milliseconds);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, cursorFrom, cursorTo, labelFrom, labelTo](const QVariant &value) {
                const double t = value.toDouble();
                setCursorFrame(interpolated(cursorFrom, cursorTo, t));
                setCursorLabelFrame(interpolated(labelFrom, labelTo, t));
            });
    connect(animation, &QAbstractAnimation::finished, this, [this] { finishAnimation(); });
    m_animation = animation;
    animation->start();
}

void QNLiveMessageTimeAxisView::finishAnimation()
{
    // Taken out before dropAnimation, which clears the stored completion, so it can still run
    // afterwards.
    std::function<void()> completion = std::exchange(m_animationCompletion, {});
    const bool pending = static_cast<bool>(completion) || m_animation;
    dropAnimation();
    if (!pending)
        return;
    // The targets are set exactly, even when the glide was cut short, before the completion reads
    // the cursor's place.
    setCursorFrame(m_animationCursorTo);
    setCursorLabelFrame(m_animationLabelTo);
    if (completion)
        completion();
}

void QNLiveMessageTimeAxisView::dropAnimation()
{
    m_animationCompletion = {};
    if (QVariantAnimation *animation = m_animation) {
        m_animation = nullptr;
        // Disconnecting first keeps any last signal from reaching the view; deleteLater rather
        // than delete because this can run from inside the animation's own finished signal.
        animation->disconnect(this);
        animation->stop();
        animation->deleteLater();
    }
}
