#include "core/account/QNAuthManagementEngine.h"
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNPushModel.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "live/QNAttributedTextContentView.h"
#include "live/QNLiveMessageCell.h"
#include "live/QNLiveMessageSenderFilterView.h"
#include "live/QNLiveMessageTimeAxisView.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/model/QNLiveMessageListModel.h"
#include "live/model/QNLiveMessageTimeAxisModel.h"
#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/net/SessionManager.h"
#include "platform/system/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RichTextEditorView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/PushStatsStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/StandInReplies.h"
#include "support/TestMain.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNCheckBox.h"
#include "ui/QNNavigationController.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace {

const QString kMain = QStringLiteral("main");

// Sample texts in the editors' style: stock links of the finance site and a chart.
const QStringList kSampleTexts = {
    QStringLiteral("<p>沪指早盘震荡走高，半导体板块集体拉升，<a href=\"http://finance.velko.example/app/hq/stock/sh600584\" "
                   "data-name=\"长电科技\">长电科技</a>涨超7%。</p>"),
    QStringLiteral("<p>【异动】<a href=\"http://finance.velko.example/app/hq/stock/sz000725\" data-name=\"京东方A\">京东方A</a>"
                   "快速拉升，成交额突破20亿元。</p>"),
    QStringLiteral("<p>北向资金净流入超30亿元，白酒板块领涨。</p>"),
    QStringLiteral("<p>创业板指涨幅扩大至1.5%，新能源车产业链走强。</p><p>"
                   "<img src=\"CHART\"></p>"),
    QStringLiteral("<p>券商股午后异动，<a href=\"http://finance.velko.example/app/hq/stock/sh600030\" data-name=\"中信证券\">"
                   "中信证券</a>直线拉升。</p>"),
};

QJsonObject message(qint64 id, int editor, const QString &content, qint64 time)
{
    QJsonObject object{{QStringLiteral("nid"), QString::number(id)},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("pub_time"),
                        QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                       {QStringLiteral("time"), time}};
    if (editor > 0)
        object.insert(QStringLiteral("editor"), editor);
    return object;
}

QByteArray envelope(const QJsonValue &data, int code = 1, const QString &msg = QString())
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("data"), data},
                                     {QStringLiteral("msg"), msg}})
        .toJson(QJsonDocument::Compact);
}

QByteArray chartPng()
{
    QImage image(472, 292, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xfb, 0xfb, 0xfb));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xed, 0x32, 0x32), 4));
    QPolygonF line;
    for (int x = 0; x <= 472; x += 8)
        line << QPointF(x, 200 - 120.0 * x / 472 + 20 * std::sin(x / 30.0));
    painter.drawPolyline(line);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The ids of the records, as "n1,n2".
// The times the messages show, as their bubbles paint them ("11:03").
QStringList shownTimes(const QJsonArray &messages)
{
    QStringList times;
    for (const QJsonValue &value : messages)
        times << QDateTime::fromSecsSinceEpoch(value.toObject().value(QStringLiteral("time")).toInteger())
                     .toString(QStringLiteral("HH:mm"));
    return times;
}

QString ids(const QNLiveMessageListModel &model)
{
    QStringList out;
    for (const auto &item : model.messageItems())
        out << (item->isMine() ? QStringLiteral("q") : QStringLiteral("n")) + item->messageId();
    return out.join(QLatin1Char(','));
}

bool endsWithEvent(const QStringList &events, const QString &event)
{
    for (const QString &session : events) {
        if (session.endsWith(event))
            return true;
    }
    return false;
}

} // namespace

class tst_QNLiveMessagesViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstLoadFillsTheTable();
    void failedFirstLoadShowsTheHud();
    void timerRunsOnlyWhileShown();
    void tickAsksTimelineThenUpdates();
    void aTimelineThatIsNotDataKeepsTheRail_data();
    void aTimelineThatIsNotDataKeepsTheRail();
    void tickWithoutRecordsMakesTheFullLoad();
    void ticksAgainstAServerThatNeverAnswersPileNothingUp();
    void newMessagesFollowOrAnnounce_data();
    void newMessagesFollowOrAnnounce();
    void newMessagesIntoEmptyListAnnounce();
    void pollWithoutMessagesChangesNothing();
    void bannerShownAgainStaysItsFullTime();
    void bannerTap_data();
    void bannerTap();
    void senderSwitchReloadsWithItsType_data();
    void senderSwitchReloadsWithItsType();
    void pushReloadsAroundTheMessage_data();
    void pushReloadsAroundTheMessage();
    void headerAfterJumpComparesWholeIds_data();
    void headerAfterJumpComparesWholeIds();
    void timeAxisChoiceSetsHeaderAndFooter_data();
    void timeAxisChoiceSetsHeaderAndFooter();
    void afterJumpNewMessagesAreAnnouncedNotAppended();
    void jumpToTheLiveEndLetsPollsAppend_data();
    void jumpToTheLiveEndLetsPollsAppend();
    void cutOffPageKeepsAWayToNewerPages();
    void questionOnAnEarlierPageKeepsTheDayInOrder();
    void questionJustAfterComingBackStandsAfterWhatCameMeanwhile_data();
    void questionJustAfterComingBackStandsAfterWhatCameMeanwhile();
    void newerPageOfKnownMessagesKeepsTheFooter();
    void jumpCancelsThePollUnderWay();
    void loadsAskedDuringAJumpLeaveItsPageAlone_data();
    void loadsAskedDuringAJumpLeaveItsPageAlone();
    void jumpToAQuestionEndingTheAxisReachesTheLiveEnd();
    void supersededJumpLeavesTheSpinnerToTheLaterOne();
    void hungServerHoldsOneRequestPerKind();
    void senderSwitchWhoseReloadFailedIsRetriedByTheNextTick();
    void jumpAnsweredAfterASenderSwitchIsDropped_data();
    void jumpAnsweredAfterASenderSwitchIsDropped();
    void olderPages_data();
    void olderPages();
    void newerPages();
    void olderPageByWheelOrKeys_data();
    void olderPageByWheelOrKeys();
    void newerPageByWheelOrKeys_data();
    void newerPageByWheelOrKeys();
    void wheelOverTheViewsOnTheFeedScrollsIt_data();
    void wheelOverTheViewsOnTheFeedScrollsIt();
    void timelineOnAnotherDayReloads();
    void thousandsOfMessagesKeepFewCells();
    void screenshot();

private:
    // The feed in a phone window, its view loaded and shown.
    void showFeed();
    // The feed shown, then moved by the time axis to a page of five messages from
    // earlier in the day (1003 to 1007), cut off from the live end.
    void showFeedJumpedToAnEarlierPage();
    // Runs the poll tick by hand; the screen's own timer never fires during a test.
    void tick();
    void waitForRows(int rows);
    // One turn of the mouse wheel over the middle of the feed, as the window hands it
    // to the widget under the pointer (positive: up).
    void wheel(int notches);
    // The same at `point` of the window.
    void wheelAt(const QPoint &point, int notches);
    // A click on the first bubble's head, which gives the feed the keys.
    void clickIntoTheFeed();
    // Scrolls `row` into view and counts the dark pixels of its message text in a
    // picture of the window: what the reader sees of it.
    int paintedTextInk(int row);
    // The sender's name as the feed paints it in a bubble of that sender on screen
    // (null when none is on screen).
    QImage paintedAuthorName(quint64 author) const;
    // The time each row paints in its bubble, top to bottom, scrolling every row into
    // view in turn.
    QStringList paintedTimes();
    QJsonArray page(qint64 firstId, int count, int editorMix = 0) const;
    QJsonObject timelineFor(const QJsonArray &messages) const;
    QList<RecordedRequest> requests(const QByteArray &path) const { return m_server->requests(kMain, path); }
    // The paths of the requests to the main server under way, in the order they were
    // started (images come through the image cache, not as such requests).
    QStringList apiRequestsUnderWay() const;

    std::unique_ptr<StandInEnvironment> m_env;
    StandInServer *m_server = nullptr;
    std::unique_ptr<PushStatsStandIn> m_stats;
    Window *m_window = nullptr;
    QPointer<QNLiveMessagesViewController> m_feed;
    qint64 m_now = 0;

    // What the scripted main server answers.
    QJsonArray m_firstPage;
    QJsonArray m_olderPage;
    QJsonArray m_newerPage;
    QJsonArray m_newMessages;
    QJsonArray m_jumpPage;
    QJsonObject m_timeline;
    bool m_firstPageFails = false;
};

void tst_QNLiveMessagesViewController::initTestCase()
{
    QCOMPARE(QNLiveMessagesViewController::updateInterval(), 5000);
    // The tests drive the ticks: a tick of the screen's own timer, which a busy
    // machine may bring at any moment of a slow test, would interleave with theirs.
    QNLiveMessagesViewController::setUpdateInterval(24 * 60 * 60 * 1000);
    NavigationController::setAnimationsEnabled(false);
    QNLiveMessageTimeAxisView::setAnimationsEnabled(false);
}

void tst_QNLiveMessagesViewController::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    QVERIFY(m_server->isListening());
    m_stats = std::make_unique<PushStatsStandIn>();
    m_stats->install(*m_server);
    QNAuthManagementEngine::sharedEngine().cleanStoredData();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    QNRecordingStatusHUD::processRecorder().clear();
    QNLiveMessageCell::clearContentCache();

    // Midday, so the sample day never crosses midnight: the feed reloads when the
    // timeline and the list end on different calendar days.
    m_now = QDateTime(QDate::currentDate(), QTime(12, 0)).toSecsSinceEpoch();
    m_firstPage = page(1001, 20);
    m_olderPage = QJsonArray();
    m_newerPage = QJsonArray();
    m_newMessages = QJsonArray();
    m_jumpPage = QJsonArray();
    m_timeline = timelineFor(m_firstPage);
    m_firstPageFails = false;

    const QByteArray png = chartPng();
    m_server->setHandler(kMain, "/chart.png", [png](const RecordedRequest &) { return ScriptedReply::text(png, "image/png"); });
    auto firstOrOlder = [this](const RecordedRequest &r) {
        if (r.queryKeys().contains(QStringLiteral("ctype")))
            return ScriptedReply::json(envelope(std::exchange(m_olderPage, QJsonArray())));
        if (m_firstPageFails)
            return ScriptedReply::json(envelope(QJsonValue(), 0));
        return ScriptedReply::json(envelope(m_firstPage));
    };
    m_server->setHandler(kMain, "/live/getlist2", firstOrOlder);
    m_server->setHandler(kMain, "/index/getList2", firstOrOlder);
    m_server->setHandler(kMain, "/live/getnew2/", [this](const RecordedRequest &) {
        return ScriptedReply::json(envelope(std::exchange(m_newMessages, QJsonArray())));
    });
    m_server->setHandler(kMain, "/index/getLaterList2/", [this](const RecordedRequest &) {
        return ScriptedReply::json(envelope(std::exchange(m_newerPage, QJsonArray())));
    });
    m_server->setHandler(kMain, "/index/getLaterList",
                         [this](const RecordedRequest &) { return ScriptedReply::json(envelope(m_jumpPage)); });
    m_server->setHandler(kMain, "/index/getTimeLine",
                         [this](const RecordedRequest &) { return ScriptedReply::json(envelope(m_timeline)); });
}

