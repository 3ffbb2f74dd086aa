/*
 * Drives the subscription screen inside the application's window, against a local server whose
 * subscription endpoints are served per account, and checks the reads made at creation, the
 * layout, the stock search with its dimming mask and result table, subscribe and delete with the
 * messages the recording status HUD takes, and how late list reads may change the screen. init
 * sets up the fixture, starts market data and installs the subscription handlers on the fixture's
 * server and account; cleanup tears these down in reverse. logIn seeds the demo phone's
 * subscriptions before signing in, showScreen pushes a screen onto the 个人中心 tab's stack, and
 * typeSearch enters text as a user would. Several tests hold /subs/getMy replies and release them
 * one at a time, to control which read is answered last.
 */
#include "core/services/QNRecordingStatusHUD.h"
#include "market/QNOptionalAddStockTableViewCell.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "personal/QNDynamicButton.h"
#include "personal/QNDynamicTabView.h"
#include "personal/QNSubscribeViewController.h"
#include "personal/model/QNSubscribeListModel.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/RequestsUnderWay.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/SubscriptionStandIn.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QtTest>

using Call = QNRecordingStatusHUD::Call;
// Declaring Call as a metatype lets QList<Call> be a data column in subscribe_data and be compared
// as a whole in QTRY_COMPARE.
Q_DECLARE_METATYPE(QNRecordingStatusHUD::Call)

namespace {

const QString kMain = QStringLiteral("main");

// The calls the recording HUD has taken since its last clear, each with a kind, a text and a
// delay.
QList<Call> hud() { return QNRecordingStatusHUD::processRecorder().calls(); }

QStringList titles(QNDynamicTabView *view)
{
    QStringList names;
    for (QNDynamicButton *tag : view->buttonArray())
        names << tag->title();
    return names;
}

// Gives the names consecutive ids as text, starting at firstId, all with the same time stamp; for
// example {"a", "b"} gets ids "1" and "2".
QList<SubscriptionStandIn::Subscription> subscriptions(const QStringList &names, int firstId = 1)
{
    QList<SubscriptionStandIn::Subscription> list;
    for (const QString &name : names)
        list << SubscriptionStandIn::Subscription{QString::number(firstId++), name, QStringLiteral("2016-08-01 10:00:00")};
    return list;
}

// Builds a /stock/list reply with code 1 and one data object per entry holding c, n and p from the
// entry's first three strings; QStringList::value makes any missing string empty.
QByteArray stockList(const QList<QStringList> &entries)
{
    QJsonArray data;
    for (const QStringList &entry : entries) {
        data.append(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("c"), entry.value(0)},
                                                                     {QStringLiteral("n"), entry.value(1)},
                                                                     {QStringLiteral("p"), entry.value(2)}}}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("data"), data}}).toJson();
}

} // namespace

class tst_QNSubscribeViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void readsAtCreation();
    void opening_data();
    void opening();
    void layout();
    void searchKeepsDuplicates();
    void searchLimitAndTableHeight_data();
    void searchLimitAndTableHeight();
    void emptiedTextRemovesTheTable();
    void tapOnTheMaskEndsTheSearch();
    void leavingTakesTheMaskAway();
    void opensWithoutTheSearchMask();
    void subscribe_data();
    void subscribe();
    void subscribeWhileEditing();
    void deleteTag_data();
    void deleteTag();
    void deletingTheLast_data();
    void deletingTheLast();
    void openingReadAnsweredAfterASubscribe();
    void deleteThenSubscribeWithTheOlderReadLast();
    void doubleTapSubscribesOnce();
    void openingAStock();
    void screenshot();

private:
    QNSubscribeViewController *showScreen();
    void logIn(const QStringList &names);
    void typeSearch(const QString &text);
    QNOptionalAddStockTableViewCell *row(int index) const;
    // Waits until no read of the subscriptions is under way.
    void waitForSubscriptionReads();
    // The count and the tags look as on a screen opened now, which shows `count`.
    void looksAsOpenedAfresh(const QString &count);

    // The fixture owns the window, the navigation stack, the server and the account that each test
    // uses.
    ScreenFixture m_f;
    // Reset in cleanup before the fixture is torn down, since it was installed on the fixture's
    // server.
    std::unique_ptr<SubscriptionStandIn> m_subscriptions;
    QPointer<QNSubscribeViewController> m_screen;
};

void tst_QNSubscribeViewController::initTestCase()
{
    // A fixed screen size keeps the layout numbers checked below the same on every run.
    Device::setScreenSize(375, 667);
    // Tags are added and removed at once, with no animation to wait for.
    QNDynamicTabView::setAnimationsEnabled(false);
}

void tst_QNSubscribeViewController::init()
{
    QVERIFY(m_f.setUp());
    m_f.startMarket();
    m_subscriptions = std::make_unique<SubscriptionStandIn>();
    m_subscriptions->install(m_f.server(), m_f.account());
}

void tst_QNSubscribeViewController::cleanup()
{
    m_subscriptions.reset();
    m_f.tearDown();
    // Undoes the 0 that opensWithoutTheSearchMask sets, so that hold time does not carry into the
    // next test.
    PointerShield::setHoldMilliseconds(-1);
}

