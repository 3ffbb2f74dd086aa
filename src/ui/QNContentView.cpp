#include "ui/QNContentView.h"

#include "platform/foundation/MemoryWarningNotification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/ViewController.h"
#include "ui/QNScrollPageViewChildVcDelegate.h"
#include "ui/QNScrollPageViewDelegate.h"
#include "ui/QNScrollSegmentView.h"
#include "ui/QNSegmentStyle.h"
#include "ui/ViewControllerScrollPageHelpers.h"

#include <QApplication>
#include <QResizeEvent>

#include <cmath>

namespace {

// Edges rounded to whole pixels, so neighbours that meet at a fractional edge neither overlap nor gap.
QRect roundedFrame(const QRectF &frame)
{
    return QRect(QPoint(qRound(frame.left()), qRound(frame.top())),
                 QPoint(qRound(frame.right()) - 1, qRound(frame.bottom()) - 1));
}

// The paged area acts as the container of the hosting screen's pages; the platform lets
// only containers make children, so it goes through a container's access.
struct ContainmentAccess : ViewController {
    static void addChild(ViewController *parent, ViewController *child)
    {
        (parent->*(&ContainmentAccess::addChildViewController))(child);
    }
};

} // namespace

QNContentView::QNContentView(const QRectF &frame, QNScrollSegmentView *segmentView,
                             ViewController *parentViewController, QNScrollPageViewDelegate *delegate,
                             QWidget *parent)
    : QWidget(parent)
    , m_segmentView(segmentView)
    , m_parentViewController(parentViewController)
    , m_delegate(delegate)
{
    setGeometry(roundedFrame(frame));
    setAttribute(Qt::WA_StyledBackground, true);
    collectionView();
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kApplicationDidReceiveMemoryWarningNotification),
                                                    this, [this](const Notification &) {
                                                        receiveMemoryWarningHandler();
                                                    });
    // Pages are asked for once the hosting screen has finished building the widget.
    setNeedsLayout();
}

QNContentView::~QNContentView()
{
    m_parentViewController = nullptr;
    NotificationCenter::defaultCenter().removeObserver(this);
}

PagingScrollView *QNContentView::collectionView()
{
    if (m_collectionView)
        return m_collectionView;
    auto *view = new PagingScrollView(this);
    view->setGeometry(rect());
    view->setBounces(false);
    view->setStyleSheet(QStringLiteral("PagingScrollView { background-color: white; }"));
    if (m_segmentView && m_segmentView->segmentStyle())
        view->setScrollEnabled(m_segmentView->segmentStyle()->isScrollContentView());
    connect(view, &PagingScrollView::didScroll, this, &QNContentView::scrollViewDidScroll);
    connect(view, &PagingScrollView::willBeginDragging, this, &QNContentView::scrollViewWillBeginDragging);
    connect(view, &PagingScrollView::didEndDragging, this, &QNContentView::scrollViewDidEndDragging);
    connect(view, &PagingScrollView::didEndDecelerating, this, &QNContentView::scrollViewDidEndDecelerating);
    view->show();
    m_collectionView = view;
    m_visibleCells.clear();
    m_reusableCells.clear();
    m_lastWidth = width();
    setNeedsLayout();
    return view;
}

QList<int> QNContentView::cachedIndexes() const
{
    QList<int> indexes;
    for (auto it = m_childVcsDic.cbegin(); it != m_childVcsDic.cend(); ++it) {
        if (it.value())
            indexes << it.key();
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void QNContentView::setContentOffSet(const QPointF &offset, bool animated)
{
    m_forbidTouchToAdjustPosition = true;
    collectionView()->setContentOffset(offset, animated);
}

void QNContentView::reload()
{
    m_childVcsDic.clear();
    m_needsCount = true;
    // Every shown page is set up afresh, as after a collection view's reload. The cells
    // stay on screen until the next layout pass has filled the pages again (no blank
    // frame in between); those it does not take are then put away.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end(); ++it) {
        if (it.value())
            m_reusableCells << it.value();
    }
    m_visibleCells.clear();
    setNeedsLayout();
}

void QNContentView::contentViewDidMoveFromIndex(int fromIndex, int toIndex, double progress)
{
    if (m_segmentView)
        m_segmentView->adjustUIWithProgress(progress, fromIndex, toIndex);
}

void QNContentView::adjustSegmentTitleOffsetToCurrentIndex(int index)
{
    if (m_segmentView)
        m_segmentView->adjustTitleOffSetToCurrentIndex(index);
}

void QNContentView::setNeedsLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, &QNContentView::layoutIfNeeded, Qt::QueuedConnection);
}