void tst_QNLiveMessagesViewController::cleanup()
{
    RepeatingTimer::setManualClock(false);
    delete m_window;
    m_window = nullptr;
    QTRY_VERIFY(m_feed.isNull());
    QNPushModel::sharedModel().setAuthorFilter(0);
    m_stats.reset();
    m_server = nullptr;
    m_env.reset();
}

QJsonArray tst_QNLiveMessagesViewController::page(qint64 firstId, int count, int editorMix) const
{
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        const int editor = editorMix ? editorMix : (id % 3 == 0 ? 2 : 1);
        QString text = kSampleTexts.at(int(id % kSampleTexts.size()));
        text.replace(QStringLiteral("CHART"), m_server->baseAddress(kMain) + QStringLiteral("/chart.png"));
        array.append(message(id, editor, text, m_now - 3600 + (id % 1000) * 60));
    }
    return array;
}

QJsonObject tst_QNLiveMessagesViewController::timelineFor(const QJsonArray &messages) const
{
    QJsonObject timeline;
    for (const QJsonValue &value : messages) {
        const QJsonObject m = value.toObject();
        const QString prefix = m.contains(QStringLiteral("editor")) ? QStringLiteral("n") : QStringLiteral("q");
        timeline.insert(prefix + m.value(QStringLiteral("nid")).toString(), m.value(QStringLiteral("time")));
    }
    return timeline;
}

void tst_QNLiveMessagesViewController::showFeed()
{
    m_window = new Window;
    m_window->resize(375, 667);
    auto *feed = new QNLiveMessagesViewController;
    feed->setTitle(QStringLiteral("直播池"));
    m_feed = feed;
    m_window->setRootViewController(new QNNavigationController(feed));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(feed->isViewLoaded());
}

void tst_QNLiveMessagesViewController::showFeedJumpedToAnEarlierPage()
{
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    m_jumpPage = page(1003, 5);
    m_feed->timeAxisView(m_feed->timeAxisView(), m_feed->timeAxisModel()->coordinates().at(2));
    waitForRows(5);
    QVERIFY(m_feed->isShowingDetachedPage());
}

void tst_QNLiveMessagesViewController::tick()
{
    QVERIFY(QMetaObject::invokeMethod(m_feed, "loadModelUpdates"));
}

QStringList tst_QNLiveMessagesViewController::apiRequestsUnderWay() const
{
    QStringList paths;
    for (const DataTask *task : SessionManager::sharedNetworkAccessManager().findChildren<DataTask *>()) {
        const QUrl url = task->originalRequest().url;
        if (task->state() == DataTask::Running && url.port() == m_server->port(kMain))
            paths << url.path();
    }
    return paths;
}

void tst_QNLiveMessagesViewController::waitForRows(int rows)
{
    QTRY_COMPARE_WITH_TIMEOUT(m_feed->tableView()->numberOfRows(0), rows, 10000);
}

void tst_QNLiveMessagesViewController::firstLoadFillsTheTable()
{
    showFeed();
    waitForRows(20);
    QCOMPARE(m_feed->listModel()->count(), 20);
    QCOMPARE(m_feed->latestId(), QStringLiteral("1020"));
    const RecordedRequest first = requests("/live/getlist2").value(0);
    QCOMPARE(first.queryValue(QStringLiteral("type")), QStringLiteral("1"));
    QCOMPARE(first.queryValue(QStringLiteral("from")), QStringLiteral("1"));

    // Bubbles for the visible rows only, each showing its record.
    TableView *table = m_feed->tableView();
    const QList<IndexPath> visible = table->indexPathsForVisibleRows();
    QVERIFY(!visible.isEmpty());
    QCOMPARE(visible.first().row, 0); // nothing scrolls after a full load
    auto *cell = qobject_cast<QNLiveMessageCell *>(table->cellForRow(visible.first()));
    QVERIFY(cell);
    QCOMPARE(cell->object(), m_feed->listModel()->messageAt(0));
    QCOMPARE(cell->selectionStyle(), TableViewCell::SelectionStyle::None);

    // The scrubber shows once the timeline has points; header shown, footer and banner hidden.
    QTRY_VERIFY(m_feed->timeAxisView()->isVisible());
    QCOMPARE(m_feed->timeAxisView()->coordinates().size(), 20);
    QVERIFY(m_feed->refreshHeader());
    QCOMPARE(m_feed->refreshHeader()->title(RefreshHeader::State::Idle), QStringLiteral("下拉加载更多"));
    QVERIFY(!m_feed->refreshFooter());
    QVERIFY(!m_feed->messageBannarBar()->isVisible());
    QVERIFY(!m_feed->isShowingDetachedPage());

    // The layout: filter bar on top, table under it, question bar at the bottom.
    QWidget *root = m_feed->view();
    QCOMPARE(m_feed->senderFilterView()->geometry(), QRect(0, 0, 375, 32));
    QCOMPARE(m_feed->tableView()->geometry().top(), 32);
    QCOMPARE(m_feed->bottomView()->geometry().bottom() + 1, root->height());
    QCOMPARE(m_feed->bottomView()->height(), 40);
    QCOMPARE(m_feed->tableView()->geometry().bottom() + 1, m_feed->bottomView()->geometry().top());
    QCOMPARE(m_feed->timeAxisView()->geometry(), QRect(0, 32, 51, m_feed->tableView()->height()));
    QCOMPARE(m_feed->senderFilterView()->checkBoxes().size(), 2);
    QCOMPARE(m_feed->senderFilterView()->checkBoxes().at(0)->title(), QStringLiteral("突发君"));
    QCOMPARE(m_feed->senderFilterView()->checkBoxes().at(1)->title(), QStringLiteral("异动君"));
    QCOMPARE(m_feed->shareButton()->parentWidget(), m_feed->senderFilterView());
    QCOMPARE(m_feed->shareButton()->geometry(), QRect(337, 9, 17, 13));
}

void tst_QNLiveMessagesViewController::failedFirstLoadShowsTheHud()
{
    m_firstPageFails = true;
    showFeed();
    const QList<QNRecordingStatusHUD::Call> expected{{QNRecordingStatusHUD::Failure, QStringLiteral("数据请求失败"), 0},
                                                     {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}};
    QTRY_COMPARE(QNRecordingStatusHUD::processRecorder().calls(), expected);
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 0);
    QVERIFY(m_feed->latestId().isEmpty());

    // Every tick tries the full load again until one works.
    m_firstPageFails = false;
    tick();
    waitForRows(20);
    QCOMPARE(m_feed->latestId(), QStringLiteral("1020"));
}

void tst_QNLiveMessagesViewController::timerRunsOnlyWhileShown()
{
    showFeed();
    QPointer<QTimer> timer = m_feed->updateTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), QNLiveMessagesViewController::updateInterval());
    QVERIFY(!timer->isSingleShot());

    m_window->hide();
    QVERIFY(timer.isNull());
    QVERIFY(!m_feed->updateTimer());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_feed->updateTimer());
    QVERIFY(m_feed->updateTimer()->isActive());
}

void tst_QNLiveMessagesViewController::tickAsksTimelineThenUpdates()
{
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(requests("/index/getTimeLine").size(), 1);
    // The first timeline answered too: a tick leaves a load still on its way be, and
    // the rows may come in before the timeline does.
    QTRY_VERIFY(apiRequestsUnderWay().isEmpty());
    m_server->clearRequests();

    tick();
    // The order in which the tick starts them (on the wire two connections may swap
    // them, and a row's chart image may come in between).
    QCOMPARE(apiRequestsUnderWay(), (QStringList{"/index/getTimeLine", "/live/getnew2/"}));
    QTRY_COMPARE(requests("/index/getTimeLine").size(), 1);
    QTRY_COMPARE(requests("/live/getnew2/").size(), 1);
    const RecordedRequest timeline = requests("/index/getTimeLine").first();
    QCOMPARE(timeline.queryValue(QStringLiteral("type")), QStringLiteral("1"));
    const RecordedRequest updates = requests("/live/getnew2/").first();
    QCOMPARE(updates.queryValue(QStringLiteral("lastid")), QStringLiteral("1020"));
    QCOMPARE(updates.queryValue(QStringLiteral("type")), QStringLiteral("1"));
    QCOMPARE(updates.queryValue(QStringLiteral("from")), QStringLiteral("1"));
}

void tst_QNLiveMessagesViewController::aTimelineThatIsNotDataKeepsTheRail_data()
{
    StandInReplies::addRowsOfRepliesThatAreNoData();
}

// A proxy or a captive portal answers the tick's timeline with something that is no
// timeline: the rail stays as it was painted, and the next timeline shows.
void tst_QNLiveMessagesViewController::aTimelineThatIsNotDataKeepsTheRail()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    showFeed();
    waitForRows(20);
    QTRY_VERIFY(m_feed->timeAxisView()->isVisible());
    QTRY_VERIFY(apiRequestsUnderWay().isEmpty());
    QCOMPARE(m_feed->timeAxisView()->coordinates().size(), 20);
    QCoreApplication::processEvents();
    QNLiveMessageTimeAxisView *axis = m_feed->timeAxisView();
    const QRect rail(axis->mapTo(m_window, QPoint(0, 0)), axis->size());
    const QImage painted = m_window->grab(rail).toImage();

    m_server->setReply(kMain, "/index/getTimeLine", ScriptedReply::text(body, contentType));
    tick();
    QVERIFY(m_feed->timeAxisModel()->isLoading());
    QTRY_VERIFY(apiRequestsUnderWay().isEmpty());
    QCOMPARE(requests("/index/getTimeLine").size(), 2);
    QCoreApplication::processEvents();
    QVERIFY(axis->isVisible());
    QCOMPARE(axis->coordinates().size(), 20);
    QCOMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    QCOMPARE(m_window->grab(rail).toImage(), painted);

    // The next timeline, one point longer, is shown.
    m_newMessages = page(1021, 1);
    m_timeline = timelineFor(page(1001, 21));
    m_server->setHandler(kMain, "/index/getTimeLine",
                         [this](const RecordedRequest &) { return ScriptedReply::json(envelope(m_timeline)); });
    tick();
    QTRY_COMPARE(axis->coordinates().size(), 21);
    QVERIFY(axis->isVisible());
}