void tst_QNSubscribeViewController::logIn(const QStringList &names)
{
    // The subscriptions are seeded before sign-in, so the reads sent after signing in already see
    // them.
    m_subscriptions->setSubscriptions(m_f.demoPhone(), subscriptions(names));
    m_f.signIn();
}

// As a screen of the application opens it: pushed onto the stack of a tab.
QNSubscribeViewController *tst_QNSubscribeViewController::showScreen()
{
    // Returns null when the tab's stack cannot be shown; callers wrap the call in QVERIFY.
    if (!m_f.showStack(QStringLiteral("个人中心")))
        return nullptr;
    auto *screen = new QNSubscribeViewController;
    m_f.nav()->pushViewController(screen, true);
    m_screen = screen;
    return screen;
}

void tst_QNSubscribeViewController::typeSearch(const QString &text)
{
    QLineEdit *field = m_screen->searchBar();
    // The field gets focus only when it lacks it: the window is activated first, and the helper
    // then waits until focus has landed.
    if (!field->hasFocus()) {
        QVERIFY(m_f.activateWindow());
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
    }
    // Selecting everything makes the new text replace the old search instead of adding to it.
    field->selectAll();
    // ASCII text is typed key by key; an empty text is a Backspace over the selection, which
    // clears the field and still counts as a text change.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else if (ascii)
        QTest::keyClicks(field, text);
    else // Han characters come through an input method, as one change.
        field->insert(text);
}

QNOptionalAddStockTableViewCell *tst_QNSubscribeViewController::row(int index) const
{
    // qobject_cast gives null when the row has no cell or the cell is of another type.
    return qobject_cast<QNOptionalAddStockTableViewCell *>(m_screen->contentTableView()->cellForRow(IndexPath{0, index}));
}

void tst_QNSubscribeViewController::waitForSubscriptionReads()
{
    const int port = m_f.server().port(kMain);
    QTRY_VERIFY(!requestPathsUnderWay(port).contains(QStringLiteral("/subs/getMy")));
}

void tst_QNSubscribeViewController::looksAsOpenedAfresh(const QString &count)
{
    // Grabbed before the fresh screen is pushed, since the fresh screen then covers this one.
    const QImage label = m_screen->subLabel()->grab().toImage();
    const QImage tags = m_screen->subscriptionView()->grab().toImage();
    // The fresh screen fills itself from its own reads; equal images of its label and tags show
    // the older screen ended up as a new one would be.
    auto *fresh = new QNSubscribeViewController;
    m_f.nav()->pushViewController(fresh, false);
    QTRY_COMPARE(fresh->subLabel()->text(), count);
    QCOMPARE(fresh->subLabel()->grab().toImage(), label);
    QCOMPARE(fresh->subscriptionView()->grab().toImage(), tags);
}

void tst_QNSubscribeViewController::readsAtCreation()
{
    logIn({QStringLiteral("芯片")});
    // The three reads go out when the screen is made, before its view exists.
    auto *screen = new QNSubscribeViewController;
    QVERIFY(!screen->isViewLoaded());
    QVERIFY(m_f.server().waitForRequests(3));
    QStringList paths;
    for (const RecordedRequest &request : m_f.requests(kMain))
        paths << QString::fromLatin1(request.path);
    QCOMPARE(paths.size(), 3);
    QVERIFY(paths.contains(QStringLiteral("/subs/getMy")));
    QVERIFY(paths.contains(QStringLiteral("/stock/list")));
    QVERIFY(paths.contains(QStringLiteral("/subs/get")));
    // Replies build the views they touch.
    QTRY_COMPARE(titles(screen->subscriptionView()), QStringList{QStringLiteral("芯片")});
    QVERIFY(screen->isViewLoaded());
    delete screen;
}

void tst_QNSubscribeViewController::opening_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QStringList>("names");
    // The endpoint that answers with code 0; an empty value scripts nothing.
    QTest::addColumn<QByteArray>("scriptedPath");
    QTest::addColumn<QString>("subText");
    QTest::addColumn<bool>("editShown");
    QTest::addColumn<int>("hotwordCount");

    const QStringList three{QStringLiteral("贵州茅台"), QStringLiteral("新能源汽车"), QStringLiteral("芯片")};
    QTest::newRow("three") << true << three << QByteArray() << QStringLiteral("已订阅 3") << true << 10;
    QTest::newRow("none") << true << QStringList() << QByteArray() << QStringLiteral("订阅") << false << 10;
    // Not logged in, only the stock list is read (one request, nothing held), so the screen shows
    // 暂无订阅 and no hot words.
    QTest::newRow("not logged in") << false << three << QByteArray() << QStringLiteral("暂无订阅") << false << 0;
    // A refused list read shows 暂无订阅 with no tags and no edit button, while the hot words still
    // arrive.
    QTest::newRow("refused") << true << three << QByteArray("/subs/getMy") << QStringLiteral("暂无订阅") << false << 10;
    QTest::newRow("hot words refused") << true << three << QByteArray("/subs/get") << QStringLiteral("已订阅 3") << true << 0;
}

