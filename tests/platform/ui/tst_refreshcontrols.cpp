/*
 * Drives a ScrollView with a 64-point top inset, as if under a bar, through mouse drags and direct
 * calls, to check how a RefreshHeader and a RefreshFooter change its insets and offset and when
 * they run their callback. Each test gets a fresh view from init, and cleanup deletes it. The
 * controls are built on that view. Every callback is a lambda that counts calls in a local int, so
 * the count shows how often a refresh was started.
 */
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/ScrollView.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_RefreshControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pullingFarEnoughRefreshes_data();
    void pullingFarEnoughRefreshes();
    void beginAndEndByCode();
    void footerStates();
    void footerTriggersWhenDraggedIntoView();
    void footerRidesOnTheContentsEnd();

private:
    void drag(QPoint from, QPoint to);
    // Recreated by init for every test function and data row, so a control added by one test does
    // not sit on the next test's view.
    ScrollView *m_view = nullptr;
};

void tst_RefreshControls::init()
{
    m_view = new ScrollView;
    m_view->resize(375, 667);
    // Content 1000 high in a 667-high view leaves room to scroll. The 64 top inset with an offset
    // of -64 puts the content's top just under the bar, which is the resting position the later
    // checks return to.
    m_view->setContentSize(QSizeF(375, 1000));
    m_view->setContentInset(QMargins(0, 64, 0, 0));
    m_view->setContentOffset(QPointF(0, -64));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void tst_RefreshControls::cleanup()
{
    delete m_view;
}

void tst_RefreshControls::drag(QPoint from, QPoint to)
{
    QTest::mousePress(m_view, Qt::LeftButton, {}, from);
    // Ten moves 10 ms apart, each a further tenth of the way; the integer division truncates the
    // points in between, but step 10 lands exactly on the end point.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_view, from + (to - from) * step / 10, 10);
    // The release waits 300 ms after the last move.
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, to, 300);
}

void tst_RefreshControls::pullingFarEnoughRefreshes_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("refreshes");
    // The rubber band halves the distance: 54 points of header need 108 of pointer travel.
    QTest::newRow("pulled past the header") << 160 << true;
    // Traced: 160 of pointer travel pulls the content 80, which is past the header; 60 pulls only
    // 30, which is short of it.
    QTest::newRow("pulled less than the header") << 60 << false;
}

void tst_RefreshControls::pullingFarEnoughRefreshes()
{
    QFETCH(int, distance);
    QFETCH(bool, refreshes);
    int calls = 0;
    auto *header = new RefreshHeader(m_view, [&calls] { ++calls; });
    // Titles are registered per state; the header starts Idle, so the Idle title is current before
    // any drag.
    header->setTitle(QStringLiteral("下拉可以刷新"), RefreshHeader::State::Idle);
    header->setTitle(QStringLiteral("松开立即刷新"), RefreshHeader::State::Pulling);
    QCOMPARE(header->currentTitle(), QStringLiteral("下拉可以刷新"));
    QList<RefreshHeader::State> states;
    connect(header, &RefreshHeader::stateChanged, this, [&](RefreshHeader::State s) { states << s; });

    drag(QPoint(200, 200), QPoint(200, 200 + distance));
    if (refreshes) {
        // A long enough pull goes from Pulling straight to Refreshing, with no Idle in between,
        // and the callback runs exactly once.
        QCOMPARE(states, (QList<RefreshHeader::State>{RefreshHeader::State::Pulling, RefreshHeader::State::Refreshing}));
        QCOMPARE(calls, 1);
        // While refreshing, the header height is added to the top inset, so the content can rest
        // below the header.
        QCOMPARE(m_view->contentInset().top(), 64 + RefreshHeader::kHeight);
        // It springs back to rest with the header showing under the bar.
        QTRY_COMPARE(m_view->contentOffset().y(), -64.0 - RefreshHeader::kHeight);
        // In view coordinates the header's top is 64, just under the bar.
        QCOMPARE(header->mapTo(m_view, QPoint(0, 0)).y(), 64);
        header->endRefreshing();
        QCOMPARE(header->state(), RefreshHeader::State::Idle);
        // Ending gives the inset back, and the offset springs back to the plain -64 rest.
        QCOMPARE(m_view->contentInset().top(), 64);
        QTRY_COMPARE(m_view->contentOffset().y(), -64.0);
    } else {
        // A short pull never reaches Pulling, so no state change is emitted at all.
        QVERIFY(states.isEmpty());
        QCOMPARE(calls, 0);
        QTRY_COMPARE(m_view->contentOffset().y(), -64.0);
    }
}