void tst_QNLiveMessagesViewController::ticksAgainstAServerThatNeverAnswersPileNothingUp()
{
    ScriptedReply silence;
    silence.neverAnswer = true;
    m_server->setReply(kMain, "/live/getlist2", silence);
    m_server->setReply(kMain, "/index/getTimeLine", silence);
    showFeed();
    QCOMPARE(apiRequestsUnderWay(), (QStringList{"/live/getlist2", "/index/getTimeLine"}));

    for (int i = 0; i < 4; ++i)
        tick();
    // Still the first two: no tick started another load beside them.
    QCOMPARE(apiRequestsUnderWay(), (QStringList{"/live/getlist2", "/index/getTimeLine"}));
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    QTRY_COMPARE(requests("/index/getTimeLine").size(), 1);

    // Once they end (here: cancelled, as by a timeout), the next tick asks again.
    for (DataTask *task : SessionManager::sharedNetworkAccessManager().findChildren<DataTask *>()) {
        if (task->originalRequest().url.port() == m_server->port(kMain))
            task->cancel();
    }
    QTRY_VERIFY(apiRequestsUnderWay().isEmpty());
    tick();
    QCOMPARE(apiRequestsUnderWay(), (QStringList{"/index/getTimeLine", "/live/getlist2"}));
}

void tst_QNLiveMessagesViewController::tickWithoutRecordsMakesTheFullLoad()
{
    m_firstPage = QJsonArray();
    m_timeline = QJsonObject();
    showFeed();
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    QTRY_COMPARE(requests("/index/getTimeLine").size(), 1);
    // The empty first page has to be in before the tick, or the tick would find it
    // still under way and rightly start no second one.
    QTRY_VERIFY(apiRequestsUnderWay().isEmpty());
    // An empty timeline keeps the scrubber hidden.
    QVERIFY(!m_feed->timeAxisView()->isVisible());

    m_firstPage = page(1001, 3);
    tick();
    waitForRows(3);
    QCOMPARE(requests("/live/getnew2/").size(), 0);
    QCOMPARE(m_feed->latestId(), QStringLiteral("1003"));
}

void tst_QNLiveMessagesViewController::newMessagesFollowOrAnnounce_data()
{
    QTest::addColumn<bool>("atBottom");
    QTest::addColumn<bool>("fromBackground");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("last row visible") << true << false << true;
    QTest::newRow("last row scrolled away") << false << false << false;
    QTest::newRow("back from the background") << false << true << true;
}

void tst_QNLiveMessagesViewController::newMessagesFollowOrAnnounce()
{
    QFETCH(bool, atBottom);
    QFETCH(bool, fromBackground);
    QFETCH(bool, scrolls);

    showFeed();
    waitForRows(20);
    TableView *table = m_feed->tableView();
    if (atBottom)
        table->scrollToRow(IndexPath(0, 19), TableView::ScrollPosition::Bottom, false);
    if (fromBackground) {
        Application::sharedApplication().enterBackground();
        Application::sharedApplication().enterForeground();
        QVERIFY(m_feed->shouldScollToNewestMessageBecauseAppHasGoneToBackground());
    }
    const QPointF offsetBefore = table->contentOffset();

    m_newMessages = page(1021, 2);
    tick();
    waitForRows(22);
    QCOMPARE(m_feed->latestId(), QStringLiteral("1022"));
    if (scrolls) {
        QTRY_VERIFY(table->indexPathsForVisibleRows().contains(IndexPath(0, 21)));
        QTRY_COMPARE(table->rectForRow(IndexPath(0, 21)).bottom() - table->contentOffset().y(),
                     qreal(table->height() - table->contentInset().bottom()));
        QVERIFY(!m_feed->messageBannarBar()->isVisible());
        QVERIFY(!m_feed->shouldScollToNewestMessageBecauseAppHasGoneToBackground());
    } else {
        // What the reader looks at stays where it is.
        QCOMPARE(table->contentOffset(), offsetBefore);
        QVERIFY(m_feed->messageBannarBar()->isVisible());
        QTRY_COMPARE(m_feed->messageBannarBar()->height(), 32);
        QCOMPARE(m_feed->messageBannarBar()->currentTitle(), QStringLiteral("有新消息哦"));
        QCOMPARE(m_feed->messageBannarBar()->geometry().top(), 32);
        QCOMPARE(m_feed->messageBannarBar()->width(), 375);
    }

    if (fromBackground) {
        // The flag served once: the next poll decides by visibility again.
        table->setContentOffset(QPointF(0, 0));
        m_newMessages = page(1023, 1);
        tick();
        waitForRows(23);
        QCOMPARE(table->contentOffset(), QPointF(0, 0));
    }
}

void tst_QNLiveMessagesViewController::newMessagesIntoEmptyListAnnounce()
{
    m_firstPage = QJsonArray();
    showFeed();
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    // The empty first page must be in: a poll asked while it is out would be about the
    // list it replaces.
    QTRY_VERIFY(!m_feed->listModel()->isReplacingList());
    m_feed->setLatestId(QStringLiteral("1000"));
    m_newMessages = page(1001, 2);
    tick();
    waitForRows(2);
    QVERIFY(m_feed->messageBannarBar()->isVisible());
    QCOMPARE(m_feed->tableView()->contentOffset(), QPointF(0, 0));
}

void tst_QNLiveMessagesViewController::pollWithoutMessagesChangesNothing()
{
    showFeed();
    waitForRows(20);
    m_server->clearRequests();
    tick();
    QTRY_COMPARE(requests("/live/getnew2/").size(), 1);
    QTRY_VERIFY(!m_feed->listModel()->isLoadingUpdates());
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 20);
    QCOMPARE(m_feed->latestId(), QStringLiteral("1020"));
    QVERIFY(!m_feed->messageBannarBar()->isVisible());
}

void tst_QNLiveMessagesViewController::bannerShownAgainStaysItsFullTime()
{
    showFeed();
    waitForRows(20);
    QVERIFY(QMetaObject::invokeMethod(m_feed, "showMessageBannar"));
    QCOMPARE(DelayedCall::pendingCount(m_feed), 1);
    QVERIFY(QMetaObject::invokeMethod(m_feed, "showMessageBannar"));
    // The second show replaced the first one's hide instead of adding its own.
    QCOMPARE(DelayedCall::pendingCount(m_feed), 1);
    QTRY_COMPARE(m_feed->messageBannarBar()->height(), 32);

    QVERIFY(QMetaObject::invokeMethod(m_feed, "hideMessageBannar"));
    QTRY_VERIFY(!m_feed->messageBannarBar()->isVisible());
    QCOMPARE(m_feed->messageBannarBar()->height(), 0);

    // Left alone, it goes 5 seconds after it came.
    RepeatingTimer::setManualClock(true);
    QVERIFY(QMetaObject::invokeMethod(m_feed, "showMessageBannar"));
    QVERIFY(m_feed->messageBannarBar()->isVisible());
    RepeatingTimer::advanceManualClock(
        std::chrono::milliseconds(QNLiveMessagesViewController::kBannerVisibleMilliseconds - 1));
    QTRY_COMPARE(m_feed->messageBannarBar()->height(), 32);
    QVERIFY(m_feed->messageBannarBar()->isVisible());
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(1));
    QTRY_VERIFY(!m_feed->messageBannarBar()->isVisible());
}

void tst_QNLiveMessagesViewController::bannerTap_data()
{
    QTest::addColumn<bool>("emptyList");
    QTest::newRow("messages") << false;
    QTest::newRow("empty list") << true;
}

void tst_QNLiveMessagesViewController::bannerTap()
{
    QFETCH(bool, emptyList);
    if (emptyList)
        m_firstPage = QJsonArray();
    showFeed();
    QTRY_COMPARE(m_feed->tableView()->numberOfRows(0), emptyList ? 0 : 20);
    QVERIFY(QMetaObject::invokeMethod(m_feed, "showMessageBannar"));
    QTRY_COMPARE(m_feed->messageBannarBar()->height(), 32);
    m_feed->messageBannarBar()->sendTouchUpInside();
    QTRY_VERIFY(!m_feed->messageBannarBar()->isVisible());
    TableView *table = m_feed->tableView();
    if (emptyList) {
        QCOMPARE(table->contentOffset(), QPointF(0, 0));
    } else {
        QTRY_VERIFY(table->indexPathsForVisibleRows().contains(IndexPath(0, 19)));
        QTRY_COMPARE(table->contentOffset(), table->maximumContentOffset());
    }
}

void tst_QNLiveMessagesViewController::senderSwitchReloadsWithItsType_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("pushFilter");
    QTest::addColumn<QString>("listType");
    QTest::addColumn<QString>("timelineType");
    QTest::addColumn<int>("pushFilterAfter");
    QTest::addColumn<QString>("event");

    QTest::newRow("突发君 off, both pushed") << 0 << 1 << "3" << "3" << 3 << "emergencyBoyPushOff";
    QTest::newRow("突发君 off, only it pushed") << 0 << 2 << "3" << "3" << 0 << "emergencyBoyPushOff";
    QTest::newRow("异动君 off, both pushed") << 1 << 1 << "2" << "2" << 2 << "changeBoyPushOff";
    QTest::newRow("异动君 off, other pushed") << 1 << 2 << "2" << "2" << 2 << "";
    QTest::newRow("异动君 off, nothing pushed") << 1 << 0 << "2" << "2" << 0 << "";
}

void tst_QNLiveMessagesViewController::senderSwitchReloadsWithItsType()
{
    QFETCH(int, box);
    QFETCH(int, pushFilter);
    QFETCH(QString, listType);
    QFETCH(QString, timelineType);
    QFETCH(int, pushFilterAfter);
    QFETCH(QString, event);

    QNPushModel::sharedModel().setAuthorFilter(unsigned(pushFilter));
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(requests("/index/getTimeLine").size(), 1);
    m_server->clearRequests();
    m_stats->clear();

    QNCheckBox *checkBox = m_feed->senderFilterView()->checkBoxes().at(box);
    QTest::mouseClick(checkBox, Qt::LeftButton);
    QVERIFY(!checkBox->isChecked());
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    QTRY_COMPARE(requests("/index/getTimeLine").size(), 1);
    QCOMPARE(requests("/live/getlist2").at(0).queryValue(QStringLiteral("type")), listType);
    QCOMPARE(requests("/index/getTimeLine").at(0).queryValue(QStringLiteral("type")), timelineType);
    QCOMPARE(m_feed->listModel()->authorFilter(), m_feed->timeAxisModel()->authorFilter());
    QCOMPARE(int(QNPushModel::sharedModel().authorFilter()), pushFilterAfter);
    if (event.isEmpty()) {
        // Give a report the chance to arrive before saying there was none. The tick
        // polls once the switch's reload has landed (before that it would load again).
        QTRY_VERIFY(!m_feed->listModel()->isReplacingList());
        QVERIFY(!m_feed->listModel()->holdsRecordsOfAnotherFilter());
        m_server->clearRequests();
        tick();
        QTRY_COMPARE(requests("/live/getnew2/").size(), 1);
        QVERIFY(!endsWithEvent(m_stats->events(), QStringLiteral("PushOff")));
    } else {
        QTRY_VERIFY(endsWithEvent(m_stats->events(), QStringLiteral("#action#type=") + event));
    }

    // Switching it on again reloads with both senders and leaves the push alone.
    m_server->clearRequests();
    QTest::mouseClick(checkBox, Qt::LeftButton);
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    QCOMPARE(requests("/live/getlist2").at(0).queryValue(QStringLiteral("type")), QStringLiteral("1"));
    QCOMPARE(int(QNPushModel::sharedModel().authorFilter()), pushFilterAfter);
}

