#include "ui/ButtonHelpers.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>
#include <optional>

namespace {
constexpr char kAttributesName[] = "qn_attributes";
constexpr char kEnlargeName[] = "qn_enlargeEdge";
// The holders carry no meta-object of their own, so they are found by name, never by type.
constexpr char kFilterName[] = "qn_enlargedAreaFilter";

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
