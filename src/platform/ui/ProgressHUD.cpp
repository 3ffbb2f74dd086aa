/*
 * Shows one shared HUD. Each show call records the kind and text, numbers the message, logs it and
 * places a drawn panel on the host: the container view, the active window, or the first visible
 * ordinary top-level window. Dismissal hides the panel and logs a Dismissed entry, either at once
 * or through a delayed call. An application-wide filter marks while a click is being delivered; a
 * result shown outside that time lays a PointerShield over the host for the rest of the double
 * click.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/foundation/DelayedCall.h"
#include "platform/ui/PointerShield.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace {
// The drawn HUD: a rounded panel centred on its window that lets touches through.
class HUDView : public QWidget
{
public:
    explicit HUDView(QWidget *parent) : QWidget(parent)
    {
        // Mouse events pass through to the widgets beneath, so the panel never blocks the host.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("ProgressHUD"));
        m_spin = new QTimer(this);
        // Twelve steps of 80 ms each: the spinner turns once every 960 ms and repaints on every
        // step.
        m_spin->setInterval(80);
        QObject::connect(m_spin, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
    }

    void setContent(ProgressHUD::Kind kind, const QString &text, ProgressHUD::Style style)
    {
        m_kind = kind;
        m_text = text;
        m_style = style;
        if (kind == ProgressHUD::Status)
            m_spin->start();
        else
            m_spin->stop();
        relayout();
        update();
    }

    void relayout()
    {
        QWidget *host = parentWidget();
        if (!host)
            return;
        QFont f = font();
        f.setPixelSize(15);
        setFont(f);
        const QFontMetrics fm(f);
        // Example: a host 400 wide allows text 300 wide. A 200 by 40 text gives a 232 by 120
        // panel, with the text at x 16, y 68, and the panel placed at x 84 and centred vertically.
        const int maxTextWidth = qMax(100, host->width() - 100);
        const QRect textRect = m_text.isEmpty()
                                   ? QRect()
                                   : fm.boundingRect(QRect(0, 0, maxTextWidth, 10000), Qt::AlignCenter | Qt::TextWordWrap, m_text);
        const int w = qMax(100, textRect.width() + 32);
        // There are 56 points of icon area on top, then the text with 12 above and 12 below it, or
        // 16 points of padding when there is no text.
        const int h = 28 + 28 + (m_text.isEmpty() ? 16 : textRect.height() + 24);
        m_textRect = QRect((w - textRect.width()) / 2, 28 + 28 + 12, textRect.width(), textRect.height());
        setGeometry((host->width() - w) / 2, (host->height() - h) / 2, w, h);
    }

protected:
    bool event(QEvent *e) override
    {
        // The panel's place depends on its parent's size, so it is worked out again when it is
        // reparented or shown.
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
            relayout();
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = m_style == ProgressHUD::StyleDark;
        const QColor background = dark ? QColor(0, 0, 0, 204) : QColor(255, 255, 255, 235);
        const QColor foreground = dark ? QColor(Qt::white) : QColor(0x1e, 0x1e, 0x1e);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(panel, background);

        // The glyph is centred 42 points from the top; the spinner's spokes reach 14 points out
        // from there.
        const QPointF c(width() / 2.0, 14 + 28);
        p.setPen(QPen(foreground, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        switch (m_kind) {
        case ProgressHUD::Status:
            for (int i = 0; i < 12; ++i) {
                QColor col = foreground;
                // Alpha runs from 0.15 to 1.0 by how far a spoke trails the step. At step 0, spoke
                // 11 is full and spoke 0 is faintest; each step moves the brightest spoke 30
                // degrees on.
                col.setAlphaF(0.15 + 0.85 * (((i - m_step + 12) % 12) / 11.0));
                p.save();
                p.translate(c);
                p.rotate(i * 30);
                p.setPen(QPen(col, 3, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(0, -7), QPointF(0, -14));
                p.restore();
            }
            break;
        case ProgressHUD::Success:
            p.drawPolyline(QPolygonF({c + QPointF(-12, 0), c + QPointF(-4, 9), c + QPointF(13, -10)}));
            break;
        case ProgressHUD::Failure:
            p.drawLine(c + QPointF(-11, -11), c + QPointF(11, 11));
            p.drawLine(c + QPointF(11, -11), c + QPointF(-11, 11));
            break;
        case ProgressHUD::Info:
        case ProgressHUD::Dismissed:
            p.drawEllipse(c, 13, 13);
            p.drawLine(c + QPointF(0, -2), c + QPointF(0, 7));
            p.drawPoint(c + QPointF(0, -7));
            break;
        }
        if (!m_text.isEmpty()) {
            p.setPen(foreground);
            p.drawText(m_textRect, Qt::AlignCenter | Qt::TextWordWrap, m_text);
        }
    }

private:
    ProgressHUD::Kind m_kind = ProgressHUD::Status;
    ProgressHUD::Style m_style = ProgressHUD::StyleLight;
    QString m_text;
    QRect m_textRect;
    QTimer *m_spin = nullptr;
    int m_step = 0;
};
} // namespace

namespace {
// The name under which a delayed dismissal of the shared HUD is scheduled.
const QString kDismissal = QStringLiteral("ProgressHUD.dismiss");
} // namespace

ProgressHUD::ProgressHUD()
{
    // Every press of the application, to know the click a result answers.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool ProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // Until the event has been delivered, what shows answers it at once: a second
        // click would show the same again. The reset is queued behind the delivery.
        if (!m_handlingPress) {
            m_handlingPress = true;
            // The queued reset runs after the current event has been delivered. One reset covers a
            // press and any pointer events that come before the queue runs.
            QMetaObject::invokeMethod(this, [this] { m_handlingPress = false; }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool ProgressHUD::answersAClick() const
{
    // Whether a click is still under way (its second click may yet come) is the
    // shield's to judge, on the events' own times: a result handled late, behind a busy
    // main thread, may have that second click waiting.
    return (m_kind == Success || m_kind == Failure || m_kind == Info) && !m_handlingPress;
}

ProgressHUD &ProgressHUD::shared()
{
    // Created on first use and never deleted, so its filter stays installed from the first HUD
    // call on.
    static ProgressHUD *hud = new ProgressHUD();
    return *hud;
}

void ProgressHUD::show(const QString &status) { shared().showKind(Status, status); }
void ProgressHUD::showSuccess(const QString &status) { shared().showKind(Success, status); }
void ProgressHUD::showError(const QString &status) { shared().showKind(Failure, status); }
void ProgressHUD::showInfo(const QString &status) { shared().showKind(Info, status); }

void ProgressHUD::dismiss()
{
    ProgressHUD &hud = shared();
    // Drops the delayed dismissals still pending for the HUD, then hides it now.
    DelayedCall::cancelPreviousPerformRequests(&hud);
    hud.hideNow();
}

void ProgressHUD::dismissWithDelay(double seconds)
{
    ProgressHUD &hud = shared();
    // Seconds become rounded milliseconds, never negative: 1.5 gives 1500 and -2 gives 0.
    DelayedCall::performAfterDelay(&hud, kDismissal, QVariant(), qMax(0, int(seconds * 1000.0 + 0.5)),
                                   [&hud] { hud.hideNow(); });
}

bool ProgressHUD::isVisible() { return shared().m_visible; }
// While the HUD is hidden these read as Dismissed, an empty status and message 0. Messages count
// from 1, so 0 never names a shown one.
ProgressHUD::Kind ProgressHUD::currentKind() { return shared().m_visible ? shared().m_kind : Dismissed; }
QString ProgressHUD::currentStatus() { return shared().m_visible ? shared().m_status : QString(); }
quint64 ProgressHUD::currentMessage() { return shared().m_visible ? shared().m_message : 0; }
int ProgressHUD::scheduledDismissalCount() { return DelayedCall::pendingCount(&shared()); }

void ProgressHUD::setDefaultStyle(Style style)
{
    ProgressHUD &hud = shared();
    hud.m_style = style;
    // A visible panel is redrawn in the new style at once; a hidden one gets it when it is next
    // placed.
    if (hud.m_visible && hud.m_view)
        static_cast<HUDView *>(hud.m_view.data())->setContent(hud.m_kind, hud.m_status, style);
}

ProgressHUD::Style ProgressHUD::defaultStyle() { return shared().m_style; }
void ProgressHUD::setDefaultAnimationType(AnimationType type) { shared().m_animation = type; }
ProgressHUD::AnimationType ProgressHUD::defaultAnimationType() { return shared().m_animation; }

void ProgressHUD::setContainerView(QWidget *container)
{
    ProgressHUD &hud = shared();
    hud.m_container = container;
    if (hud.m_visible)
        hud.placeView();
}

QList<ProgressHUD::Entry> ProgressHUD::log() { return shared().m_log; }
void ProgressHUD::clearLog() { shared().m_log.clear(); }
QWidget *ProgressHUD::view() { return shared().m_visible ? shared().m_view.data() : nullptr; }

QWidget *ProgressHUD::hostWindow() const
{
    if (m_container)
        return m_container;
    // Windows are searched only in a widget application; otherwise there is no host.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    if (QWidget *w = QApplication::activeWindow())
        return w;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (w->isVisible() && w->isWindow() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            return w;
    }
    return nullptr;
}

void ProgressHUD::placeView()
{
    QWidget *host = hostWindow();
    if (!host) {
        // Without a host the panel is hidden, but the HUD still counts as visible, so the state
        // readers and a later dismissal still see it.
        if (m_view)
            m_view->hide();
        return;
    }
    if (!m_view)
        m_view = new HUDView(host);
    else if (m_view->parentWidget() != host)
        m_view->setParent(host);
    auto *view = static_cast<HUDView *>(m_view.data());
    view->setContent(m_kind, m_status, m_style);
    view->show();
    view->raise();
}

void ProgressHUD::showKind(Kind kind, const QString &status)
{
    m_visible = true;
    // Each show gets a new number, even with the same kind and text, so a caller can tell whether
    // its message is still the one showing.
    m_message = ++m_lastMessage;
    m_kind = kind;
    m_status = status;
    m_log.append({kind, status});
    placeView();
    // Only a result shown after its click was delivered holds the rest of that double click; a
    // spinner, or a result shown during the click, lays no shield.
    if (answersAClick()) {
        if (QWidget *host = hostWindow())
            PointerShield::holdOver(host);
    }
    Q_EMIT shown(kind, status);
}

void ProgressHUD::hideNow()
{
    // Hiding twice logs and signals only once.
    if (!m_visible)
        return;
    m_visible = false;
    m_status.clear();
    if (m_view)
        m_view->hide();
    m_log.append({Dismissed, QString()});
    Q_EMIT dismissed();
}