void tst_QNLiveMessagesViewController::pushReloadsAroundTheMessage_data()
{
    QTest::addColumn<QVariant>("nid");
    QTest::addColumn<QString>("lastid");

    QTest::newRow("text id") << QVariant(QStringLiteral("1005")) << "1005";
    QTest::newRow("number id") << QVariant(qlonglong(1005)) << "1005";
    QTest::newRow("unknown id") << QVariant(QStringLiteral("99")) << "99";
    QTest::newRow("empty id") << QVariant(QString()) << "";
    QTest::newRow("no id") << QVariant() << "";
}

void tst_QNLiveMessagesViewController::pushReloadsAroundTheMessage()
{
    QFETCH(QVariant, nid);
    QFETCH(QString, lastid);

    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    m_feed->tableView()->scrollToRow(IndexPath(0, 19), TableView::ScrollPosition::Bottom, false);
    m_jumpPage = page(1005, 8);
    m_server->clearRequests();

    QVariantMap payload{{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("重要消息")}}}};
    if (nid.isValid())
        payload.insert(QStringLiteral("nid"), nid);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kReceiveImportantMessageNotification), nullptr, payload);
    // Before the page is asked for, the footer follows the time axis: shown for a
    // known id in the middle of the day, left as it was for an id it doesn't hold.
    QCOMPARE(m_feed->refreshFooter() != nullptr, lastid == u"1005");

    if (lastid.isEmpty()) {
        tick();
        QTRY_COMPARE(requests("/live/getnew2/").size(), 1);
        QVERIFY(requests("/index/getLaterList").isEmpty());
        QCOMPARE(m_feed->listModel()->count(), 20);
        return;
    }
    QTRY_COMPARE(requests("/index/getLaterList").size(), 1);
    const RecordedRequest jump = requests("/index/getLaterList").at(0);
    QCOMPARE(jump.queryValue(QStringLiteral("lastid")), lastid);
    QCOMPARE(jump.queryValue(QStringLiteral("ctype")), QStringLiteral("1"));
    waitForRows(8);
    QCOMPARE(ids(*m_feed->listModel()).section(QLatin1Char(','), 0, 0), QStringLiteral("n1005"));
    // The header is there (the page doesn't start the day), and the footer too: the
    // page ends before the newest message, and the footer is the way on to it.
    QVERIFY(m_feed->refreshHeader());
    QVERIFY(m_feed->refreshFooter());
    // Half a second after the page arrived it is shown from its top.
    QTRY_COMPARE(m_feed->tableView()->contentOffset().y(), 0.0);
    QCOMPARE(m_feed->latestId(), QStringLiteral("1020"));
}

void tst_QNLiveMessagesViewController::headerAfterJumpComparesWholeIds_data()
{
    QTest::addColumn<QString>("firstCoordinate");
    QTest::addColumn<qint64>("firstRecord");
    QTest::addColumn<bool>("headerShown");

    QTest::newRow("same message") << "n2345" << qint64(2345) << false;
    QTest::newRow("id contained in the coordinate's") << "n12345" << qint64(2345) << true;
    QTest::newRow("other message") << "n2344" << qint64(2345) << true;
    QTest::newRow("question of the same number") << "q2345" << qint64(2345) << true;
}

void tst_QNLiveMessagesViewController::headerAfterJumpComparesWholeIds()
{
    QFETCH(QString, firstCoordinate);
    QFETCH(qint64, firstRecord);
    QFETCH(bool, headerShown);

    m_timeline = QJsonObject{{firstCoordinate, double(m_now - 600)}, {QStringLiteral("n3000"), double(m_now - 60)}};
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 2);
    m_jumpPage = page(firstRecord, 3);
    m_feed->timeAxisView(m_feed->timeAxisView(), m_feed->timeAxisModel()->coordinates().at(1));
    QTRY_COMPARE(ids(*m_feed->listModel()).section(QLatin1Char(','), 0, 0), QStringLiteral("n%1").arg(firstRecord));
    QCOMPARE(m_feed->refreshHeader() != nullptr, headerShown);
}

void tst_QNLiveMessagesViewController::timeAxisChoiceSetsHeaderAndFooter_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("headerBefore");
    QTest::addColumn<bool>("footer");

    // 20 points: the footer shows while at least 10 points follow the choice.
    QTest::newRow("first point") << 0 << false << true;
    QTest::newRow("i + 10 = n") << 10 << true << true;
    QTest::newRow("i + 10 > n") << 11 << true << false;
}

void tst_QNLiveMessagesViewController::timeAxisChoiceSetsHeaderAndFooter()
{
    QFETCH(int, index);
    QFETCH(bool, headerBefore);
    QFETCH(bool, footer);

    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    m_stats->clear();
    m_jumpPage = page(1001 + index, 20 - index);
    const QNLiveMessageTimeAxisCoordinate chosen = m_feed->timeAxisModel()->coordinates().at(index);
    m_feed->timeAxisView(m_feed->timeAxisView(), chosen);
    // Decided before the request goes out.
    QCOMPARE(m_feed->refreshHeader() != nullptr, headerBefore);
    QCOMPARE(m_feed->refreshFooter() != nullptr, footer);
    if (footer)
        QCOMPARE(m_feed->refreshFooter()->title(RefreshFooter::State::Idle), QStringLiteral("点击或者拉拽以加载更新数据"));

    QTRY_COMPARE(requests("/index/getLaterList").size(), 1);
    QCOMPARE(requests("/index/getLaterList").at(0).queryValue(QStringLiteral("lastid")), chosen.messageId().mid(1));
    waitForRows(20 - index);
    QCOMPARE(m_feed->tableView()->contentOffset().y(), 0.0);
    QTRY_VERIFY(endsWithEvent(m_stats->events(), QStringLiteral("#action#type=timeAxis")));
}

void tst_QNLiveMessagesViewController::afterJumpNewMessagesAreAnnouncedNotAppended()
{
    showFeedJumpedToAnEarlierPage();

    m_newMessages = page(1021, 2);
    tick();
    QTRY_COMPARE(m_feed->latestId(), QStringLiteral("1022"));
    QVERIFY(m_feed->messageBannarBar()->isVisible());
    QCOMPARE(ids(*m_feed->listModel()), QStringLiteral("n1003,n1004,n1005,n1006,n1007"));
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 5);

    // A tap on the banner goes to the newest page.
    m_firstPage = page(1003, 20);
    QVERIFY(m_feed->refreshFooter());
    m_feed->messageBannarBar()->sendTouchUpInside();
    waitForRows(20);
    QVERIFY(!m_feed->isShowingDetachedPage());
    QCOMPARE(m_feed->latestId(), QStringLiteral("1022"));
    // Nothing newer lies below the newest page: no footer offers to load it.
    QVERIFY(!m_feed->refreshFooter());
    QCOMPARE(m_feed->tableView()->contentInset().bottom(), 0);
    QTRY_COMPARE(m_feed->tableView()->contentOffset(), m_feed->tableView()->maximumContentOffset());

    // From here polls append again.
    m_newMessages = page(1023, 1);
    tick();
    waitForRows(21);
}

void tst_QNLiveMessagesViewController::jumpToTheLiveEndLetsPollsAppend_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<qint64>("lastEditorMessage"); // of the jump's page; the last poll knew 1020
    QTest::addColumn<bool>("endsWithQuestion");

    QTest::newRow("page past the last poll's newest") << false << qint64(1021) << false;
    QTest::newRow("signed in, page holding it, ending with a question") << true << qint64(1020) << true;
    QTest::newRow("signed in, page past it, ending with a question") << true << qint64(1021) << true;
}

// A jump to one of the last points of the time axis (no footer) brings a page that
// reaches the newest message: a message that came after the last poll may be on it,
// and a signed-in page may end with the user's own question, numbered in a series of
// its own. Either way the page is the live end, and the next poll's message is
// appended under it and drawn.
void tst_QNLiveMessagesViewController::jumpToTheLiveEndLetsPollsAppend()
{
    QFETCH(bool, signedIn);
    QFETCH(qint64, lastEditorMessage);
    QFETCH(bool, endsWithQuestion);

    if (signedIn) {
        QNAuthManagementEngine::sharedEngine().setSid(QStringLiteral("S3ss10nFeed"));
        QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    }
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    QCOMPARE(m_feed->latestId(), QStringLiteral("1020"));

    QJsonArray jumpPage = page(1015, int(lastEditorMessage - 1015 + 1));
    if (endsWithQuestion)
        jumpPage.append(message(17, 0, QStringLiteral("<p>请问半导体板块今天还能追吗？</p>"), m_now - 30));
    m_jumpPage = jumpPage;
    m_server->holdReplies(kMain, "/index/getLaterList");
    m_feed->timeAxisView(m_feed->timeAxisView(), m_feed->timeAxisModel()->coordinates().at(14));
    QVERIFY(!m_feed->refreshFooter());
    QTRY_COMPARE(requests("/index/getLaterList").size(), 1);
    // A poll while the page is on its way finds nothing newer than 1020.
    tick();
    QTRY_COMPARE(requests("/live/getnew2/").size(), 1);
    QTRY_VERIFY(!m_feed->listModel()->isLoadingUpdates());
    m_server->releaseHeldReplies();
    waitForRows(int(jumpPage.size()));

    m_server->clearRequests();
    const qint64 next = lastEditorMessage + 1;
    m_newMessages = page(next, 1);
    tick();
    QTRY_COMPARE(requests("/live/getnew2/").size(), 1);
    QCOMPARE(requests("/live/getnew2/").at(0).queryValue(QStringLiteral("lastid")), QString::number(lastEditorMessage));
    const int row = int(jumpPage.size());
    QTRY_COMPARE(m_feed->tableView()->numberOfRows(0), row + 1);
    QCOMPARE(m_feed->latestId(), QString::number(next));
    QCOMPARE(ids(*m_feed->listModel()).section(QLatin1Char(','), -1), QStringLiteral("n%1").arg(next));
    QVERIFY(paintedTextInk(row) >= 40);
}

