#include "ui/ButtonHelpers.h"

#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>
#include <optional>

namespace {
constexpr char kAttributesName[] = "qn_attributes";
constexpr char kEnlargeName[] = "qn_enlargeEdge";
// The holders carry no meta-object of their own, so they are found by name, never by type.
constexpr char kFilterName[] = "qn_enlargedAreaFilter";
constexpr char kCountDownName[] = "qn_countDown";

class AttributesHolder : public QObject
{
public:
    using QObject::QObject;
    QVariantMap attributes;
};

struct EnlargeHolder : public QObject
{
    using QObject::QObject;
    std::optional<float> top, right, bottom, left;
    bool complete() const { return top && right && bottom && left; }
};

EnlargeHolder *enlargeOf(const QAbstractButton *button)
{
    return button ? button->findChild<EnlargeHolder *>(QLatin1String(kEnlargeName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// Sits on a button's parent and hands presses that land in a grown area to the button.
class EnlargedAreaFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *container = qobject_cast<QWidget *>(watched);
        if (!container)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            const auto buttons = container->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
            // Topmost first, as the pointer would meet them.
            for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
                QAbstractButton *b = *it;
                if (!b->isVisible() || !b->isEnabled() || !enlargeOf(b))
                    continue;
                if (qn::hitTest(b, b->mapFrom(container, mouse->position())) == b) {
                    m_pressed = b;
                    b->setDown(true);
                    return true;
                }
            }
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            QPointer<QAbstractButton> b = m_pressed;
            m_pressed = nullptr;
            b->setDown(false);
            if (qn::hitTest(b, b->mapFrom(container, mouse->position())) == b)
                b->click();
            return true;
        }
        return false;
    }

private:
    QPointer<QAbstractButton> m_pressed;
};

void watchContainer(QAbstractButton *button)
{
    QWidget *container = button->parentWidget();
    if (!container || container->findChild<QObject *>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new EnlargedAreaFilter(container);
    filter->setObjectName(QLatin1String(kFilterName));
    container->installEventFilter(filter);
}

EnlargeHolder *ensureEnlarge(QAbstractButton *button)
{
    EnlargeHolder *holder = enlargeOf(button);
    if (!holder) {
        holder = new EnlargeHolder(button);
        holder->setObjectName(QLatin1String(kEnlargeName));
    }
    watchContainer(button);
    return holder;
}
} // namespace

namespace qn {

QVariantMap &attributes(QAbstractButton *button)
{
    static QVariantMap scratch; // a null button gets a throwaway map rather than a crash
    if (!button) {
        scratch.clear();
        return scratch;
    }
    auto *holder = button->findChild<AttributesHolder *>(QLatin1String(kAttributesName), Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new AttributesHolder(button);
        holder->setObjectName(QLatin1String(kAttributesName));
    }
    return holder->attributes;
}

void setEnlargeEdge(QAbstractButton *button, float top, float right, float bottom, float left)
{
    if (!button)
        return;
    EnlargeHolder *holder = ensureEnlarge(button);
    holder->top = top;
    holder->right = right;
    holder->bottom = bottom;
    holder->left = left;
}

void setEnlargeEdgeMargin(QAbstractButton *button, Qt::Edge edge, float margin)
{
    if (!button)
        return;
    EnlargeHolder *holder = ensureEnlarge(button);
    switch (edge) {
    case Qt::TopEdge: holder->top = margin; break;
    case Qt::RightEdge: holder->right = margin; break;
    case Qt::BottomEdge: holder->bottom = margin; break;
    case Qt::LeftEdge: holder->left = margin; break;
    }
}

QRectF enlargedRect(const QAbstractButton *button)
{
    if (!button)
        return {};
    const QRectF bounds = button->rect();
    const EnlargeHolder *holder = enlargeOf(button);
    if (!holder || !holder->complete())
        return bounds;
    return QRectF(bounds.x() - *holder->left, bounds.y() - *holder->top,
                  bounds.width() + *holder->left + *holder->right, bounds.height() + *holder->top + *holder->bottom);
}

QWidget *hitTest(QAbstractButton *button, const QPointF &point)
{
    if (!button)
        return nullptr;
    const QRectF area = enlargedRect(button);
    if (area == QRectF(button->rect())) {
        if (!button->rect().contains(point.toPoint()))
            return nullptr;
        QWidget *child = button->childAt(point.toPoint());
        return child ? child : button;
    }
    return area.contains(point) ? button : nullptr;
}

} // namespace qn