void QNContentView::layoutIfNeeded()
{
    if (!m_layoutPending)
        return;
    m_layoutPending = false;
    layoutPages();
}

void QNContentView::layoutPages()
{
    PagingScrollView *pages = collectionView();
    const int w = pages->width();
    const int h = pages->height();
    if (w <= 0 || h <= 0)
        return;
    if (m_needsCount) {
        m_needsCount = false;
        // A delegate that is gone leaves the count it gave last.
        if (QNScrollPageViewDelegate *delegate = m_delegate.get())
            m_itemsCount = qMax(0, delegate->numberOfChildViewControllers());
    }
    QPointer<QNContentView> self(this);
    pages->setContentSize(QSizeF(qreal(m_itemsCount) * w, h));
    const double offset = pages->contentOffset().x();
    const int first = qMax(0, int(std::floor(offset / w)));
    const int last = qMin(m_itemsCount - 1, int(std::ceil((offset + w) / w)) - 1);
    QList<int> wanted;
    for (int k = first; k <= last; ++k) {
        if (k * double(w) < offset + w && (k + 1) * double(w) > offset)
            wanted << k;
    }
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        if (!wanted.contains(it.key())) {
            if (it.value()) {
                keepFocusFrom(it.value());
                it.value()->hide();
                m_reusableCells << it.value();
            }
            it = m_visibleCells.erase(it);
        } else {
            ++it;
        }
    }
    for (int k : std::as_const(wanted)) {
        if (QWidget *cell = m_visibleCells.value(k)) {
            cell->setGeometry(k * w, 0, w, h);
            for (QWidget *child : cell->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                child->setGeometry(cell->rect());
            continue;
        }
        QWidget *cell = nullptr;
        while (!cell && !m_reusableCells.isEmpty())
            cell = m_reusableCells.takeFirst();
        if (!cell) {
            cell = new QWidget(pages->contentView());
            cell->setObjectName(QStringLiteral("cellID"));
        }
        cell->setGeometry(k * w, 0, w, h);
        cell->show();
        m_visibleCells.insert(k, cell);
        setUpPage(k, cell);
        if (!self || !m_collectionView)
            return;
    }
    // A cell left over from before a reload would go on showing its old page, over or
    // beside the right one.
    for (const QPointer<QWidget> &cell : std::as_const(m_reusableCells)) {
        if (cell && !cell->isHidden()) {
            keepFocusFrom(cell);
            cell->hide();
        }
    }
}

void QNContentView::keepFocusFrom(QWidget *leaving)
{
    // The page the pointer pressed on holds the keyboard focus. Hidden with it, it would
    // hand the focus along the tab chain to the next page shown, as a Tab key does, and
    // a web page takes a Tab focus as "focus the first link": it scrolls to that link
    // and rings it. The paged area keeps the focus instead, and no page moves.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == leaving || leaving->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
}

void QNContentView::setUpPage(int index, QWidget *cell)
{
    for (QWidget *child : cell->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        keepFocusFrom(child);
        child->hide();
        child->setParent(nullptr);
    }
    ViewController *cached = m_childVcsDic.value(index);
    m_currentChildVc = cached;
    QPointer<QNContentView> self(this);
    QPointer<QWidget> cellGuard(cell);
    if (QNScrollPageViewDelegate *delegate = m_delegate.get()) {
        if (cached) {
            // The kept controller stays, whatever the delegate answers.
            delegate->childViewController(cached, index);
        } else {
            ViewController *made = delegate->childViewController(nullptr, index);
            if (!self)
                return;
            m_currentChildVc = made;
            if (made)
                m_childVcsDic.insert(index, made);
        }
    }
    if (!self || !cellGuard)
        return;
    if (m_currentChildVc)
        addChildVcToParentVcCell(m_currentChildVc, cell);
    viewWillAppearIsFirstTime(!cached, index);
}

void QNContentView::addChildVcToParentVcCell(ViewController *controller, QWidget *cell)
{
    ViewController *host = m_parentViewController;
    if (host && qn::scrollPageParentViewController(controller) != host) {
        qn::setScrollPageParentViewController(controller, host);
        ContainmentAccess::addChild(host, controller);
    } else if (!host && !controller->parent()) {
        controller->setParent(this);
    }
    QWidget *view = controller->view();
    view->setParent(cell);
    view->setGeometry(cell->rect());
    view->show();
}