// A page that ends before the newest message stays cut off from the live end: it
// gets the footer even where the time axis gave it none, and newer pages lead back
// to the live end, where polls append again.
void tst_QNLiveMessagesViewController::cutOffPageKeepsAWayToNewerPages()
{
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    m_jumpPage = page(1015, 3);
    m_feed->timeAxisView(m_feed->timeAxisView(), m_feed->timeAxisModel()->coordinates().at(14));
    QVERIFY(!m_feed->refreshFooter());
    waitForRows(3);
    QVERIFY(m_feed->refreshFooter());
    QCOMPARE(m_feed->refreshFooter()->state(), RefreshFooter::State::Idle);
    QCOMPARE(m_feed->refreshFooter()->title(RefreshFooter::State::Idle), QStringLiteral("点击或者拉拽以加载更新数据"));

    m_newerPage = page(1018, 3);
    m_feed->refreshFooter()->beginRefreshing();
    waitForRows(6);
    QCOMPARE(requests("/index/getLaterList2/").value(0).queryValue(QStringLiteral("lastid")), QStringLiteral("1017"));
    QTRY_VERIFY(!m_feed->refreshFooter());
    QCOMPARE(m_feed->tableView()->contentInset().bottom(), 0);

    m_newMessages = page(1021, 1);
    tick();
    waitForRows(7);
    QVERIFY(paintedTextInk(6) >= 40);
}

// Signed in, the reader jumps to 11:03 and asks a question there, then loads the newer
// pages. They follow on from the last message of the page that the server gave, not from
// the question, which has no id yet (asked after it, the server starts again from the
// day's first message), and they go in above the question, asked after all of them: the
// times run forward. Once the server has the question, the feed goes to the newest page,
// where the question stands in its place among the day's messages, and polls append.
void tst_QNLiveMessagesViewController::questionOnAnEarlierPageKeepsTheDayInOrder()
{
    QNAuthManagementEngine::sharedEngine().setSid(QStringLiteral("S3ss10nFeed"));
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    m_server->setHandler(kMain, "/index/ask", [](const RecordedRequest &) {
        return ScriptedReply::json(envelope(QJsonObject{{QStringLiteral("nid"), QStringLiteral("17")}}));
    });
    showFeedJumpedToAnEarlierPage();

    m_server->holdReplies(kMain, "/index/ask");
    const QString text = QStringLiteral("请问半导体板块今天还能追吗？");
    m_feed->richTextEditor()->insertPlainText(text);
    QVERIFY(QMetaObject::invokeMethod(m_feed, "postMessage"));
    waitForRows(6);
    QTRY_COMPARE(requests("/index/ask").size(), 1);
    const QString askedAt = paintedTimes().value(5);
    QVERIFY(QTime::fromString(askedAt, QStringLiteral("HH:mm")).isValid());

    m_newerPage = page(1008, 5);
    QVERIFY(m_feed->refreshFooter());
    m_feed->refreshFooter()->beginRefreshing();
    waitForRows(11);
    const RecordedRequest later = requests("/index/getLaterList2/").value(0);
    QCOMPARE(later.queryValue(QStringLiteral("lastid")), QStringLiteral("1007"));
    QCOMPARE(later.queryValue(QStringLiteral("ctype")), QStringLiteral("1"));
    QCOMPARE(paintedTimes().join(u' '), (shownTimes(page(1003, 10)) << askedAt).join(u' '));
    QVERIFY(m_feed->isShowingDetachedPage());
    QVERIFY(m_feed->refreshFooter());
    QCOMPARE(m_feed->refreshFooter()->state(), RefreshFooter::State::Idle);

    // The server takes the question; its newest page holds it.
    QJsonArray newest = page(1003, 20);
    newest.append(message(17, 0, QStringLiteral("<p>%1</p>").arg(text), m_now - 30));
    m_firstPage = newest;
    m_server->clearRequests();
    m_server->releaseHeldReplies();
    waitForRows(21);
    QTRY_COMPARE(ids(*m_feed->listModel()).section(QLatin1Char(','), -2), QStringLiteral("n1022,q17"));
    QVERIFY(!m_feed->isShowingDetachedPage());
    QVERIFY(!m_feed->refreshFooter());
    QCOMPARE(m_feed->latestId(), QStringLiteral("1022"));
    TableView *table = m_feed->tableView();
    QTRY_COMPARE(table->contentOffset().y(),
                 qMin(table->rectForRow(IndexPath(0, 20)).top(), table->maximumContentOffset().y()));
    QCOMPARE(paintedTimes().join(u' '), shownTimes(newest).join(u' '));

    m_newMessages = page(1023, 1);
    tick();
    waitForRows(22);
    QCOMPARE(requests("/live/getnew2/").value(0).queryValue(QStringLiteral("lastid")), QStringLiteral("1022"));
    QCOMPARE(paintedTimes().join(u' '), (shownTimes(newest) + shownTimes(page(1023, 1))).join(u' '));
}

void tst_QNLiveMessagesViewController::questionJustAfterComingBackStandsAfterWhatCameMeanwhile_data()
{
    QTest::addColumn<bool>("beforeTheFeedCaughtUp");
    QTest::newRow("asked once the feed has caught up") << false;
    QTest::newRow("asked while the feed's catching up is on its way") << true;
}

// Signed in, the reader leaves the feed for another screen; three messages come
// meanwhile. Back on the feed, a question asked before the poll's first tick stands
// after them, at the end of the feed and in view: the feed catches up as it comes
// back, and what the catching up brings after the question was asked goes in above it.
void tst_QNLiveMessagesViewController::questionJustAfterComingBackStandsAfterWhatCameMeanwhile()
{
    QFETCH(bool, beforeTheFeedCaughtUp);
    QNAuthManagementEngine::sharedEngine().setSid(QStringLiteral("S3ss10nFeed"));
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    m_server->setHandler(kMain, "/index/ask", [](const RecordedRequest &) {
        return ScriptedReply::json(envelope(QJsonObject{{QStringLiteral("nid"), QStringLiteral("17")}}));
    });
    // Clicks right after a push or a pop are the user's, not a double click's rest.
    PointerShield::setHoldMilliseconds(0);
    const auto platformInterval = qScopeGuard([] { PointerShield::setHoldMilliseconds(-1); });
    showFeed();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    waitForRows(20);
    TableView *table = m_feed->tableView();
    table->scrollToRow(IndexPath(0, 19), TableView::ScrollPosition::Bottom, false);
    QWindow *window = m_window->windowHandle();
    const auto click = [this, window](QWidget *widget) {
        QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(m_window, widget->rect().center()));
    };

    // Away, and the messages of the meanwhile come.
    auto *elsewhere = new QNBaseViewController;
    elsewhere->setTitle(QStringLiteral("平安银行\nSZ:000001"));
    m_feed->navigationController()->pushViewController(elsewhere, true);
    QTRY_VERIFY(elsewhere->isOnScreen());
    const QJsonArray meanwhile = page(1021, 3);
    m_newMessages = meanwhile;
    if (beforeTheFeedCaughtUp)
        m_server->holdReplies(kMain, "/live/getnew2/");

    // Back, and asked at once.
    click(elsewhere->navigationItem()->leftBarButtonItem()->customView());
    QTRY_VERIFY(m_feed->isOnScreen());
    if (!beforeTheFeedCaughtUp)
        QVERIFY(m_env->flush());
    click(m_feed->bottomViewOverlay());
    QTRY_VERIFY(m_feed->richTextEditor()->hasFocus());
    for (const char key : {'z', 'h', 'u', 'i', ' ', 'm', 'a'})
        QTest::keyClick(window, key);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(requests("/index/ask").size(), 1);
    QVERIFY(m_env->flush());
    m_server->releaseHeldReplies();
    // The poll's first tick after coming back.
    tick();
    QTRY_COMPARE(m_feed->listModel()->count(), 24);
    QVERIFY(m_env->flush());
    QTRY_VERIFY(!m_feed->listModel()->isLoadingUpdates());

    // What the window shows at the end of the feed: the question, the last row.
    QCOMPARE(table->numberOfRows(0), 24);
    QVERIFY(m_feed->listModel()->messageAt(23)->isMine());
    QTRY_VERIFY(table->indexPathsForVisibleRows().contains(IndexPath(0, 23)));
    auto *asked = qobject_cast<QNLiveMessageCell *>(table->cellForRow(IndexPath(0, 23)));
    QVERIFY(asked && asked->isVisible());
    const QRect askedInWindow(asked->mapTo(m_window, QPoint(0, 0)), asked->size());
    QVERIFY(askedInWindow.intersects(QRect(table->mapTo(m_window, QPoint(0, 0)), table->size())));
    const QString askedAt = asked->timeLabel()->text();
    // Top to bottom: the feed as it was left, what came meanwhile, the question.
    QCOMPARE(paintedTimes().join(u' '), (shownTimes(m_firstPage) + shownTimes(meanwhile) << askedAt).join(u' '));
    QCOMPARE(requests("/index/ask").size(), 1);
}

// A newer page that brings only messages the list holds already (a server that starts
// its page at or before the message asked after) says nothing of what follows them: the
// footer stays, polls go on announcing, and the next newer page leads on to the live end.
void tst_QNLiveMessagesViewController::newerPageOfKnownMessagesKeepsTheFooter()
{
    showFeedJumpedToAnEarlierPage();

    m_newerPage = page(1005, 3);
    QPointer<RefreshFooter> footer = m_feed->refreshFooter();
    QVERIFY(footer);
    footer->beginRefreshing();
    QTRY_COMPARE(requests("/index/getLaterList2/").size(), 1);
    QTRY_VERIFY(!footer || footer->state() != RefreshFooter::State::Refreshing);
    QVERIFY(footer);
    QCOMPARE(footer->state(), RefreshFooter::State::Idle);
    QVERIFY(m_feed->isShowingDetachedPage());
    QCOMPARE(paintedTimes().join(u' '), shownTimes(page(1003, 5)).join(u' '));

    m_newMessages = page(1021, 1);
    tick();
    QTRY_COMPARE(m_feed->latestId(), QStringLiteral("1021"));
    QVERIFY(m_feed->messageBannarBar()->isVisible());
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 5);

    m_newerPage = page(1008, 14);
    footer->beginRefreshing();
    waitForRows(19);
    QCOMPARE(requests("/index/getLaterList2/").value(1).queryValue(QStringLiteral("lastid")), QStringLiteral("1007"));
    QTRY_VERIFY(!m_feed->refreshFooter());
    QVERIFY(!m_feed->isShowingDetachedPage());
    QCOMPARE(paintedTimes().join(u' '), shownTimes(page(1003, 19)).join(u' '));
}

// The poll under way when a jump replaces the list asked about the list that went:
// the jump cancels it, and the next poll asks again from the newest known id.
void tst_QNLiveMessagesViewController::jumpCancelsThePollUnderWay()
{
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    m_server->holdReplies(kMain, "/live/getnew2/");
    m_newMessages = page(1021, 2);
    tick();
    QTRY_COMPARE(requests("/live/getnew2/").size(), 1);
    QCOMPARE(m_server->unansweredRequestCount(kMain, "/live/getnew2/"), 1);

    m_jumpPage = page(1003, 5);
    m_feed->timeAxisView(m_feed->timeAxisView(), m_feed->timeAxisModel()->coordinates().at(2));
    waitForRows(5);
    QTRY_COMPARE(m_server->unansweredRequestCount(kMain, "/live/getnew2/"), 0);
    m_server->releaseHeldReplies();
    QTRY_VERIFY(!requestPathsUnderWay(m_server->port(kMain)).contains(QStringLiteral("/live/getnew2/")));
    QCoreApplication::processEvents();
    QCOMPARE(m_feed->latestId(), QStringLiteral("1020"));
    QCOMPARE(ids(*m_feed->listModel()), QStringLiteral("n1003,n1004,n1005,n1006,n1007"));
    QVERIFY(!m_feed->messageBannarBar()->isVisible());

    // The page is cut out of the day: the next poll announces what came.
    m_newMessages = page(1021, 2);
    tick();
    QTRY_COMPARE(m_feed->latestId(), QStringLiteral("1022"));
    QCOMPARE(requests("/live/getnew2/").last().queryValue(QStringLiteral("lastid")), QStringLiteral("1020"));
    QVERIFY(m_feed->messageBannarBar()->isVisible());
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 5);
}