void tst_RefreshControls::beginAndEndByCode()
{
    int calls = 0;
    auto *header = new RefreshHeader(m_view, [&calls] { ++calls; });
    header->setTitle(QStringLiteral("正在刷新数据中..."), RefreshHeader::State::Refreshing);
    header->beginRefreshing();
    // A second begin while already refreshing must not call back again: calls stays 1.
    header->beginRefreshing();
    QCOMPARE(calls, 1);
    QCOMPARE(header->currentTitle(), QStringLiteral("正在刷新数据中..."));
    QTRY_COMPARE(m_view->contentOffset().y(), -64.0 - RefreshHeader::kHeight);
    header->endRefreshing();
    header->endRefreshing();
    // Ending twice must take the header height off only once, leaving the inset at 64.
    QCOMPARE(m_view->contentInset().top(), 64);
}

void tst_RefreshControls::footerStates()
{
    int calls = 0;
    auto *footer = new RefreshFooter(m_view, [&calls] { ++calls; });
    // Creating the footer reserves its height as the bottom inset straight away.
    QCOMPARE(m_view->contentInset().bottom(), RefreshFooter::kHeight);
    footer->setTitle(QStringLiteral("已经全部加载完毕"), RefreshFooter::State::NoMoreData);
    footer->beginRefreshing();
    QCOMPARE(footer->state(), RefreshFooter::State::Refreshing);
    footer->beginRefreshing();
    QCOMPARE(calls, 1);
    footer->endRefreshingWithNoMoreData();
    // After endRefreshingWithNoMoreData, the NoMoreData title is shown and a later begin is
    // ignored, so the count stays 1.
    QCOMPARE(footer->currentTitle(), QStringLiteral("已经全部加载完毕"));
    footer->beginRefreshing();
    QCOMPARE(calls, 1);
    // resetNoMoreData returns the footer to Idle, so loading can start again.
    footer->resetNoMoreData();
    QCOMPARE(footer->state(), RefreshFooter::State::Idle);
    // Clicking the footer asks for more too.
    m_view->setContentOffset(m_view->maximumContentOffset());
    // The view is scrolled to its end first, so the click lands on the footer itself.
    QTest::mouseClick(footer, Qt::LeftButton);
    QCOMPARE(calls, 2);
    footer->endRefreshing();
    QCOMPARE(footer->state(), RefreshFooter::State::Idle);
    delete footer;
    // Deleting the footer takes back its bottom inset, leaving 0.
    QCOMPARE(m_view->contentInset().bottom(), 0);
}

void tst_RefreshControls::footerTriggersWhenDraggedIntoView()
{
    int calls = 0;
    auto *footer = new RefreshFooter(m_view, [&calls] { ++calls; });
    // Code that scrolls to the end does not load more; a drag to the end does.
    m_view->setContentOffset(m_view->maximumContentOffset());
    QCOMPARE(calls, 0);
    m_view->setContentOffset(QPointF(0, 300));
    // From offset 300, a 500-point upward drag carries the content past its end; QTRY allows the
    // callback to come after the release.
    drag(QPoint(200, 600), QPoint(200, 100));
    QTRY_COMPARE(calls, 1);
    QCOMPARE(footer->state(), RefreshFooter::State::Refreshing);
    footer->endRefreshingWithNoMoreData();
    m_view->setContentOffset(QPointF(0, 300));
    drag(QPoint(200, 600), QPoint(200, 100));
    // Once NoMoreData is set, the same drag does not call back.
    QCOMPARE(calls, 1);
}

void tst_RefreshControls::footerRidesOnTheContentsEnd()
{
    // An empty list: the footer right under the top bar.
    m_view->setContentSize(QSizeF(375, 0));
    m_view->setContentOffset(QPointF(0, -64));
    auto *footer = new RefreshFooter(m_view, [] {});
    // With empty content and offset -64, the content end is at 0 - (-64) = 64 in view coordinates,
    // which is where the footer's top must be.
    QCOMPARE(footer->geometry().top(), 64);
    // A row arrives without a scroll: the footer moves below it rather than lying over it.
    m_view->setContentSize(QSizeF(375, 120));
    QCOMPARE(m_view->contentOffset().y(), -64.0);
    // 120 of content moves the content end, and the footer with it, to 64 + 120 = 184, with no
    // change of offset.
    QCOMPARE(footer->geometry().top(), 64 + 120);
    QCOMPARE(footer->width(), m_view->width());
    m_view->resize(300, 667);
    // The footer's width follows the view's width when the view is resized.
    QCOMPARE(footer->width(), 300);
}

VELKO_TEST_MAIN(tst_RefreshControls)
#include "tst_refreshcontrols.moc"
