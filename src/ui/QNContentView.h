#pragma once

#include "platform/foundation/WeakDelegate.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

class PagingScrollView;
class QNScrollPageViewDelegate;
class QNScrollSegmentView;
class ViewController;

// The paged area of the paging widget: one page per title side by side in a paged
// scroller, each showing the view of a controller that the delegate supplies when the
// page first comes into view and that is kept for the page from then on. While the
// user swipes, the title bar follows frame by frame; when the pages come to rest the
// delegate hears the page settled on.
//
// Pages come into view (and the delegate is asked for them) on the next layout pass,
// after the scroll event that brought them, as a collection view lays out its cells.
class QNContentView : public QWidget
{
    Q_OBJECT
public:
    QNContentView(const QRectF &frame, QNScrollSegmentView *segmentView, ViewController *parentViewController,
                  QNScrollPageViewDelegate *delegate, QWidget *parent = nullptr);
    ~QNContentView() override;

    // Moves the pages without letting the move drive the title bar (until the next drag).
    void setContentOffSet(const QPointF &offset, bool animated);
    // Forgets every kept page and asks for the page count and the shown pages again.
    void reload();
    void contentViewDidMoveFromIndex(int fromIndex, int toIndex, double progress);
    void adjustSegmentTitleOffsetToCurrentIndex(int index);

    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index) { m_currentIndex = index; }

    // The paged scroller; made again when it is gone.
    PagingScrollView *collectionView();
    // Runs a pending layout pass now.
    void layoutIfNeeded();

    ViewController *currentChildVc() const { return m_currentChildVc; }
    ViewController *cachedChildViewController(int index) const { return m_childVcsDic.value(index); }
    QList<int> cachedIndexes() const;
    QList<int> visibleIndexes() const { return m_visibleCells.keys(); }
    int itemsCount() const { return m_itemsCount; }
    bool isForbidTouchToAdjustPosition() const { return m_forbidTouchToAdjustPosition; }

    // Keeps only the current page's controller.
    void receiveMemoryWarningHandler();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setNeedsLayout();
    void layoutPages();
    void setUpPage(int index, QWidget *cell);
    void addChildVcToParentVcCell(ViewController *controller, QWidget *cell);
    // Takes the keyboard focus from a page's cell or view about to be hidden.
    void keepFocusFrom(QWidget *leaving);
    void viewWillAppearIsFirstTime(bool firstTime, int index);
    ViewController *askDelegateForSettledPage(int index);

    void scrollViewDidScroll();
    void scrollViewWillBeginDragging();
    void scrollViewDidEndDragging(bool willDecelerate);
    void scrollViewDidEndDecelerating();
    void settle();

    QPointer<QNScrollSegmentView> m_segmentView;
    QPointer<ViewController> m_parentViewController;
    WeakDelegate<QNScrollPageViewDelegate> m_delegate;
    QPointer<PagingScrollView> m_collectionView;
    QHash<int, QPointer<ViewController>> m_childVcsDic;
    QPointer<ViewController> m_currentChildVc;
    QMap<int, QPointer<QWidget>> m_visibleCells;
    QList<QPointer<QWidget>> m_reusableCells;
    int m_currentIndex = 0;
    int m_oldIndex = 0;
    double m_oldOffSetX = 0;
    bool m_forbidTouchToAdjustPosition = false;
    int m_itemsCount = 0;
    bool m_needsCount = true;
    bool m_layoutPending = false;
    int m_lastWidth = 0;
};