void tst_QNLiveMessagesViewController::loadsAskedDuringAJumpLeaveItsPageAlone_data()
{
    QTest::addColumn<QString>("load");

    QTest::newRow("poll") << "poll";
    QTest::newRow("older page") << "older";
    QTest::newRow("newer page") << "newer";
}

// The reader jumps to 11:03 from a list of later messages; while the jump's page is on
// its way the poll ticks, the list is pulled for older messages, or the footer asks
// for newer ones. Those answers come after the page: they were asked about the list
// the page replaced, and must neither lengthen the page (the footer would then ask
// for what follows them, and what lies between would never come) nor go in front of
// it (time would run backwards).
void tst_QNLiveMessagesViewController::loadsAskedDuringAJumpLeaveItsPageAlone()
{
    QFETCH(QString, load);

    m_firstPage = page(1011, 10);
    m_timeline = timelineFor(page(1001, 20));
    showFeed();
    waitForRows(10);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    const QList<QNLiveMessageTimeAxisCoordinate> coordinates = m_feed->timeAxisModel()->coordinates();
    if (load == u"newer") {
        // A page from earlier in the day, with the footer under it.
        m_jumpPage = page(1011, 3);
        m_feed->timeAxisView(m_feed->timeAxisView(), coordinates.at(10));
        QTRY_COMPARE(ids(*m_feed->listModel()), QStringLiteral("n1011,n1012,n1013"));
        QVERIFY(m_feed->refreshFooter());
    }

    const QJsonArray jumpPage = page(1003, 3);
    m_jumpPage = jumpPage;
    m_server->holdReplies(kMain, "/index/getLaterList");
    m_feed->timeAxisView(m_feed->timeAxisView(), coordinates.at(2));
    QTRY_COMPARE(requests("/index/getLaterList").size(), load == u"newer" ? 2 : 1);

    m_server->clearRequests();
    QByteArray path;
    if (load == u"poll") {
        path = "/live/getnew2/";
        m_server->holdReplies(kMain, path);
        m_newMessages = page(1021, 1);
        tick();
    } else if (load == u"older") {
        path = "/live/getlist2";
        m_server->holdReplies(kMain, path);
        m_olderPage = page(1006, 5);
        QVERIFY(m_feed->refreshHeader());
        m_feed->refreshHeader()->beginRefreshing();
    } else {
        path = "/index/getLaterList2/";
        m_server->holdReplies(kMain, path);
        m_newerPage = page(1014, 3);
        QVERIFY(m_feed->refreshFooter());
        m_feed->refreshFooter()->beginRefreshing();
    }
    QTRY_COMPARE(requests(path).size(), 1);
    QCOMPARE(m_server->heldReplyCount(), 2);

    // The jump's page lands first, then the answer asked for while it was out.
    QVERIFY(m_server->releaseHeldReply(0));
    QTRY_COMPARE(ids(*m_feed->listModel()), QStringLiteral("n1003,n1004,n1005"));
    m_server->releaseHeldReplies();
    QTRY_VERIFY(!requestPathsUnderWay(m_server->port(kMain)).contains(QString::fromLatin1(path)));
    QCoreApplication::processEvents();

    QCOMPARE(paintedTimes().join(u' '), shownTimes(jumpPage).join(u' '));
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 3);
    QVERIFY(!m_feed->refreshHeader() || !m_feed->refreshHeader()->isRefreshing());
    // The page is cut out of the day: the footer leads on from its last message.
    QVERIFY(m_feed->isShowingDetachedPage());
    QVERIFY(m_feed->refreshFooter());
    QCOMPARE(m_feed->refreshFooter()->state(), RefreshFooter::State::Idle);

    // Nothing was lost: the next poll asks from the newest message known before the
    // jump and announces what came since.
    m_server->clearRequests();
    m_newMessages = page(1021, 1);
    tick();
    QTRY_COMPARE(m_feed->latestId(), QStringLiteral("1021"));
    QCOMPARE(requests("/live/getnew2/").value(0).queryValue(QStringLiteral("lastid")), QStringLiteral("1020"));
    QVERIFY(m_feed->messageBannarBar()->isVisible());
    QCOMPARE(paintedTimes().join(u' '), shownTimes(jumpPage).join(u' '));
}

// Signed in, the reader asks a question; it is the newest point of the time axis, and
// a jump there brings a page that holds the question alone. That page is the live end
// all the same: no footer, and the next editor's message is appended under it.
void tst_QNLiveMessagesViewController::jumpToAQuestionEndingTheAxisReachesTheLiveEnd()
{
    QNAuthManagementEngine::sharedEngine().setSid(QStringLiteral("S3ss10nFeed"));
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    m_server->setHandler(kMain, "/index/ask", [](const RecordedRequest &) {
        return ScriptedReply::json(envelope(QJsonObject{{QStringLiteral("nid"), QStringLiteral("17")}}));
    });
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);

    const QString text = QStringLiteral("请问半导体板块今天还能追吗？");
    m_feed->richTextEditor()->insertPlainText(text);
    QVERIFY(QMetaObject::invokeMethod(m_feed, "postMessage"));
    waitForRows(21);
    QTRY_COMPARE(requests("/index/ask").size(), 1);

    const QJsonObject question = message(17, 0, QStringLiteral("<p>%1</p>").arg(text), m_now - 30);
    m_timeline.insert(QStringLiteral("q17"), question.value(QStringLiteral("time")));
    tick();
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 21);
    QTRY_VERIFY(!m_feed->listModel()->isLoadingUpdates());
    const QNLiveMessageTimeAxisCoordinate newest = m_feed->timeAxisModel()->coordinates().last();
    QCOMPARE(newest.messageId(), QStringLiteral("q17"));

    m_jumpPage = QJsonArray{question};
    m_feed->timeAxisView(m_feed->timeAxisView(), newest);
    QTRY_COMPARE(ids(*m_feed->listModel()), QStringLiteral("q17"));
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 1);
    QVERIFY(!m_feed->refreshFooter());
    QVERIFY(!m_feed->isShowingDetachedPage());

    m_server->clearRequests();
    m_newMessages = page(1021, 1);
    tick();
    QTRY_COMPARE(requests("/live/getnew2/").size(), 1);
    QCOMPARE(requests("/live/getnew2/").at(0).queryValue(QStringLiteral("lastid")), QStringLiteral("1020"));
    waitForRows(2);
    QCOMPARE(ids(*m_feed->listModel()), QStringLiteral("q17,n1021"));
    QCOMPARE(m_feed->latestId(), QStringLiteral("1021"));
    QVERIFY(paintedTextInk(1) >= 40);
    QCOMPARE(paintedTimes().join(u' '), (shownTimes({question}) + shownTimes(page(1021, 1))).join(u' '));
    QVERIFY(!m_feed->refreshFooter());
}

// The reader pulls for older messages, then jumps twice while that page is on its way.
// The later jump's page ends the header's spinner; the first jump, superseded, fails
// without touching it.
void tst_QNLiveMessagesViewController::supersededJumpLeavesTheSpinnerToTheLaterOne()
{
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    m_server->holdReplies(kMain, "/live/getlist2");
    m_olderPage = page(990, 5);
    m_feed->refreshHeader()->beginRefreshing();
    QTRY_COMPARE(requests("/live/getlist2").size(), 2);

    m_server->setHandler(kMain, "/index/getLaterList", [this](const RecordedRequest &request) {
        if (request.queryValue(QStringLiteral("lastid")) == u"1003")
            return ScriptedReply::json(envelope(QJsonValue(), 0, QStringLiteral("busy")), 503);
        return ScriptedReply::json(envelope(page(1006, 5)));
    });
    m_server->holdReplies(kMain, "/index/getLaterList");
    const QList<QNLiveMessageTimeAxisCoordinate> coordinates = m_feed->timeAxisModel()->coordinates();
    m_feed->timeAxisView(m_feed->timeAxisView(), coordinates.at(2));
    QTRY_COMPARE(requests("/index/getLaterList").size(), 1);
    m_feed->timeAxisView(m_feed->timeAxisView(), coordinates.at(5));
    QTRY_COMPARE(requests("/index/getLaterList").size(), 2);
    QCOMPARE(m_server->heldReplyCount(), 3);

    // The first jump's failure is sent.
    QVERIFY(m_server->releaseHeldReply(1));
    QTRY_COMPARE(requestPathsUnderWay(m_server->port(kMain)).count(QStringLiteral("/index/getLaterList")), 1);
    QCoreApplication::processEvents();
    QVERIFY(m_feed->refreshHeader());
    QVERIFY(m_feed->refreshHeader()->isRefreshing());
    QCOMPARE(m_feed->refreshHeader()->title(m_feed->refreshHeader()->state()), QStringLiteral("努力加载中..."));

    m_server->releaseHeldReplies();
    QTRY_COMPARE(ids(*m_feed->listModel()), QStringLiteral("n1006,n1007,n1008,n1009,n1010"));
    QTRY_VERIFY(!m_feed->refreshHeader()->isRefreshing());
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 5);
}