void tst_QNSubscribeViewController::opening()
{
    QFETCH(bool, loggedIn);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, scriptedPath);
    QFETCH(QString, subText);
    QFETCH(bool, editShown);
    QFETCH(int, hotwordCount);

    if (loggedIn)
        logIn(names);
    if (!scriptedPath.isEmpty())
        m_subscriptions->setScriptedCode(scriptedPath, 0);
    // The two reads are answered once the screen is up, and what it shows is looked at
    // after their answers only: a screen still waiting shows "订阅" and no hot words,
    // which some rows expect too.
    m_f.server().holdReplies(kMain, "/subs/getMy");
    m_f.server().holdReplies(kMain, "/subs/get");
    QVERIFY(showScreen());
    // Logged in, three reads go out and two of them are held; signed out, only the stock list read
    // goes out.
    QTRY_VERIFY(m_f.requests(kMain).size() >= (loggedIn ? 3 : 1));
    QTRY_COMPARE(m_f.server().heldReplyCount(), loggedIn ? 2 : 0);
    m_f.server().releaseHeldReplies();
    const int port = m_f.server().port(kMain);
    QTRY_VERIFY(!requestPathsUnderWay(port).contains(QStringLiteral("/subs/getMy"))
                && !requestPathsUnderWay(port).contains(QStringLiteral("/subs/get")));
    QCOMPARE(m_screen->subLabel()->text(), subText);
    QCOMPARE(m_screen->editButton()->isVisible(), editShown);
    // Tags are shown only when the list read succeeded.
    if (loggedIn && scriptedPath != "/subs/getMy")
        QCOMPARE(titles(m_screen->subscriptionView()), names);
    else
        QVERIFY(m_screen->subscriptionView()->buttonArray().isEmpty());
    for (QNDynamicButton *tag : m_screen->subscriptionView()->buttonArray())
        QCOMPARE(tag->titleColor(), QColor(0x34, 0x34, 0x34));
    QCOMPARE(m_screen->hotwordView()->buttonArray().size(), hotwordCount);
    if (hotwordCount) {
        QCOMPARE(titles(m_screen->hotwordView()), m_subscriptions->hotwords());
        QCOMPARE(m_screen->hotwordView()->buttonArray().first()->titleColor(), QColor(0x88, 0x9a, 0xb5));
    }
    QCOMPARE(m_screen->title(), QStringLiteral("我的订阅"));
    QCOMPARE(m_screen->hotLabel()->text(), QStringLiteral("热词推荐"));
    // None of the rows puts up a HUD message on opening, not even when a read is refused.
    QVERIFY(hud().isEmpty());
}

void tst_QNSubscribeViewController::layout()
{
    logIn({QStringLiteral("芯片")});
    QVERIFY(showScreen());
    QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 1"));
    QWidget *view = m_screen->view();
    // The screen's view begins 64 pixels down the window, below the navigation bar.
    QCOMPARE(view->mapTo(m_f.window(), QPoint(0, 0)), QPoint(0, 64));
    QCOMPARE(m_screen->backView()->geometry(), QRect(0, 0, 375, 45));
    QCOMPARE(m_screen->searchBar()->geometry(), QRect(11, 10, 353, 25));
    QCOMPARE(m_screen->searchBar()->placeholderText(), QStringLiteral("输入股票代码／全拼／关键词添加订阅"));
    QCOMPARE(m_screen->subLabel()->geometry().topLeft(), QPoint(15, 65));
    QCOMPARE(m_screen->editButton()->geometry().right(), 375 - 15 - 1);
    QCOMPARE(m_screen->editButton()->width(), 40);
    QCOMPARE(m_screen->editButton()->y(), m_screen->subLabel()->y());
    QCOMPARE(m_screen->sublineView()->y(), m_screen->subLabel()->geometry().bottom() + 1 + 13);
    QCOMPARE(m_screen->subscriptionView()->y(), m_screen->sublineView()->geometry().bottom() + 2);
    // The tag area's height scales with the view: 150 out of every 667 pixels of view height,
    // rounded.
    QCOMPARE(m_screen->subscriptionView()->height(), qRound(150.0 / 667 * view->height()));
    QCOMPARE(m_screen->hotLabel()->y(), 250);
    QCOMPARE(m_screen->hotLabel()->x(), 15);
    QCOMPARE(m_screen->hotlineView()->y(), 250 + 15 + 10);
    QCOMPARE(m_screen->hotwordView()->y(), m_screen->hotlineView()->geometry().bottom() + 2);

    // The dimming view covers the window from below the band to the bottom.
    typeSearch(QString());
    QWidget *mask = m_screen->maskView();
    QVERIFY(mask);
    QCOMPARE(mask->parentWidget(), m_f.window());
    // The mask belongs to the window and not to the screen's view; it starts at 109 (64 plus the
    // 45-pixel band) and runs 667 − 109 = 558 pixels to the bottom.
    QCOMPARE(mask->geometry(), QRect(0, 109, 375, 558));
}

