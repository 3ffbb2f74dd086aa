/*
 * A crop screen laid over a window. show() parents it to the window, follows the window's size
 * through an event filter, and takes the keyboard focus through OverlayFocus. The picture is
 * placed by m_center, the picture point under the hole's centre, and by a scale of baseScale times
 * the zoom; drags pan, the wheel zooms, and clampCenter keeps the hole covered after each change.
 * crop() or cancel() runs finish() once, which unregisters the screen, gives the focus back, hides
 * it and schedules its deletion, and only then calls the stored callback.
 */
#include "platform/ui/CropView.h"

#include "platform/ui/Button.h"
#include "platform/ui/OverlayFocus.h"
#include "platform/ui/PointerShield.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {
QList<QPointer<CropView>> &shown()
{
    // Guarded pointers turn null when a view is destroyed, so visibleCropViews skips views that
    // are gone.
    static QList<QPointer<CropView>> list;
    return list;
}
constexpr double kMaxZoom = 5.0;
constexpr int kBarHeight = 60;
constexpr int kHoleMargin = 20;
} // namespace

// The picture starts centred under the hole.
CropView::CropView(const QImage &image, Style style, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
    , m_style(style)
    , m_center(image.width() / 2.0, image.height() / 2.0)
    , m_focus(new OverlayFocus(this))
{
    setObjectName(QStringLiteral("CropView"));
    // The keys the sheets and alerts take: Escape gives up, Return hands over.
    setFocusPolicy(Qt::StrongFocus);
    // A placeholder size until show() fits the screen to the window.
    resize(375, 667);
    m_cancelButton = new Button(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cropCancelButton"));
    m_cancelButton->setTitleColor(Qt::white);
    m_doneButton = new Button(QStringLiteral("完成"), this);
    m_doneButton->setObjectName(QStringLiteral("cropDoneButton"));
    m_doneButton->setTitleColor(Qt::white);
    connect(m_cancelButton, &Button::clicked, this, &CropView::cancel);
    connect(m_doneButton, &Button::clicked, this, &CropView::crop);
}

CropView::~CropView()
{
    shown().removeAll(QPointer<CropView>(this));
    // Also drops any entries already nulled by other views' destruction.
    shown().removeAll(QPointer<CropView>());
}

void CropView::show(QWidget *window)
{
    if (!window)
        window = QApplication::activeWindow();
    m_window = window;
    // The screen is registered even when there is no window, in which case it stays unshown.
    shown().append(this);
    if (!window)
        return;
    setParent(window);
    // Lets eventFilter follow the window's resizes.
    window->installEventFilter(this);
    setGeometry(window->rect());
    QWidget::show();
    raise();
    PointerShield::holdWhileShown(this);
    m_focus->take();
}

QList<CropView *> CropView::visibleCropViews()
{
    QList<CropView *> out;
    for (const auto &v : std::as_const(shown())) {
        if (v)
            out << v.data();
    }
    return out;
}

QRectF CropView::holeRect() const
{
    // The hole is the largest square fitting between the two 60-point bars, less a 20-point margin
    // each side. For example, in 375×667 the free height is 547, the side is 375 − 40 = 335, and
    // the hole sits at (20, 166); the side is never less than 1.
    const double side = qMax(1, qMin(width(), height() - 2 * kBarHeight) - 2 * kHoleMargin);
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

double CropView::baseScale() const
{
    const int shorter = qMin(m_image.width(), m_image.height());
    // View points per picture pixel at zoom 1, chosen so the picture's shorter side spans the
    // hole. For example, 335 / 1000 = 0.335; an empty picture gives 1.
    return shorter > 0 ? holeRect().width() / shorter : 1.0;
}

QRect CropView::cropRect() const
{
    if (m_image.isNull())
        return {};
    // For example, a 1000×1500 picture at zoom 1 gives side 1000 and, centred at (500, 750), the
    // rect (0, 250, 1000, 1000). The intersection keeps the rect inside the picture.
    const int side = qRound(holeRect().width() / scale());
    const QRect r(qRound(m_center.x() - side / 2.0), qRound(m_center.y() - side / 2.0), side, side);
    return r.intersected(m_image.rect());
}

void CropView::setZoom(double zoom)
{
    m_zoom = qBound(1.0, zoom, kMaxZoom);
    clampCenter();
    update();
}

void CropView::pan(const QPointF &delta)
{
    // Dividing by the scale turns view points into picture pixels, and subtracting makes the
    // picture follow the pointer.
    m_center -= delta / scale();
    clampCenter();
    update();
}

void CropView::clampCenter()
{
    // The picture always covers the hole.
    const double half = holeRect().width() / scale() / 2;
    // Each bound keeps half the hole's span of picture on either side of the centre. When the
    // picture is narrower than that span, both bounds collapse to the picture's middle.
    m_center.setX(qBound(qMin(half, m_image.width() / 2.0), m_center.x(), qMax(m_image.width() - half, m_image.width() / 2.0)));
    m_center.setY(qBound(qMin(half, m_image.height() / 2.0), m_center.y(), qMax(m_image.height() - half, m_image.height() / 2.0)));
}

void CropView::crop()
{
    if (m_finished)
        return;
    const QImage cropped = m_image.copy(cropRect());
    // Copied before finish() so the callback runs from a local copy once the screen has finished;
    // m_finished turns any second call into a no-op.
    auto callback = m_didCrop;
    finish();
    if (callback)
        callback(cropped);
}

void CropView::cancel()
{
    if (m_finished)
        return;
    auto callback = m_didCancel;
    finish();
    if (callback)
        callback();
}

void CropView::finish()
{
    m_finished = true;
    shown().removeAll(QPointer<CropView>(this));
    if (m_window)
        m_window->removeEventFilter(this);
    // Before hiding would hand the focus to the next widget in the chain.
    m_focus->giveBack();
    hide();
    deleteLater();
}

bool CropView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        setGeometry(m_window->rect());
    // Only observes: the window's events carry on as normal.
    return QWidget::eventFilter(watched, event);
}

void CropView::keyPressEvent(QKeyEvent *event)
{
    // Every key stays here: the screen covers the window.
    event->accept();
    // Keys with modifiers are still swallowed but do nothing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        crop();
        break;
    default:
        break;
    }
}

bool CropView::focusNextPrevChild(bool next)
{
    // Tab stays here: the widgets under the screen are not to be reached.
    return m_finished ? QWidget::focusNextPrevChild(next) : true;
}

void CropView::resizeEvent(QResizeEvent *)
{
    m_cancelButton->setGeometry(10, height() - kBarHeight + 10, 80, kBarHeight - 20);
    m_doneButton->setGeometry(width() - 90, height() - kBarHeight + 10, 80, kBarHeight - 20);
    // The hole's size follows the view's, so the allowed centre range changes with it.
    clampCenter();
}

void CropView::mousePressEvent(QMouseEvent *event)
{
    m_lastPos = event->position();
}

void CropView::mouseMoveEvent(QMouseEvent *event)
{
    pan(event->position() - m_lastPos);
    m_lastPos = event->position();
}

void CropView::wheelEvent(QWheelEvent *event)
{
    // Each wheel step scales the zoom by 1.1 one way or the other, and setZoom keeps the result
    // within 1 to 5.
    setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
}

void CropView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF hole = holeRect();
    const double s = scale();
    // Places the picture so that m_center lands on the hole's centre.
    const QRectF target(hole.center().x() - m_center.x() * s, hole.center().y() - m_center.y() * s,
                        m_image.width() * s, m_image.height() * s);
    p.drawImage(target, m_image);
    QPainterPath mask;
    mask.addRect(rect());
    QPainterPath opening;
    if (m_style == Circular)
        opening.addEllipse(hole);
    else
        opening.addRect(hole);
    // Darkens everything except the opening, then outlines the opening.
    p.fillPath(mask.subtracted(opening), QColor(0, 0, 0, 150));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(opening);
}