// Against a server that answers nothing, each request that a later one of its kind
// supersedes is cancelled: however the reader jumps, loads and switches, the server
// holds at most one request of each kind.
void tst_QNLiveMessagesViewController::hungServerHoldsOneRequestPerKind()
{
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    ScriptedReply silence;
    silence.neverAnswer = true;
    const QByteArrayList paths{"/live/getnew2/", "/index/getLaterList", "/index/getLaterList2/", "/live/getlist2",
                               "/index/getTimeLine"};
    for (const QByteArray &path : paths)
        m_server->setReply(kMain, path, silence);
    m_server->clearRequests();
    const auto unanswered = [this](const QByteArray &path) { return m_server->unansweredRequestCount(kMain, path); };

    tick();
    QTRY_COMPARE(unanswered("/live/getnew2/"), 1);
    QTRY_COMPARE(unanswered("/index/getTimeLine"), 1);

    const QList<QNLiveMessageTimeAxisCoordinate> coordinates = m_feed->timeAxisModel()->coordinates();
    m_feed->timeAxisView(m_feed->timeAxisView(), coordinates.at(2));
    QTRY_COMPARE(requests("/index/getLaterList").size(), 1);
    m_feed->timeAxisView(m_feed->timeAxisView(), coordinates.at(5));
    QTRY_COMPARE(requests("/index/getLaterList").size(), 2);
    QTRY_COMPARE(unanswered("/index/getLaterList"), 1);
    QTRY_COMPARE(unanswered("/live/getnew2/"), 0);

    QVERIFY(m_feed->refreshFooter());
    m_feed->refreshFooter()->beginRefreshing();
    QTRY_COMPARE(requests("/index/getLaterList2/").size(), 1);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kReceiveImportantMessageNotification), nullptr,
                                             {{QStringLiteral("nid"), QStringLiteral("1008")}});
    QTRY_COMPARE(requests("/index/getLaterList").size(), 3);
    QTRY_COMPARE(unanswered("/index/getLaterList"), 1);
    QTRY_COMPARE(unanswered("/index/getLaterList2/"), 0);

    QTest::mouseClick(m_feed->senderFilterView()->checkBoxes().at(1), Qt::LeftButton);
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    QTRY_COMPARE(requests("/index/getTimeLine").size(), 2);
    // The ticks leave the reload and the timeline under way to finish.
    for (int i = 0; i < 3; ++i)
        tick();
    QTRY_COMPARE(unanswered("/index/getLaterList"), 0);
    QTRY_COMPARE(unanswered("/index/getTimeLine"), 1);
    QCOMPARE(unanswered("/live/getlist2"), 1);
    QCOMPARE(unanswered("/live/getnew2/"), 0);
    QCOMPARE(unanswered("/index/getLaterList2/"), 0);
    QCOMPARE(requests("/live/getlist2").size(), 1);
    QCOMPARE(requests("/index/getTimeLine").size(), 2);
}

// 异动君 switched off while the server fails: the reload fails and its records stay
// for now, but the next tick loads the page again instead of polling behind them,
// and the feed shows 突发君 alone.
void tst_QNLiveMessagesViewController::senderSwitchWhoseReloadFailedIsRetriedByTheNextTick()
{
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    const QImage breakingNews = paintedAuthorName(QNLiveMessageItem::AuthorBreakingNews);
    const QImage unusualMoves = paintedAuthorName(QNLiveMessageItem::AuthorUnusualMoves);
    QVERIFY(!breakingNews.isNull());
    QVERIFY(!unusualMoves.isNull());
    QVERIFY(breakingNews != unusualMoves);

    m_firstPageFails = true;
    QNRecordingStatusHUD::processRecorder().clear();
    QNCheckBox *unusualMovesBox = m_feed->senderFilterView()->checkBoxes().at(1);
    QTest::mouseClick(unusualMovesBox, Qt::LeftButton);
    QVERIFY(!unusualMovesBox->isChecked());
    QTRY_COMPARE(QNRecordingStatusHUD::processRecorder().calls().value(0).text, QStringLiteral("数据请求失败"));
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 20);

    m_firstPageFails = false;
    m_firstPage = page(1001, 20, QNLiveMessageItem::AuthorBreakingNews);
    m_newMessages = page(1021, 1, QNLiveMessageItem::AuthorBreakingNews);
    m_server->clearRequests();
    tick();
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    QCOMPARE(requests("/live/getlist2").at(0).queryValue(QStringLiteral("type")), QStringLiteral("2"));
    QTRY_VERIFY(paintedAuthorName(QNLiveMessageItem::AuthorUnusualMoves).isNull());
    QCOMPARE(requests("/live/getnew2/").size(), 0);
    const QList<TableViewCell *> cells = m_feed->tableView()->visibleCells();
    QVERIFY(!cells.isEmpty());
    for (TableViewCell *cell : cells)
        QCOMPARE(static_cast<QNLiveMessageCell *>(cell)->authorNameLabel()->grab().toImage(), breakingNews);

    // From the new page on, polls append behind it again.
    tick();
    waitForRows(21);
    QCOMPARE(requests("/live/getnew2/").at(0).queryValue(QStringLiteral("lastid")), QStringLiteral("1020"));
}

void tst_QNLiveMessagesViewController::jumpAnsweredAfterASenderSwitchIsDropped_data()
{
    QTest::addColumn<bool>("push");
    QTest::newRow("time-axis jump") << false;
    QTest::newRow("push jump") << true;
}

// A jump asked for before 突发君 is switched off and answered after the filtered
// first page: its page of both senders is outdated and must not replace the list.
void tst_QNLiveMessagesViewController::jumpAnsweredAfterASenderSwitchIsDropped()
{
    QFETCH(bool, push);
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    m_server->holdReplies(kMain, "/index/getLaterList");
    m_jumpPage = page(1003, 5);
    if (push) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kReceiveImportantMessageNotification), nullptr,
                                                 {{QStringLiteral("nid"), QStringLiteral("1003")}});
    } else {
        m_feed->timeAxisView(m_feed->timeAxisView(), m_feed->timeAxisModel()->coordinates().at(2));
    }
    QTRY_COMPARE(requests("/index/getLaterList").size(), 1);

    // Only 异动君's messages from now on.
    m_firstPage = page(1001, 20, QNLiveMessageItem::AuthorUnusualMoves);
    QNCheckBox *breakingNews = m_feed->senderFilterView()->checkBoxes().at(0);
    QTest::mouseClick(breakingNews, Qt::LeftButton);
    QVERIFY(!breakingNews->isChecked());
    QTRY_COMPARE(requests("/live/getlist2").size(), 2);
    QCOMPARE(requests("/live/getlist2").at(1).queryValue(QStringLiteral("type")), QStringLiteral("3"));
    const auto onlyUnusualMoves = [this] {
        for (const auto &item : m_feed->listModel()->messageItems()) {
            if (item->authorId() != QNLiveMessageItem::AuthorUnusualMoves)
                return false;
        }
        return m_feed->listModel()->count() == 20;
    };
    QTRY_VERIFY(onlyUnusualMoves());

    m_server->releaseHeldReplies();
    QTRY_VERIFY(!requestPathsUnderWay(m_server->port(kMain)).contains(QStringLiteral("/index/getLaterList")));
    QCoreApplication::processEvents();
    QVERIFY(onlyUnusualMoves());
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 20);
    const QList<IndexPath> visible = m_feed->tableView()->indexPathsForVisibleRows();
    QVERIFY(!visible.isEmpty());
    for (const IndexPath &row : visible) {
        auto *cell = qobject_cast<QNLiveMessageCell *>(m_feed->tableView()->cellForRow(row));
        QVERIFY(cell);
        QCOMPARE(cell->authorNameLabel()->text(), QStringLiteral("异动君"));
    }
    QVERIFY(!breakingNews->isChecked());
    QVERIFY(!m_feed->isShowingDetachedPage());

    // The list is the newest page: the next poll appends behind it.
    m_newMessages = page(1021, 1, QNLiveMessageItem::AuthorUnusualMoves);
    tick();
    waitForRows(21);
    QCOMPARE(m_feed->latestId(), QStringLiteral("1021"));
}

void tst_QNLiveMessagesViewController::olderPages_data()
{
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("older");
    QTest::addColumn<bool>("headerAfter");

    QTest::newRow("five older") << 20 << 5 << true;
    QTest::newRow("nothing older") << 20 << 0 << false;
    QTest::newRow("older into an empty list") << 0 << 5 << true;
}

void tst_QNLiveMessagesViewController::olderPages()
{
    QFETCH(int, firstPage);
    QFETCH(int, older);
    QFETCH(bool, headerAfter);

    m_firstPage = page(1001, firstPage);
    showFeed();
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    // The first page must be in, empty or not: a pull while it is out would be about
    // the list it replaces.
    QTRY_VERIFY(!m_feed->listModel()->isReplacingList());
    waitForRows(firstPage);
    m_olderPage = page(990, older);
    m_feed->refreshHeader()->beginRefreshing();
    QTRY_COMPARE(requests("/live/getlist2").size(), 2);
    QTRY_VERIFY(!m_feed->refreshHeader() || !m_feed->refreshHeader()->isRefreshing());
    QCOMPARE(m_feed->refreshHeader() != nullptr, headerAfter);
    waitForRows(firstPage + older);
    if (firstPage > 0) {
        QCOMPARE(requests("/live/getlist2").at(1).queryValue(QStringLiteral("lastid")), QStringLiteral("1001"));
        if (older > 0) {
            // The message that was first before the load stands at the top.
            TableView *table = m_feed->tableView();
            QCOMPARE(table->contentOffset().y(), table->rectForRow(IndexPath(0, older)).top());
        }
    } else {
        QCOMPARE(m_feed->tableView()->contentOffset().y(), 0.0);
    }
    QCOMPARE(m_feed->tableView()->contentInset().top(), 0);
}

void tst_QNLiveMessagesViewController::newerPages()
{
    showFeedJumpedToAnEarlierPage();
    QVERIFY(m_feed->refreshFooter());

    m_newerPage = page(1008, 10);
    m_feed->refreshFooter()->beginRefreshing();
    waitForRows(15);
    const RecordedRequest later = requests("/index/getLaterList2/").value(0);
    QCOMPARE(later.queryValue(QStringLiteral("lastid")), QStringLiteral("1007"));
    QTRY_COMPARE(m_feed->refreshFooter()->state(), RefreshFooter::State::Idle);
    QVERIFY(m_feed->isShowingDetachedPage());

    // The end of the day: nothing newer, the footer goes and polls append again.
    m_feed->refreshFooter()->beginRefreshing();
    QTRY_VERIFY(!m_feed->refreshFooter());
    QVERIFY(!m_feed->isShowingDetachedPage());
    QCOMPARE(m_feed->tableView()->contentInset().bottom(), 0);
}

void tst_QNLiveMessagesViewController::wheel(int notches)
{
    TableView *table = m_feed->tableView();
    wheelAt(table->mapTo(m_window, table->rect().center()), notches);
}