void tst_QNSubscribeViewController::searchKeepsDuplicates()
{
    logIn({});
    // 600000 is listed twice: "pf" matches both copies, and they stay as two rows; "银行" later
    // matches all four entries.
    m_f.server().setReply(kMain, "/stock/list",
                             ScriptedReply::json(stockList({{"600000", QStringLiteral("浦发银行"), "PFYH"},
                                                            {"000001", QStringLiteral("平安银行"), "PAYH"},
                                                            {"600000", QStringLiteral("浦发银行"), "PFYH"},
                                                            {"601398", QStringLiteral("工商银行"), "GSYH"}})));
    QVERIFY(showScreen());
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    typeSearch(QStringLiteral("pf"));
    QCOMPARE(m_screen->dataMArray().size(), 2);
    // The six-digit code comes back with an "sh" prefix.
    QCOMPARE(m_screen->dataMArray().at(0).code(), QStringLiteral("sh600000"));
    QCOMPARE(m_screen->dataMArray().at(1).code(), QStringLiteral("sh600000"));
    QCOMPARE(m_screen->contentTableView()->parentWidget(), m_screen->maskView());
    QCOMPARE(m_screen->contentTableView()->numberOfRows(0), 2);
    // Every row offers its add button: the screen gives them no watchlist.
    QVERIFY(!row(0)->isStockAdded());
    QVERIFY(row(0)->addButton()->isEnabled());
    QCOMPARE(row(1)->nameLabel()->text(), QStringLiteral("浦发银行 (SH600000)"));

    typeSearch(QStringLiteral("银行"));
    QCOMPARE(m_screen->dataMArray().size(), 4);
}

void tst_QNSubscribeViewController::searchLimitAndTableHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("tableHeight");

    // Rows are 43 pixels high: 5 rows give 215 and 12 give 516; 13 would need 559, more than the
    // mask's 558, so the table stops at 558; 40 matches are cut to 30 rows.
    QTest::newRow("5 results") << 5 << 5 << 215;
    QTest::newRow("12 results") << 12 << 12 << 516;
    QTest::newRow("13 reach the bottom") << 13 << 13 << 558;
    QTest::newRow("more than 30") << 40 << 30 << 558;
}

