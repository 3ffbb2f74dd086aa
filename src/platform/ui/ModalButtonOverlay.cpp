/*
 * Base for overlays that ask one question through buttons. present parents the overlay to a host
 * window, follows its resizes, shields the pointer and takes the focus. answerWith hides it, runs
 * the callback, and then finish gives the focus back, may lay a PointerShield and schedules
 * deletion. A file-level registry of QPointers lists overlays presented and not yet answered. Key
 * presses and Tab move a FocusRing child among the buttons in drawn order.
 */
#include "platform/ui/ModalButtonOverlay.h"

#include "platform/ui/Button.h"
#include "platform/ui/OverlayFocus.h"
#include "platform/ui/PointerShield.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Drawn over the focused button; the button keeps every click.
class FocusRing : public QWidget
{
public:
    // Ignores the mouse and never takes focus, and stays hidden until updateFocusRing places and
    // shows it.
    explicit FocusRing(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x00, 0x7a, 0xff), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 3 px so the 2-px pen stays inside the button's rect.
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 6, 6);
    }
};

// Holds QPointers, so an overlay deleted without leaving the list reads as null, and shownOverlays
// skips it.
QList<QPointer<ModalButtonOverlay>> &registry()
{
    static QList<QPointer<ModalButtonOverlay>> overlays;
    return overlays;
}

// Null without a QApplication, which leaves present's overlay without a parent and undrawn.
// Otherwise the active window is used, or failing that the first visible top-level window that is
// not a tooltip or popup.
QWidget *defaultWindow()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    if (QWidget *w = QApplication::activeWindow())
        return w;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            return w;
    }
    return nullptr;
}
} // namespace

ModalButtonOverlay::ModalButtonOverlay(Callback callback)
    : QWidget(nullptr)
    , m_callback(std::move(callback))
    , m_focus(new OverlayFocus(this))
{
    setFocusPolicy(Qt::StrongFocus);
}

ModalButtonOverlay::~ModalButtonOverlay()
{
    registry().removeAll(QPointer<ModalButtonOverlay>(this));
    // Also sweeps out entries that have already become null.
    registry().removeAll(QPointer<ModalButtonOverlay>());
}

QString ModalButtonOverlay::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < m_buttonTitles.size() ? m_buttonTitles.at(index) : QString();
}

void ModalButtonOverlay::addButton(Button *button, int index)
{
    // The index is captured by value, so each button answers with the index it was registered for.
    // This path goes through tapButton, which lays no shield.
    connect(button, &Button::touchUpInside, this, [this, index] { tapButton(index); });
    // touchUpInside also comes from code (sendTouchUpInside); a click of the pointer
    // sends clicked() too, which the button turns into touchUpInside before this runs,
    // so the answer (and whatever it showed) is there to lie over.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_answered && parentWidget())
            PointerShield::holdOver(parentWidget());
    });
    m_buttons.append(button);
}

void ModalButtonOverlay::present(QWidget *view)
{
    // A second present does nothing. m_shown and the registry entry are set before the host
    // lookup, so an overlay with no host still counts as shown.
    if (m_shown)
        return;
    m_shown = true;
    registry().append(this);
    QWidget *host = view ? view->window() : defaultWindow();
    if (!host)
        return;
    setParent(host);
    host->installEventFilter(this);
    // Covers the whole host; eventFilter keeps this true when the host is resized.
    setGeometry(host->rect());
    layoutContents();
    QWidget::show();
    raise();
    // Opened by a click, it takes the rest of that double click rather than answering it.
    PointerShield::holdWhileShown(this);
    m_focus->take();
    // With the default preferred index of -1, setFocusedButtonIndex leaves no ring.
    setFocusedButtonIndex(preferredButtonIndex());
}

bool ModalButtonOverlay::tapButton(int index)
{
    return answerWith(index, false);
}

bool ModalButtonOverlay::tapButtonWithPointer(int index)
{
    return answerWith(index, true);
}

bool ModalButtonOverlay::answerWith(int index, bool byPointer)
{
    // m_answered makes answering happen once, so a later tap returns false.
    if (m_answered || index < 0 || index >= m_buttonTitles.size())
        return false;
    // Hidden first: the callback may show the next alert or HUD on the same window.
    answer();
    // Copied before the call, so a setCallback made from inside the callback cannot destroy the
    // function that is running.
    const Callback callback = m_callback;
    if (callback)
        callback(index);
    finish(byPointer);
    return true;
}