void tst_QNLiveMessagesViewController::wheelAt(const QPoint &point, int notches)
{
    QWidget *under = m_window->childAt(point);
    QVERIFY(under);
    const QPointF local = under->mapFrom(m_window, QPointF(point));
    QWheelEvent event(local, m_window->mapToGlobal(QPointF(point)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: a wheel event goes up from the widget under the pointer
    // to the first one that takes it.
    // (sendEvent() would make it a synthetic one, which stays where it is sent.)
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(under, &event);
}

void tst_QNLiveMessagesViewController::clickIntoTheFeed()
{
    TableView *table = m_feed->tableView();
    const QRectF first = table->rectForRow(table->indexPathsForVisibleRows().value(0));
    const QPoint head(200, int(first.top() - table->contentOffset().y()) + 16);
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, table->mapTo(m_window, head));
    QVERIFY(table->hasFocus());
}

int tst_QNLiveMessagesViewController::paintedTextInk(int row)
{
    TableView *table = m_feed->tableView();
    table->scrollToRow(IndexPath(0, row), TableView::ScrollPosition::Bottom, false);
    auto *cell = qobject_cast<QNLiveMessageCell *>(table->cellForRow(IndexPath(0, row)));
    if (!cell || cell->object() != m_feed->listModel()->messageAt(row))
        return 0;
    QWidget *text = cell->textContentView();
    const QRect area(text->mapTo(m_window, QPoint(0, 0)), text->size());
    const QRect shownPart = area & QRect(table->mapTo(m_window, QPoint(0, 0)), table->size());
    return Screenshot::pixelsLike(m_window->grab().toImage(), shownPart, QColor(Qt::black), 150);
}

QImage tst_QNLiveMessagesViewController::paintedAuthorName(quint64 author) const
{
    for (TableViewCell *c : m_feed->tableView()->visibleCells()) {
        auto *cell = qobject_cast<QNLiveMessageCell *>(c);
        if (cell && cell->object() && cell->object()->authorId() == author)
            return cell->authorNameLabel()->grab().toImage();
    }
    return {};
}

QStringList tst_QNLiveMessagesViewController::paintedTimes()
{
    TableView *table = m_feed->tableView();
    QStringList times;
    for (int row = 0; row < table->numberOfRows(0); ++row) {
        table->scrollToRow(IndexPath(0, row), TableView::ScrollPosition::Bottom, false);
        auto *cell = qobject_cast<QNLiveMessageCell *>(table->cellForRow(IndexPath(0, row)));
        times << (cell && cell->isVisible() ? cell->timeLabel()->text() : QStringLiteral("(not shown)"));
    }
    return times;
}

void tst_QNLiveMessagesViewController::olderPageByWheelOrKeys_data()
{
    QTest::addColumn<int>("key"); // 0: the wheel

    QTest::newRow("wheel") << 0;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp);
    QTest::newRow("Home") << int(Qt::Key_Home);
}

void tst_QNLiveMessagesViewController::olderPageByWheelOrKeys()
{
    QFETCH(int, key);

    // The pull past the top ends when the wheel has rested, on the timers' clock.
    RepeatingTimer::setManualClock(true);
    showFeed();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    waitForRows(20);
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    m_olderPage = page(990, 5);
    TableView *table = m_feed->tableView();
    QCOMPARE(table->contentOffset().y(), 0.0);

    // At the top already: on past it.
    if (key == 0) {
        for (int notch = 0; notch < 3; ++notch)
            wheel(1);
    } else {
        clickIntoTheFeed();
        QTest::keyClick(m_window->windowHandle(), Qt::Key(key));
    }
    QCOMPARE(m_feed->refreshHeader()->state(), RefreshHeader::State::Pulling);
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(ScrollView::kPullSettleMilliseconds));
    QTRY_COMPARE(requests("/live/getlist2").size(), 2);
    QCOMPARE(requests("/live/getlist2").at(1).queryValue(QStringLiteral("lastid")), QStringLiteral("1001"));
    waitForRows(25);
    QCOMPARE(ids(*m_feed->listModel()).left(5), QStringLiteral("n990,"));
}

void tst_QNLiveMessagesViewController::newerPageByWheelOrKeys_data()
{
    QTest::addColumn<int>("key"); // 0: the wheel

    QTest::newRow("wheel") << 0;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown);
    QTest::newRow("End") << int(Qt::Key_End);
}

void tst_QNLiveMessagesViewController::newerPageByWheelOrKeys()
{
    QFETCH(int, key);

    showFeed();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    waitForRows(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    // A page taller than the feed: its footer is out of sight after the jump.
    m_jumpPage = page(1003, 12);
    m_feed->timeAxisView(m_feed->timeAxisView(), m_feed->timeAxisModel()->coordinates().at(2));
    waitForRows(12);
    QVERIFY(m_feed->refreshFooter());
    TableView *table = m_feed->tableView();
    QCOMPARE(table->contentOffset().y(), 0.0);
    QVERIFY(table->maximumContentOffset().y() > table->height());
    m_newerPage = page(1015, 3);

    if (key != 0)
        clickIntoTheFeed();
    // Down to the end, as far as it takes, and not a step further.
    for (int step = 0; step < 200 && table->contentOffset().y() < table->maximumContentOffset().y(); ++step) {
        QVERIFY(requests("/index/getLaterList2/").isEmpty());
        if (key == 0)
            wheel(-1);
        else
            QTest::keyClick(m_window->windowHandle(), Qt::Key(key));
    }
    QCOMPARE(table->contentOffset().y(), table->maximumContentOffset().y());
    QTRY_COMPARE(requests("/index/getLaterList2/").size(), 1);
    QCOMPARE(requests("/index/getLaterList2/").at(0).queryValue(QStringLiteral("lastid")), QStringLiteral("1014"));
    waitForRows(15);
}

void tst_QNLiveMessagesViewController::wheelOverTheViewsOnTheFeedScrollsIt_data()
{
    QTest::addColumn<QString>("over");
    QTest::newRow("time axis") << QStringLiteral("time axis");
    QTest::newRow("time axis's top bubble") << QStringLiteral("top bubble");
    QTest::newRow("new-message banner") << QStringLiteral("banner");
}

void tst_QNLiveMessagesViewController::wheelOverTheViewsOnTheFeedScrollsIt()
{
    QFETCH(QString, over);

    // Messages without pictures, whose bubbles paint the same whenever they are drawn.
    QJsonArray messages;
    for (const QJsonValue &value : page(1001, 30)) {
        if (!value.toObject().value(QStringLiteral("content")).toString().contains(QStringLiteral("<img")))
            messages.append(value);
    }
    m_firstPage = messages;
    m_timeline = timelineFor(messages);
    showFeed();
    waitForRows(int(messages.size()));
    QNLiveMessageTimeAxisView *axis = m_feed->timeAxisView();
    QTRY_VERIFY(axis->isVisible());
    TableView *table = m_feed->tableView();
    QCOMPARE(table->contentOffset().y(), 0.0);

    QPoint point;
    if (over == QLatin1String("banner")) {
        m_newMessages = page(1101, 2);
        QVERIFY(!m_newMessages.at(0).toObject().value(QStringLiteral("content")).toString().contains(QStringLiteral("<img")));
        QVERIFY(!m_newMessages.at(1).toObject().value(QStringLiteral("content")).toString().contains(QStringLiteral("<img")));
        tick();
        waitForRows(int(messages.size()) + 2);
        Button *banner = m_feed->messageBannarBar();
        QTRY_COMPARE(banner->height(), 32);
        point = banner->mapTo(m_window, QPoint(banner->width() / 2, 16));
    } else if (over == QLatin1String("top bubble")) {
        point = axis->mapTo(m_window, QPoint(20, 18));
    } else {
        point = axis->mapTo(m_window, QPoint(25, axis->height() / 2));
    }
    QVERIFY(!table->isAncestorOf(m_window->childAt(point)));
    QCOMPARE(table->contentOffset().y(), 0.0);

    // What the feed shows of its messages, right of the axis and below the banner.
    const QRect feedArea = QRect(table->mapTo(m_window, QPoint(0, 0)), table->size()).adjusted(axis->width(), 32, 0, 0);
    const QImage atTheTop = m_window->grab(feedArea).toImage();

    // One notch over the messages, and back.
    wheel(-1);
    const qreal notch = table->contentOffset().y();
    QVERIFY(notch > 0);
    const QImage oneNotchDown = m_window->grab(feedArea).toImage();
    QVERIFY(oneNotchDown != atTheTop);
    wheel(1);
    QCOMPARE(table->contentOffset().y(), 0.0);

    // The same notch over the view lying on the feed.
    wheelAt(point, -1);
    QCOMPARE(table->contentOffset().y(), notch);
    QCOMPARE(m_window->grab(feedArea).toImage(), oneNotchDown);
    wheelAt(point, -3);
    QCOMPARE(table->contentOffset().y(), 4 * notch);
    wheelAt(point, 2);
    QCOMPARE(table->contentOffset().y(), 2 * notch);
}

void tst_QNLiveMessagesViewController::timelineOnAnotherDayReloads()
{
    showFeed();
    waitForRows(20);
    QTRY_COMPARE(requests("/index/getTimeLine").size(), 1);
    // The first timeline must be in: a tick starts no timeline load while one is under way.
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    m_server->clearRequests();
    m_timeline = QJsonObject{{QStringLiteral("n5001"), double(m_now + 2 * 86400)}};
    m_firstPage = page(5001, 1);
    tick();
    QTRY_COMPARE(requests("/live/getlist2").size(), 1);
    waitForRows(1);
    QCOMPARE(m_feed->latestId(), QStringLiteral("5001"));
}

void tst_QNLiveMessagesViewController::thousandsOfMessagesKeepFewCells()
{
    m_firstPage = page(1, 3000);
    showFeed();
    waitForRows(3000);
    TableView *table = m_feed->tableView();
    QVERIFY2(table->liveCellCount() < 30, qPrintable(QString::number(table->liveCellCount())));
    table->scrollToRow(IndexPath(0, 2999), TableView::ScrollPosition::Bottom, false);
    QVERIFY(table->indexPathsForVisibleRows().contains(IndexPath(0, 2999)));
    QVERIFY2(table->liveCellCount() < 30, qPrintable(QString::number(table->liveCellCount())));
    // A poll that appends below the reader's place leaves it where it is.
    table->scrollToRow(IndexPath(0, 1500), TableView::ScrollPosition::Top, false);
    const QPointF offset = table->contentOffset();
    m_newMessages = page(3001, 3);
    tick();
    waitForRows(3003);
    QCOMPARE(table->contentOffset(), offset);
}

void tst_QNLiveMessagesViewController::screenshot()
{
    QJsonArray messages = page(1001, 9);
    // One of the user's own questions among the editors' messages.
    messages.insert(6, message(5001, 0, QStringLiteral("<p>请问半导体板块今天还能追吗？</p>"), m_now - 1500));
    m_firstPage = messages;
    m_timeline = timelineFor(messages);
    showFeed();
    waitForRows(10);
    QTRY_VERIFY(m_feed->timeAxisView()->isVisible());
    m_feed->tableView()->scrollToRow(IndexPath(0, 5), TableView::ScrollPosition::Top, false);
    // Let the charts arrive in the bubbles that show them.
    QTRY_VERIFY([this] {
        for (TableViewCell *c : m_feed->tableView()->visibleCells()) {
            auto *cell = qobject_cast<QNLiveMessageCell *>(c);
            for (const TextAttachment &attachment : cell->textContentView()->imageAttachments()) {
                if (attachment.image.isNull())
                    return false;
            }
        }
        return true;
    }());
    Screenshot::save(m_window, QStringLiteral("live_feed"));
    QVERIFY(QMetaObject::invokeMethod(m_feed, "showMessageBannar"));
    QTRY_COMPARE(m_feed->messageBannarBar()->height(), 32);
    Screenshot::save(m_window, QStringLiteral("live_feed_banner"));
}

VELKO_TEST_MAIN(tst_QNLiveMessagesViewController)
#include "tst_qnlivemessagesviewcontroller.moc"