namespace {
// To what Shift+Tab reaches from `widget`.
void giveFocusBack(QWidget *widget)
{
    for (QWidget *w = widget->previousInFocusChain(); w && w != widget; w = w->previousInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled()
            && w->window() == widget->window()) {
            w->setFocus(Qt::BacktabFocusReason);
            return;
        }
    }
}

// One running countdown, a child of its button so that it ends with it.
class CountDown : public QObject
{
public:
    CountDown(Button *button, int timeLine, const QString &title, const QString &countDownTitle,
              const QColor &mainColor, const QColor &countDownColor)
        : QObject(button)
        , m_button(button)
        , m_remaining(timeLine)
        , m_title(title)
        , m_countDownTitle(countDownTitle)
        , m_mainColor(mainColor)
        , m_countDownColor(countDownColor)
    {
        setObjectName(QLatin1String(kCountDownName));
    }

    void start()
    {
        if (tick())
            m_timer = new RepeatingTimer(std::chrono::seconds(1), [this] { tick(); }, this);
    }

    void finish()
    {
        m_remaining = 0;
        tick();
    }

private:
    // False once the countdown has ended.
    bool tick()
    {
        if (m_remaining <= 0) {
            if (m_timer)
                m_timer->invalidate();
            if (m_button) {
                m_button->setBackgroundColor(m_mainColor);
                m_button->setTitleColor(Qt::white);
                m_button->setTitle(m_title);
                m_button->setUserInteractionEnabled(true);
                m_button->setEnabled(true);
            }
            // Named away at once, so that the button no longer counts as counting.
            setObjectName(QString());
            deleteLater();
            return false;
        }
        if (m_button) {
            m_button->setTitleColor(m_countDownColor);
            m_button->setTitle(QStringLiteral("%1").arg(m_remaining, 2, 10, QLatin1Char('0')) + m_countDownTitle);
            m_button->setUserInteractionEnabled(false);
            // Asked for from the keyboard, the code is typed next, into the field Tab
            // came from; disabled, the button would hand its focus on to the field after.
            if (m_button->hasFocus())
                giveFocusBack(m_button);
            // Disabled as well: the clicks that come meanwhile (the second of a double
            // click) are the button's, and do not reach the form beneath, which would
            // take the focus out of the field the code is typed into.
            m_button->setEnabled(false);
        }
        --m_remaining;
        return true;
    }

    QPointer<Button> m_button;
    int m_remaining;
    QString m_title;
    QString m_countDownTitle;
    QColor m_mainColor;
    QColor m_countDownColor;
    RepeatingTimer *m_timer = nullptr;
};

CountDown *countDownOf(const Button *button)
{
    return button ? button->findChild<CountDown *>(QLatin1String(kCountDownName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}
} // namespace

void qn::startWithTime(Button *button, int timeLine, const QString &title, const QString &countDownTitle,
                       const QColor &mainColor, const QColor &countDownColor)
{
    if (!button)
        return;
    // Two countdowns on one button would write their seconds over each other.
    delete countDownOf(button);
    auto *countDown = new CountDown(button, timeLine, title, countDownTitle, mainColor, countDownColor);
    countDown->start();
}

void qn::stopCountDown(Button *button)
{
    if (CountDown *countDown = countDownOf(button))
        countDown->finish();
}

bool qn::isCountingDown(const Button *button)
{
    return countDownOf(button) != nullptr;
}