void ModalButtonOverlay::dismissWithoutCallback()
{
    if (m_answered)
        return;
    answer();
    finish(false);
}

// An overlay never given a host has no parent, so it skips the filter, focus and shield steps and
// is only deleted.
void ModalButtonOverlay::finish(bool byPointer)
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    if (parentWidget())
        m_focus->giveBack();
    // Laid after the answer, so that it lies over a next question the answer showed too.
    if (byPointer && parentWidget())
        PointerShield::holdOver(parentWidget());
    deleteLater();
}

QList<int> ModalButtonOverlay::drawnOrder() const
{
    QList<int> order;
    for (int i = 0; i < m_buttons.size(); ++i)
        order.append(i);
    // Ties at the same position keep their index order. For example, buttons 0 at (0,100), 1 at
    // (120,100) and 2 at (0,50) give the order 2, 0, 1.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const QPoint pa = m_buttons.at(a)->mapTo(this, QPoint(0, 0));
        const QPoint pb = m_buttons.at(b)->mapTo(this, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return order;
}

void ModalButtonOverlay::moveFocus(int step, bool wrap)
{
    const QList<int> order = drawnOrder();
    const int count = int(order.size());
    if (count == 0)
        return;
    // If the ring is on no button, a forward step picks the first drawn button and a backward step
    // the last. For example, with 3 buttons, at 0 and a step of -1, wrapping gives ((-1 % 3) + 3)
    // % 3 = 2, while bounding stays at 0.
    const int at = int(order.indexOf(m_focusIndex));
    int next;
    if (at < 0)
        next = step > 0 ? 0 : count - 1;
    else if (wrap)
        next = ((at + step) % count + count) % count;
    else
        next = qBound(0, at + step, count - 1);
    setFocusedButtonIndex(order.at(next));
}

void ModalButtonOverlay::setFocusedButtonIndex(int index)
{
    // An index out of range becomes -1, which hides the ring.
    m_focusIndex = index >= 0 && index < m_buttons.size() ? index : -1;
    updateFocusRing();
}

void ModalButtonOverlay::updateFocusRing()
{
    // QList::value returns nullptr for -1 or any index out of range.
    Button *button = m_buttons.value(m_focusIndex);
    if (!button) {
        if (m_focusRing)
            m_focusRing->hide();
        return;
    }
    // Created on first use and moved onto the focused button, so it shares the button's
    // coordinates and raise puts it on top of the button's face.
    if (!m_focusRing)
        m_focusRing = new FocusRing(button);
    else if (m_focusRing->parentWidget() != button)
        m_focusRing->setParent(button);
    m_focusRing->setGeometry(button->rect());
    m_focusRing->show();
    m_focusRing->raise();
    m_focusRing->update();
}

void ModalButtonOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void ModalButtonOverlay::keyPressEvent(QKeyEvent *event)
{
    // Every key stays here.
    event->accept();
    // Keys held with Ctrl, Alt or Meta are accepted but have no effect, so shortcuts do not act
    // under the overlay.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape does nothing when there is no cancel button.
        if (m_cancelIndex >= 0)
            tapButton(m_cancelIndex);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_focusIndex >= 0)
            tapButton(m_focusIndex);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveFocus(-1, false);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveFocus(1, false);
        break;
    default:
        break;
    }
}

bool ModalButtonOverlay::focusNextPrevChild(bool next)
{
    // Tab stays inside: the widgets under the overlay are not to be reached.
    if (!m_answered)
        moveFocus(next ? 1 : -1, true);
    // Always true, so Qt never moves the focus out of the overlay. Once answered, Tab does
    // nothing.
    return true;
}

void ModalButtonOverlay::answer()
{
    m_answered = true;
    // Leaves the registry at once, so shownOverlays no longer lists it while the callback runs.
    registry().removeAll(QPointer<ModalButtonOverlay>(this));
    hide();
}

QList<ModalButtonOverlay *> ModalButtonOverlay::shownOverlays()
{
    QList<ModalButtonOverlay *> out;
    for (const auto &o : std::as_const(registry()))
        if (o)
            out.append(o.data());
    return out;
}

bool ModalButtonOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the host are handled, and every event is still passed on.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutContents();
    }
    return QWidget::eventFilter(watched, event);
}