void tst_QNSubscribeViewController::searchLimitAndTableHeight()
{
    QFETCH(int, count);
    QFETCH(int, rows);
    QFETCH(int, tableHeight);

    QList<QStringList> entries;
    for (int i = 0; i < count; ++i)
        entries << QStringList{QStringLiteral("6000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("测试%1").arg(i), "CS"};
    entries << QStringList{"000001", QStringLiteral("平安银行"), "PAYH"};
    m_f.server().setReply(kMain, "/stock/list", ScriptedReply::json(stockList(entries)));
    QVERIFY(showScreen());
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    typeSearch(QStringLiteral("cs"));
    QCOMPARE(m_screen->dataMArray().size(), rows);
    QCOMPARE(m_screen->dataMArray().first().code(), QStringLiteral("sh600000"));
    // The last row's code comes from the row count, for example 30 rows end at sh600029.
    QCOMPARE(m_screen->dataMArray().last().code(), QStringLiteral("sh6000%1").arg(rows - 1, 2, 10, QLatin1Char('0')));
    TableView *table = m_screen->contentTableView();
    QCOMPARE(table->geometry(), QRect(0, 0, 375, tableHeight));
    QCOMPARE(table->rectForRow(IndexPath{0, 0}).height(), 43.0);
}

void tst_QNSubscribeViewController::emptiedTextRemovesTheTable()
{
    QVERIFY(showScreen());
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    typeSearch(QStringLiteral("600519"));
    QCOMPARE(m_screen->dataMArray().size(), 1);
    QVERIFY(m_screen->contentTableView()->isVisible());
    typeSearch(QString());
    QVERIFY(m_screen->dataMArray().isEmpty());
    // Emptied text takes the table off the mask while the mask stays up; a search with no match
    // leaves the table detached as well.
    QVERIFY(!m_screen->contentTableView()->parentWidget());
    QVERIFY(m_screen->maskView());
    QVERIFY(m_screen->maskView()->isVisible());
    typeSearch(QStringLiteral("没有这只股票"));
    QVERIFY(!m_screen->contentTableView()->parentWidget());
}

void tst_QNSubscribeViewController::tapOnTheMaskEndsTheSearch()
{
    QVERIFY(showScreen());
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    typeSearch(QStringLiteral("600519"));
    QPointer<QWidget> mask = m_screen->maskView();
    QVERIFY(mask);
    QVERIFY(m_screen->isObservingSearchText());

    // Rows and their buttons keep working under the dimming view's tap: the add
    // button answers (not logged in) and the search stays.
    QVERIFY(!m_screen->gestureRecognizerShouldReceiveTouch(row(0)->contentView()));
    QVERIFY(!m_screen->gestureRecognizerShouldReceiveTouch(row(0)->addButton()));
    QVERIFY(m_screen->gestureRecognizerShouldReceiveTouch(mask));
    QTest::mouseClick(row(0)->addButton(), Qt::LeftButton);
    // Two calls: the failure message and its timed dismissal.
    QTRY_COMPARE(hud().size(), 2);
    QCOMPARE(hud().first().text, QStringLiteral("请您先登录，再进行订阅哦"));
    QVERIFY(m_screen->maskView());
    QCOMPARE(m_screen->dataMArray().size(), 1);
    // Below the rows the tap ends the search.
    QTest::mouseClick(mask, Qt::LeftButton, {}, QPoint(100, 400));
    QVERIFY(!m_screen->maskView());
    // The mask is deleted later, so the guarded pointer is waited on until it goes null.
    QTRY_VERIFY(!mask);
    QVERIFY(m_screen->searchBar()->text().isEmpty());
    QVERIFY(!m_screen->searchBar()->hasFocus());
    QVERIFY(!m_screen->isObservingSearchText());
    // The results stay; the table went with the dimming view.
    QCOMPARE(m_screen->dataMArray().size(), 1);
    // The results stay, but the table went with the mask.
    QVERIFY(!m_screen->contentTableView()->parentWidget());

    // Searching again brings both back.
    typeSearch(QStringLiteral("600036"));
    QVERIFY(m_screen->maskView());
    QCOMPARE(m_screen->contentTableView()->parentWidget(), m_screen->maskView());
}

void tst_QNSubscribeViewController::leavingTakesTheMaskAway()
{
    QVERIFY(showScreen());
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    typeSearch(QStringLiteral("600519"));
    QVERIFY(m_screen->maskView());
    m_f.nav()->popViewControllerAnimated(false);
    // After the pop the screen may already be deleted; either way it shows no mask.
    QVERIFY(!m_screen || !m_screen->maskView());
    // Since the mask belongs to the window, the window is checked to hold no widget named
    // maskView.
    QTRY_VERIFY(m_f.window()->findChildren<QWidget *>(QStringLiteral("maskView")).isEmpty());
}

// Opened in the window the user works in, the screen shows its tags, not the search's
// dark mask: the keys the user types then start nothing, and a click into the search
// field still starts a search.
void tst_QNSubscribeViewController::opensWithoutTheSearchMask()
{
    logIn({QStringLiteral("芯片")});
    QVERIFY(m_f.showStack(QStringLiteral("个人中心")) && m_f.activateWindow());
    // The click below follows the push at once, as no double click does.
    PointerShield::setHoldMilliseconds(0);
    auto *screen = new QNSubscribeViewController;
    m_f.nav()->pushViewController(screen, true);
    m_screen = screen;
    QTRY_VERIFY(screen->view()->isVisible());
    QTRY_COMPARE(titles(screen->subscriptionView()), QStringList{QStringLiteral("芯片")});
    QTRY_VERIFY(screen->optionalAddStocksListModel()->hasLoadedList());
    QWindow *window = m_f.window()->windowHandle();
    // A key typed with nothing focused must not start a search.
    QTest::keyClick(window, Qt::Key_6);
    QVERIFY(!screen->maskView());
    QVERIFY(screen->searchBar()->text().isEmpty());
    // Reads the lightness of a pixel near the top right of the hot label, in window coordinates:
    // above 180 means the screen is undimmed, below 120 means the mask covers it.
    const auto lightness = [this, screen] {
        const QImage shot = m_f.window()->grab().toImage();
        QWidget *label = screen->hotLabel();
        return shot.pixelColor(label->mapTo(m_f.window(), QPoint(label->width() - 2, 1))).lightness();
    };
    QVERIFY2(lightness() > 180, qPrintable(QString::number(lightness())));

    QLineEdit *field = screen->searchBar();
    QTest::mouseClick(window, Qt::LeftButton, {}, field->mapTo(m_f.window(), field->rect().center()));
    QTRY_VERIFY(screen->maskView() && screen->maskView()->isVisible());
    QVERIFY2(lightness() < 120, qPrintable(QString::number(lightness())));
}

void tst_QNSubscribeViewController::subscribe_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QByteArray>("refusedPath");
    QTest::addColumn<bool>("closed");
    // messages lists the HUD calls expected, in order; tags lists the tag titles expected once
    // they are done.
    QTest::addColumn<QList<Call>>("messages");
    QTest::addColumn<QStringList>("tags");

    const QStringList before{QStringLiteral("白酒")};
    const QStringList after{QStringLiteral("白酒"), QStringLiteral("贵州茅台")};
    QTest::newRow("accepted") << true << QByteArray() << false
                              << QList<Call>{{QNRecordingStatusHUD::Success, QStringLiteral("订阅成功")},
                                             {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}}
                              << after;
    QTest::newRow("refused") << true << QByteArray("/subs/addMy") << false
                             << QList<Call>{{QNRecordingStatusHUD::Failure, QStringLiteral("订阅失败")},
                                            {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}}
                             << before;
    // Sent, and the link broke before the answer: the server may hold it.
    QTest::newRow("link broken after it went out")
        << true << QByteArray("/subs/addMy") << true
        << QList<Call>{{QNRecordingStatusHUD::Info, QStringLiteral("订阅结果未知，请稍后查看")},
                       {QNRecordingStatusHUD::DismissWithDelay, QString(), 3.0}}
        << before;
    QTest::newRow("not logged in") << false << QByteArray() << false
                                   << QList<Call>{{QNRecordingStatusHUD::Failure, QStringLiteral("请您先登录，再进行订阅哦")},
                                                  {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}}
                                   << QStringList();
    // The server took it; only the second read failed.
    QTest::newRow("re-read fails") << true << QByteArray("/subs/getMy") << false
                                   << QList<Call>{{QNRecordingStatusHUD::Success, QStringLiteral("订阅成功")},
                                                  {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}}
                                   << before;
}

void tst_QNSubscribeViewController::subscribe()
{
    QFETCH(bool, loggedIn);
    QFETCH(QByteArray, refusedPath);
    QFETCH(bool, closed);
    QFETCH(QList<Call>, messages);
    QFETCH(QStringList, tags);

    if (loggedIn)
        logIn({QStringLiteral("白酒")});
    QVERIFY(showScreen());
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    if (loggedIn)
        QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 1"));
    typeSearch(QStringLiteral("600519"));
    // Scripted only after the list has loaded and the search is typed, so only the subscribe and
    // its read afterwards meet it.
    if (closed) {
        ScriptedReply reply;
        reply.closeWithoutReply = true;
        m_f.server().setReply(kMain, refusedPath, reply);
    } else if (!refusedPath.isEmpty()) {
        m_subscriptions->setScriptedCode(refusedPath, 0);
    }
    // Clears the HUD, so only the subscribe's messages are compared.
    QNRecordingStatusHUD::processRecorder().clear();
    row(0)->addButton()->sendTouchUpInside();
    QTRY_COMPARE(hud(), messages);
    QCOMPARE(titles(m_screen->subscriptionView()), tags);
    // One tag per record, none left over from before.
    QCOMPARE(m_screen->subscriptionView()->contentView()->findChildren<QNDynamicButton *>().size(), tags.size());
    // Checked only when everything succeeded: the server, the count, the row's subscribeList and
    // the edit button all reflect two subscriptions.
    if (loggedIn && refusedPath.isEmpty()) {
        QCOMPARE(m_subscriptions->subscriptionNames(m_f.demoPhone()), tags);
        QCOMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 2"));
        QCOMPARE(row(0)->subscribeList().size(), 2);
        QVERIFY(m_screen->editButton()->isVisible());
    }
}

void tst_QNSubscribeViewController::subscribeWhileEditing()
{
    logIn({QStringLiteral("白酒")});
    QVERIFY(showScreen());
    QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 1"));
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    m_screen->editButton()->sendTouchUpInside();
    // state() is true while the screen is in edit mode, with 完成 shown in red.
    QVERIFY(m_screen->state());
    QCOMPARE(m_screen->editButton()->title(), QStringLiteral("完成"));
    QCOMPARE(m_screen->editButton()->titleColor(), QColor(Qt::red));
    QVERIFY(m_screen->subscriptionView()->buttonArray().first()->deleteButton()->isVisible());

    typeSearch(QStringLiteral("600519"));
    row(0)->addButton()->sendTouchUpInside();
    // The subscribe rebuilds the tags, now two.
    QTRY_COMPARE(m_screen->subscriptionView()->buttonArray().size(), 2);
    // Rebuilt tags come without badges while the button still says "完成".
    QCOMPARE(m_screen->editButton()->title(), QStringLiteral("完成"));
    for (QNDynamicButton *tag : m_screen->subscriptionView()->buttonArray())
        QVERIFY(!tag->deleteButton()->isVisible());
    m_screen->editButton()->sendTouchUpInside();
    QVERIFY(!m_screen->state());
    QCOMPARE(m_screen->editButton()->title(), QStringLiteral("编辑"));
    QCOMPARE(m_screen->editButton()->titleColor(), QColor(0x81, 0x83, 0x8d));
    QVERIFY(!m_screen->subscriptionView()->isEdit());
}

void tst_QNSubscribeViewController::deleteTag_data()
{
    QTest::addColumn<QString>("failure"); // "", "refused", "closed"

    QTest::newRow("accepted") << QString();
    QTest::newRow("refused") << QStringLiteral("refused");
    QTest::newRow("link broken after it went out") << QStringLiteral("closed");
}

void tst_QNSubscribeViewController::deleteTag()
{
    QFETCH(QString, failure);

    logIn({});
    // "7" and "007" differ only as text, so the delete request must carry "007" exactly as the
    // server gave it.
    m_subscriptions->setSubscriptions(m_f.demoPhone(), {{"7", QStringLiteral("白酒"), "t"},
                                               {"007", QStringLiteral("芯片"), "t"},
                                               {"8", QStringLiteral("券商"), "t"}});
    QVERIFY(showScreen());
    QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 3"));
    if (failure == QLatin1String("refused")) {
        m_subscriptions->setScriptedCode("/subs/delMy", 0);
    } else if (failure == QLatin1String("closed")) {
        ScriptedReply reply;
        reply.closeWithoutReply = true;
        m_f.server().setReply(kMain, "/subs/delMy", reply);
    }
    m_screen->editButton()->sendTouchUpInside();
    // The middle tag; its frame is kept to compare with the tag that comes back.
    QNDynamicButton *chip = m_screen->subscriptionView()->buttonArray().at(1);
    const QRectF place = chip->frame();
    // Clears the recorded requests so the delete's request is found on its own.
    m_f.server().clearRequests();
    chip->deleteButton()->sendTouchUpInside();
    // Gone at once, whatever the server will say.
    QCOMPARE(titles(m_screen->subscriptionView()), (QStringList{QStringLiteral("白酒"), QStringLiteral("券商")}));
    QTRY_VERIFY(!m_f.requests(kMain, "/subs/delMy").isEmpty());
    // The id goes back as the server's text.
    QCOMPARE(m_f.requests(kMain, "/subs/delMy").first().queryValue(QStringLiteral("subid")),
             QStringLiteral("007"));

    if (failure.isEmpty()) {
        QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 2"));
        QCOMPARE(m_subscriptions->subscriptionNames(m_f.demoPhone()), (QStringList{QStringLiteral("白酒"), QStringLiteral("券商")}));
        QVERIFY(hud().isEmpty());
        return;
    }
    // The tag comes back in its place, still deletable, and the user is told: that it
    // failed, or (the answer lost) that it may be deleted.
    if (failure == QLatin1String("closed")) {
        QTRY_COMPARE(hud(), (QList<Call>{{QNRecordingStatusHUD::Info, QStringLiteral("删除结果未知，请稍后查看")},
                                         {QNRecordingStatusHUD::DismissWithDelay, QString(), 3.0}}));
    } else {
        QTRY_COMPARE(hud(), (QList<Call>{{QNRecordingStatusHUD::Failure, QStringLiteral("删除失败")},
                                         {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}}));
    }
    QCOMPARE(titles(m_screen->subscriptionView()),
             (QStringList{QStringLiteral("白酒"), QStringLiteral("芯片"), QStringLiteral("券商")}));
    QNDynamicButton *back = m_screen->subscriptionView()->buttonArray().at(1);
    // The restored tag takes its old frame and keeps its id as tagText.
    QCOMPARE(back->frame(), place);
    QCOMPARE(back->tagText(), QStringLiteral("007"));
    QVERIFY(back->deleteButton()->isVisible());
    QCOMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 3"));
    // A failed or lost delete leaves all three on the server.
    QCOMPARE(m_subscriptions->subscriptionNames(m_f.demoPhone()).size(), 3);
}

void tst_QNSubscribeViewController::deletingTheLast_data()
{
    QTest::addColumn<bool>("rereadFails");
    QTest::newRow("re-read succeeds") << false;
    QTest::newRow("re-read fails") << true;
}

void tst_QNSubscribeViewController::deletingTheLast()
{
    QFETCH(bool, rereadFails);

    logIn({QStringLiteral("白酒")});
    QVERIFY(showScreen());
    QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 1"));
    m_screen->editButton()->sendTouchUpInside();
    if (rereadFails)
        m_f.server().setReply(kMain, "/subs/getMy", ScriptedReply::json(R"({"code":0})"));
    m_screen->subscriptionView()->buttonArray().first()->deleteButton()->sendTouchUpInside();
    if (rereadFails) {
        // A failed read after the delete shows 暂无订阅 and hides the edit button, reset to 编辑; a
        // successful one shows 已订阅 0 and keeps it visible.
        QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("暂无订阅"));
        QVERIFY(!m_screen->editButton()->isVisible());
        QCOMPARE(m_screen->editButton()->title(), QStringLiteral("编辑"));
    } else {
        QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 0"));
        QVERIFY(m_screen->editButton()->isVisible());
    }
    QVERIFY(m_screen->subscriptionView()->buttonArray().isEmpty());
    QVERIFY(m_subscriptions->subscriptionNames(m_f.demoPhone()).isEmpty());
}

