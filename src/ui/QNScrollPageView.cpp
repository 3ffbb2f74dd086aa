/*
 * Builds the segmented paging widget: a title bar of the style's height across the top and the
 * paged content area filling the rest, both made lazily and remade on demand. A title selection,
 * tapped or set from code, arrives through the bar's callback, jumps the pages without animation
 * and tells the delegate. Reloading hands the new titles to the bar first, then makes the pages
 * forget their controllers.
 */
#include "ui/QNScrollPageView.h"

#include "platform/ui/ViewController.h"
#include "ui/QNCustomLabel.h"
#include "ui/QNScrollPageViewDelegate.h"
#include "ui/QNSegmentStyle.h"

namespace {
// Edges rounded to whole pixels, so neighbours that meet at a fractional edge neither overlap nor gap.
QRect roundedFrame(const QRectF &frame)
{
    // The right edge given to QRect is inclusive, hence the minus one: x 33.3 with width 33.3
    // covers pixels 33 to 66, so a neighbour starting at 66.6 begins at pixel 67.
    return QRect(QPoint(qRound(frame.left()), qRound(frame.top())),
                 QPoint(qRound(frame.right()) - 1, qRound(frame.bottom()) - 1));
}
} // namespace

QNScrollPageView::QNScrollPageView(const QRectF &frame, std::shared_ptr<QNSegmentStyle> segmentStyle,
                                   const QStringList &titles, ViewController *parentViewController,
                                   QNScrollPageViewDelegate *delegate, QWidget *parent)
    : QWidget(parent)
    , m_segmentStyle(segmentStyle ? std::move(segmentStyle) : std::make_shared<QNSegmentStyle>())
    , m_delegate(delegate)
    , m_parentViewController(parentViewController)
    , m_titlesArray(titles)
{
    setGeometry(roundedFrame(frame));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QNScrollPageView { background-color: white; }"));
    segmentView();
    contentView();
}

QNScrollSegmentView *QNScrollPageView::segmentView()
{
    if (m_segmentView)
        return m_segmentView;
    // The bar may call back after this widget is gone; the guard makes such a call do nothing.
    QPointer<QNScrollPageView> self(this);
    auto *bar = new QNScrollSegmentView(QRectF(0, 0, width(), m_segmentStyle->segmentHeight()), m_segmentStyle,
                                        m_titlesArray, [self](QNCustomLabel *, int index) {
                                            if (self)
                                                self->titleSelected(index);
                                        },
                                        this);
    bar->setStyleSheet(QStringLiteral("QNScrollSegmentView { background-color: white; }"));
    // A block stored earlier is handed on, so a remade bar keeps the extra button's action.
    if (m_extraButtonOnClickBlock)
        bar->setExtraButtonOnClickBlock(m_extraButtonOnClickBlock);
    bar->show();
    m_segmentView = bar;
    return bar;
}

QNContentView *QNScrollPageView::contentView()
{
    if (m_contentView)
        return m_contentView;
    const double top = m_segmentStyle->segmentHeight();
    // The content area needs the bar, so asking for it here builds the bar first if it is missing.
    auto *area = new QNContentView(QRectF(0, top, width(), height() - top), segmentView(), m_parentViewController,
                                   m_delegate.get(), this);
    area->setStyleSheet(QStringLiteral("QNContentView { background-color: white; }"));
    area->show();
    m_contentView = area;
    return area;
}

void QNScrollPageView::titleSelected(int index)
{
    QNContentView *area = contentView();
    // The jump is not animated, and its scroll events leave the title bar (already moving) alone.
    area->setContentOffSet(QPointF(index * area->width(), 0), false);
    area->setCurrentIndex(index);
    if (QNScrollPageViewDelegate *delegate = m_delegate.get())
        delegate->didScrollToViewControllerAtIndex(index);
}

void QNScrollPageView::setSelectedIndex(int index, bool animated)
{
    segmentView()->setSelectedIndex(index, animated);
}

int QNScrollPageView::selectedIndex() const
{
    // Before the content area exists the first page is reported.
    return m_contentView ? m_contentView->currentIndex() : 0;
}

void QNScrollPageView::reloadWithNewTitles(const QStringList &titles, int selectedIndex, bool animated)
{
    m_titlesArray = titles;
    // The bar's selection callback, if it fires here, moves the pages before they reload on the
    // next line.
    segmentView()->reloadTitles(titles, selectedIndex, animated);
    contentView()->reload();
}

void QNScrollPageView::setExtraButtonOnClickBlock(QNScrollSegmentView::ExtraButtonOnClick block)
{
    // Stored as well as passed on, so a bar made again later gets the same block.
    m_extraButtonOnClickBlock = std::move(block);
    segmentView()->setExtraButtonOnClickBlock(m_extraButtonOnClickBlock);
}
