#pragma once

#include "platform/foundation/WeakDelegate.h"
#include "ui/QNContentView.h"
#include "ui/QNScrollSegmentView.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QNScrollPageViewDelegate;
class QNSegmentStyle;
class ViewController;

// The segmented paging widget: a title bar on top and, below it, the paged area with
// one page controller per title. The hosting screen is the pages' parent and the
// delegate: it gives the page count and each page's controller and hears the page
// settled on. Titles and pages stay in step both ways: a tap on a title (or a
// selection from code) jumps the pages at once, and swiping the pages drives the
// title bar frame by frame.
class QNScrollPageView : public QWidget
{
    Q_OBJECT
public:
    // `titles` must not be empty. The widget keeps `segmentStyle` itself (not a copy).
    QNScrollPageView(const QRectF &frame, std::shared_ptr<QNSegmentStyle> segmentStyle, const QStringList &titles,
                     ViewController *parentViewController, QNScrollPageViewDelegate *delegate,
                     QWidget *parent = nullptr);

    // Hands the index to the title bar, which ignores one that names no title or is selected
    // already; otherwise the bar moves and the pages jump to the index.
    void setSelectedIndex(int index, bool animated);
    int selectedIndex() const;
    void reloadWithNewTitles(const QStringList &titles, int selectedIndex, bool animated);
    void setExtraButtonOnClickBlock(QNScrollSegmentView::ExtraButtonOnClick block);

    std::shared_ptr<QNSegmentStyle> segmentStyle() const { return m_segmentStyle; }
    QStringList titlesArray() const { return m_titlesArray; }
    // Made again when gone.
    QNScrollSegmentView *segmentView();
    QNContentView *contentView();

private:
    void titleSelected(int index);

    std::shared_ptr<QNSegmentStyle> m_segmentStyle;
    WeakDelegate<QNScrollPageViewDelegate> m_delegate;
    QPointer<ViewController> m_parentViewController;
    QStringList m_titlesArray;
    QPointer<QNScrollSegmentView> m_segmentView;
    QPointer<QNContentView> m_contentView;
    QNScrollSegmentView::ExtraButtonOnClick m_extraButtonOnClickBlock;
};
