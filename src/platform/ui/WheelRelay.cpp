#include "platform/ui/WheelRelay.h"

#include "platform/ui/ScrollView.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QWheelEvent>
#include <QWidget>

namespace {

// Set while a turn is handed on: the walk up from the list may pass the root of a
// screen shown inside this one, whose relay must not hand it on once more.
bool g_relaying = false;

bool hits(const QWidget *child, const QPoint &point)
{
    if (child->isWindow() || child->isHidden() || child->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    if (!child->rect().contains(point))
        return false;
    const QRegion mask = child->mask();
    return mask.isEmpty() || mask.contains(point);
}

// The topmost scroll view at `point` (in `parent`'s coordinates) that has not seen the
// turn of `receiver`: hit as QWidget::childAt() hits, seen through everything else over
// it, the innermost first where lists lie inside each other.
ScrollView *listBeneath(QWidget *parent, const QPoint &point, const QWidget *receiver)
{
    const QObjectList &children = parent->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (!(*it)->isWidgetType())
            continue;
        auto *child = static_cast<QWidget *>(*it);
        const QPoint inChild = point - child->pos();
        if (child == receiver || !hits(child, inChild))
            continue;
        if (ScrollView *inner = listBeneath(child, inChild, receiver))
            return inner;
        auto *list = qobject_cast<ScrollView *>(child);
        if (list && !list->isAncestorOf(receiver))
            return list;
    }
    return nullptr;
}

// The nearest screen root that holds `widget` (itself included), or null.
const QWidget *screenRootOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->findChild<WheelRelay *>(QString(), Qt::FindDirectChildrenOnly))
            return w;
    }
    return nullptr;
}

} // namespace

WheelRelay::WheelRelay(QWidget *view)
    : QObject(view)
{
}

void WheelRelay::install(QWidget *view)
{
    if (!view || view->findChild<WheelRelay *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    view->installEventFilter(new WheelRelay(view));
}

bool WheelRelay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched == parent() && !g_relaying)
        return relay(static_cast<QWidget *>(watched), static_cast<QWheelEvent *>(event));
    return false;
}

bool WheelRelay::relay(QWidget *root, QWheelEvent *event)
{
    const QPoint point = event->position().toPoint();
    // The widget the turn went to first. One of a screen shown inside this one has been
    // seen to by that screen's root.
    QWidget *receiver = root->childAt(point);
    if (!receiver || screenRootOf(receiver) != root)
        return false;
    // The list may be one of a screen shown inside this one, as under a clear bar.
    ScrollView *list = listBeneath(root, point, receiver);
    if (!list)
        return false;

    const QScopedValueRollback<bool> relaying(g_relaying, true);
    for (QWidget *w = list; w && !w->isAncestorOf(receiver); w = w->parentWidget()) {
        QWheelEvent turn(w->mapFrom(root, event->position()), event->globalPosition(), event->pixelDelta(),
                         event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                         event->inverted(), event->source(), event->pointingDevice());
        turn.setTimestamp(event->timestamp());
        // A wheel event that does not come from the window system stays with the widget
        // it is sent to: the walk up to the parents is this loop's.
        QCoreApplication::sendEvent(w, &turn);
        if (turn.isAccepted()) {
            event->accept();
            return true;
        }
        if (w->testAttribute(Qt::WA_NoMousePropagation))
            break;
    }
    return false;
}