// The list read at opening is answered only after the read a subscribe made: it
// predates the subscribe and must change nothing (its tags would show twice).
void tst_QNSubscribeViewController::openingReadAnsweredAfterASubscribe()
{
    logIn({QStringLiteral("白酒")});
    // Holds the opening read, so the subscribe's read after it becomes the second held reply.
    m_f.server().holdReplies(kMain, "/subs/getMy");
    QVERIFY(showScreen());
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    typeSearch(QStringLiteral("600519"));
    QNRecordingStatusHUD::processRecorder().clear();
    row(0)->addButton()->sendTouchUpInside();
    QTRY_COMPARE(m_f.server().heldReplyCount(), 2);

    const QStringList both{QStringLiteral("白酒"), QStringLiteral("贵州茅台")};
    // The later held read, the subscribe's, is released first and shows both tags; then the
    // opening read is released and must change nothing.
    QVERIFY(m_f.server().releaseHeldReply(1));
    QTRY_COMPARE(titles(m_screen->subscriptionView()), both);
    m_f.server().releaseHeldReplies();
    waitForSubscriptionReads();
    QCOMPARE(titles(m_screen->subscriptionView()), both);
    QCOMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 2"));
    QCOMPARE(hud(), (QList<Call>{{QNRecordingStatusHUD::Success, QStringLiteral("订阅成功")},
                                 {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}}));
    // The screen must now match a freshly opened one.
    looksAsOpenedAfresh(QStringLiteral("已订阅 2"));
}