void QNContentView::viewWillAppearIsFirstTime(bool firstTime, int index)
{
    auto *child = dynamic_cast<QNScrollPageViewChildVcDelegate *>(m_currentChildVc.data());
    if (!child)
        return;
    const QStringList titles = m_segmentView ? m_segmentView->titles() : QStringList();
    child->setUpWhenViewWillAppearForTitle(titles.value(index), index, firstTime);
}

ViewController *QNContentView::askDelegateForSettledPage(int index)
{
    m_currentChildVc = m_childVcsDic.value(index);
    if (QNScrollPageViewDelegate *delegate = m_delegate.get()) {
        QPointer<QNContentView> self(this);
        ViewController *answer = delegate->childViewController(m_currentChildVc, index);
        if (self)
            m_currentChildVc = answer;
    }
    return m_currentChildVc;
}

void QNContentView::scrollViewDidScroll()
{
    setNeedsLayout();
    if (m_forbidTouchToAdjustPosition)
        return;
    PagingScrollView *pages = collectionView();
    const double w = pages->width();
    if (w <= 0)
        return;
    const double offset = pages->contentOffset().x();
    const double ratio = offset / w;
    const int whole = int(std::floor(ratio));
    const double fraction = ratio - whole;
    const double moved = offset - m_oldOffSetX;
    double progress;
    if (moved < 0) {
        m_currentIndex = whole;
        m_oldIndex = whole + 1;
        progress = 1.0 - fraction;
    } else {
        m_oldIndex = whole;
        m_currentIndex = whole + 1;
        if (m_currentIndex >= m_itemsCount)
            m_currentIndex = m_oldIndex - 1;
        if (moved == w) {
            m_currentIndex = m_oldIndex;
            progress = 1.0;
        } else {
            progress = fraction;
        }
    }
    contentViewDidMoveFromIndex(m_oldIndex, m_currentIndex, progress);
}

void QNContentView::scrollViewWillBeginDragging()
{
    m_oldOffSetX = collectionView()->contentOffset().x();
    m_forbidTouchToAdjustPosition = false;
}

void QNContentView::scrollViewDidEndDragging(bool willDecelerate)
{
    PagingScrollView *pages = collectionView();
    const double w = pages->width();
    if (w <= 0)
        return;
    const double offset = pages->contentOffset().x();
    const double end = pages->contentSize().width() - pages->width();
    if ((offset == 0 || offset == end) && offset == m_oldOffSetX) {
        // A pull against the first or last page moved nothing: show that page fully again.
        const int index = int(offset / w);
        contentViewDidMoveFromIndex(index, index, 1.0);
        askDelegateForSettledPage(index);
        // Scroll tracking may have aimed at a neighbour; the page shown is the selected one.
        m_currentIndex = index;
        return;
    }
    // Released right on a page: no deceleration follows, so this is where the pages rest.
    if (!willDecelerate)
        settle();
}

void QNContentView::scrollViewDidEndDecelerating()
{
    settle();
}

void QNContentView::settle()
{
    PagingScrollView *pages = collectionView();
    const double w = pages->width();
    if (w <= 0)
        return;
    const double offset = pages->contentOffset().x();
    const int index = int(offset / w);
    contentViewDidMoveFromIndex(index, index, 1.0);
    adjustSegmentTitleOffsetToCurrentIndex(index);
    if (offset != m_oldOffSetX) {
        m_currentIndex = index;
        if (QNScrollPageViewDelegate *delegate = m_delegate.get())
            delegate->didScrollToViewControllerAtIndex(index);
        return;
    }
    // Back where the drag began: no new page to report. Scroll tracking left its target (the
    // neighbour) in currentIndex; the screens read the selected index to report the page shown.
    m_currentIndex = index;
    askDelegateForSettledPage(index);
}

void QNContentView::receiveMemoryWarningHandler()
{
    for (auto it = m_childVcsDic.begin(); it != m_childVcsDic.end();) {
        if (it.value() != m_currentChildVc)
            it = m_childVcsDic.erase(it);
        else
            ++it;
    }
}

void QNContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PagingScrollView *pages = collectionView();
    const int oldWidth = m_lastWidth;
    m_lastWidth = width();
    pages->setGeometry(rect());
    if (oldWidth > 0 && oldWidth != width()) {
        // Keep the page shown when the width changes; the move is not the user's.
        const int page = int(std::lround(pages->contentOffset().x() / oldWidth));
        m_forbidTouchToAdjustPosition = true;
        pages->setContentOffset(QPointF(page * width(), 0));
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void QNContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setNeedsLayout();
}
