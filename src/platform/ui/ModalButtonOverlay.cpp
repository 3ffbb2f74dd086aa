#include "platform/ui/ModalButtonOverlay.h"

#include "platform/ui/Button.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {
QList<QPointer<ModalButtonOverlay>> &registry()
{
    static QList<QPointer<ModalButtonOverlay>> overlays;
    return overlays;
}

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
{
    setFocusPolicy(Qt::StrongFocus);
}

ModalButtonOverlay::~ModalButtonOverlay()
{
    registry().removeAll(QPointer<ModalButtonOverlay>(this));
    registry().removeAll(QPointer<ModalButtonOverlay>());
}

QString ModalButtonOverlay::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < m_buttonTitles.size() ? m_buttonTitles.at(index) : QString();
}

void ModalButtonOverlay::addButton(Button *button, int index)
{
    connect(button, &Button::touchUpInside, this, [this, index] { tapButton(index); });
    m_buttons.append(button);
}

void ModalButtonOverlay::present(QWidget *view)
{
    if (m_shown)
        return;
    m_shown = true;
    registry().append(this);
    QWidget *host = view ? view->window() : defaultWindow();
    if (!host)
        return;
    setParent(host);
    host->installEventFilter(this);
    setGeometry(host->rect());
    layoutContents();
    QWidget::show();
    raise();
    QWidget *focus = host->focusWidget();
    m_previousFocus = focus && focus != this && !isAncestorOf(focus) ? focus : nullptr;
    // Shown from the answer of another: the focus goes back where that one found it.
    if (auto *other = qobject_cast<ModalButtonOverlay *>(m_previousFocus.data()))
        m_previousFocus = other->m_previousFocus;
    setFocus(Qt::OtherFocusReason);
}

bool ModalButtonOverlay::tapButton(int index)
{
    if (m_answered || index < 0 || index >= m_buttonTitles.size())
        return false;
    // Hidden first: the callback may show the next alert or HUD on the same window.
    answer();
    const Callback callback = m_callback;
    if (callback)
        callback(index);
    finish();
    return true;
}

void ModalButtonOverlay::dismissWithoutCallback()
{
    if (m_answered)
        return;
    answer();
    finish();
}

void ModalButtonOverlay::finish()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // Unless the answer put it somewhere else (the next alert, a text field).
    QWidget *focus = parentWidget() ? parentWidget()->focusWidget() : nullptr;
    if (m_previousFocus && (!focus || focus == this) && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

void ModalButtonOverlay::keyPressEvent(QKeyEvent *event)
{
    // Every key stays here; only these two answer.
    event->accept();
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_cancelIndex >= 0)
            tapButton(m_cancelIndex);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const int preferred = preferredButtonIndex(); preferred >= 0)
            tapButton(preferred);
        break;
    default:
        break;
    }
}

bool ModalButtonOverlay::focusNextPrevChild(bool next)
{
    Q_UNUSED(next)
    return true;
}

void ModalButtonOverlay::answer()
{
    m_answered = true;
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
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutContents();
    }
    return QWidget::eventFilter(watched, event);
}