// A delete's read and then a subscribe's, the delete's answered last: it predates
// the subscribe and must not set the count back.
void tst_QNSubscribeViewController::deleteThenSubscribeWithTheOlderReadLast()
{
    logIn({QStringLiteral("白酒"), QStringLiteral("芯片")});
    QVERIFY(showScreen());
    QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 2"));
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    // Held only after opening, so only the delete's read and then the subscribe's are held.
    m_f.server().holdReplies(kMain, "/subs/getMy");
    m_screen->editButton()->sendTouchUpInside();
    // Deletes 芯片, the second tag.
    m_screen->subscriptionView()->buttonArray().at(1)->deleteButton()->sendTouchUpInside();
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    typeSearch(QStringLiteral("600519"));
    QNRecordingStatusHUD::processRecorder().clear();
    row(0)->addButton()->sendTouchUpInside();
    QTRY_COMPARE(m_f.server().heldReplyCount(), 2);

    const QStringList kept{QStringLiteral("白酒"), QStringLiteral("贵州茅台")};
    // The subscribe's read is answered first, and the delete's older read arrives after it.
    QVERIFY(m_f.server().releaseHeldReply(1));
    QTRY_COMPARE(titles(m_screen->subscriptionView()), kept);
    m_f.server().releaseHeldReplies();
    waitForSubscriptionReads();
    QCOMPARE(m_subscriptions->subscriptionNames(m_f.demoPhone()), kept);
    QCOMPARE(titles(m_screen->subscriptionView()), kept);
    QCOMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 2"));
    QCOMPARE(hud(), (QList<Call>{{QNRecordingStatusHUD::Success, QStringLiteral("订阅成功")},
                                 {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}}));
    looksAsOpenedAfresh(QStringLiteral("已订阅 2"));
}

