/*
 * Supplies the paging rules that ScrollView asks for. The page count and current page come from
 * the content width and offset divided by the view width, glideTarget picks where a released drag
 * settles, and motion() gives how long the settle takes. The animation switch is one flag shared
 * by every instance.
 */
#include "platform/ui/PagingScrollView.h"

#include <QWheelEvent>

#include <cmath>

namespace {
bool g_animationsEnabled = true;
}

PagingScrollView::PagingScrollView(QWidget *parent)
    : ScrollView(parent)
{
}

void PagingScrollView::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool PagingScrollView::animationsEnabled()
{
    return g_animationsEnabled;
}

int PagingScrollView::pageCount() const
{
    if (width() <= 0)
        return 0;
    // There is at least one page, even with no content; the tiny subtraction keeps an exact
    // multiple (960 over 320 gives 3) from rounding up to an extra page.
    return qMax(1, int(std::ceil(contentSize().width() / width() - 1e-9)));
}

int PagingScrollView::currentPage() const
{
    if (width() <= 0)
        return 0;
    return qBound(0, int(std::lround(contentOffset().x() / width())), qMax(0, pageCount() - 1));
}

void PagingScrollView::wheelEvent(QWheelEvent *event)
{
    // Skips ScrollView's wheel scrolling; QWidget's handler ignores the event, so it goes on to
    // the parent.
    QWidget::wheelEvent(event);
}

bool PagingScrollView::glidesAfterDrag(const QPointF &velocity) const
{
    return glideTarget(velocity) != contentOffset();
}

QPointF PagingScrollView::glideTarget(const QPointF &velocity) const
{
    const QPointF offset = contentOffset();
    const qreal w = width();
    if (w <= 0)
        return offset;
    // Example at width 320 and offset 400 (position 1.25): a flick right faster than
    // kFlickVelocity picks page 2, a flick left picks 1, and a slow release rounds to 1. The page
    // is then kept within one page of the drag start and inside the content.
    const qreal position = offset.x() / w;
    int page;
    if (velocity.x() > kFlickVelocity)
        page = int(std::floor(position)) + 1;
    else if (velocity.x() < -kFlickVelocity)
        page = int(std::ceil(position)) - 1;
    else
        page = int(std::lround(position));
    // One flick turns one page, however fast.
    const int startPage = int(std::lround(dragStartOffset().x() / w));
    page = qBound(startPage - 1, page, startPage + 1);
    page = qBound(0, page, qMax(0, pageCount() - 1));
    return {qBound<qreal>(0, page * w, maximumContentOffset().x()), offset.y()};
}

ScrollView::Motion PagingScrollView::motion(bool glide) const
{
    Q_UNUSED(glide)
    return {g_animationsEnabled ? kAnimationMilliseconds : 0, QEasingCurve::OutCubic};
}

QSize PagingScrollView::contentViewSize() const
{
    QSize size = ScrollView::contentViewSize();
    size.setHeight(qMax(size.height(), height()));
    return size;
}