// Two taps on "+" before the answer: one subscribe reaches the server, and the
// user is told once that it worked.
void tst_QNSubscribeViewController::doubleTapSubscribesOnce()
{
    logIn({QStringLiteral("白酒")});
    QVERIFY(showScreen());
    QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 1"));
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    typeSearch(QStringLiteral("600519"));
    QNRecordingStatusHUD::processRecorder().clear();
    m_f.server().clearRequests();
    QNOptionalAddStockTableViewCell *cell = row(0);
    // Two touches back to back, before any reply arrives.
    cell->addButton()->sendTouchUpInside();
    cell->addButton()->sendTouchUpInside();

    const QList<Call> told{{QNRecordingStatusHUD::Success, QStringLiteral("订阅成功")},
                           {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}};
    QTRY_COMPARE(hud(), told);
    // Flushes and waits out the reads, so a second subscribe would have been recorded by the time
    // the count is checked.
    QVERIFY(m_f.flush());
    waitForSubscriptionReads();
    QCOMPARE(m_f.requests(kMain, "/subs/addMy").size(), 1);
    QCOMPARE(hud(), told);
    const QStringList both{QStringLiteral("白酒"), QStringLiteral("贵州茅台")};
    QCOMPARE(titles(m_screen->subscriptionView()), both);
    QCOMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 2"));
}

void tst_QNSubscribeViewController::openingAStock()
{
    QVERIFY(showScreen());
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    typeSearch(QStringLiteral("600000"));
    QCOMPARE(m_screen->dataMArray().size(), 1);
    // Selects the row by calling the table delegate directly, without a click.
    m_screen->didSelectRow(m_screen->contentTableView(), IndexPath{0, 0});
    auto *detail = qobject_cast<QNStockDetailViewController *>(m_f.nav()->topViewController());
    QVERIFY(detail);
    QCOMPARE(detail->stockCode(), QStringLiteral("sh600000"));
    // The title is the name, a newline, then the market and the code.
    QCOMPARE(detail->title(), QStringLiteral("浦发银行\nSH:600000"));
    // Covered by the detail screen, the dimming view is gone.
    QVERIFY(!m_screen->maskView());
}

void tst_QNSubscribeViewController::screenshot()
{
    // Seven names, enough to fill more than one line of tags.
    logIn({QStringLiteral("贵州茅台"), QStringLiteral("新能源汽车"), QStringLiteral("招商银行"), QStringLiteral("人工智能"),
           QStringLiteral("锂电池"), QStringLiteral("中国平安"), QStringLiteral("5G")});
    QVERIFY(showScreen());
    QTRY_COMPARE(m_screen->subLabel()->text(), QStringLiteral("已订阅 7"));
    QTRY_COMPARE(m_screen->hotwordView()->buttonArray().size(), 10);
    Screenshot::save(m_f.window(), QStringLiteral("subscribe_tags"));
    m_screen->editButton()->sendTouchUpInside();
    Screenshot::save(m_f.window(), QStringLiteral("subscribe_editing"));
    // The search needs the stock list loaded before text is typed.
    QTRY_VERIFY(m_screen->optionalAddStocksListModel()->hasLoadedList());
    typeSearch(QStringLiteral("银行"));
    QVERIFY(!m_screen->dataMArray().isEmpty());
    Screenshot::save(m_f.window(), QStringLiteral("subscribe_search"));
}

VELKO_TEST_MAIN(tst_QNSubscribeViewController)
#include "tst_qnsubscribeviewcontroller.moc"
