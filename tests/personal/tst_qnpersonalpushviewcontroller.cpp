/*
 * Drives the personal push preferences screen inside a real window and navigation stack, against a
 * local server whose replies each test can hold, delay or refuse, and checks its three rows, its
 * two switches and what each change sends. init builds a fresh environment, signs in the demo
 * account, sets the shared push model's filter to both authors and shows a window with a base
 * screen under a navigation controller. open pushes a new screen, which asks the server for its
 * tags at /idevice/gettags. The tests order that reply against the user's toggles to see whether
 * the switches follow the model's filter or the server's tags. toggle looks each switch up again
 * on every call, because a reload rebuilds the cells.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/services/QNAuthorFilteredModel.h"
#include "core/services/QNPushModel.h"
#include "personal/QNPersonalPushViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "support/PersonalStandInEnvironment.h"
#include "support/PushStatsStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/WindowSwitch.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QJsonArray>
#include <QtTest>

// Qt Test runs each private slot as one test, with init before it and cleanup after it; a slot
// ending in _data supplies the rows for the slot of the same name.
class tst_QNPersonalPushViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void rows();
    void separatorsRunEdgeToEdge();
    void switchesStartFromTheServersTags_data();
    void switchesStartFromTheServersTags();
    void unreadableFilterLeavesTheModelsFilter_data();
    void unreadableFilterLeavesTheModelsFilter();
    void switchChangesOnTheWire();
    void tabAndSpaceChangeWhatIsPushed();
    void windowComingBackFlipsNoChoice();
    void lateReadKeepsTheUsersChange_data();
    void lateReadKeepsTheUsersChange();
    void switchesReopenAsSet();
    void closedBeforeTheReply();

private:
    QNPersonalPushViewController *open();
    Switch *toggle(const char *name) const;

    // Made anew by init for each test, so each test starts with its own server state and recorded
    // statistics; cleanup resets it only after the window is deleted.
    std::unique_ptr<PersonalStandInEnvironment> m_env;
    Window *m_window = nullptr;
    QNNavigationController *m_nav = nullptr;
    // Guarded pointer that goes null once the navigation controller pops and deletes the screen;
    // tests wait on QTRY_VERIFY(!m_screen) for that before opening the screen again.
    QPointer<QNPersonalPushViewController> m_screen;
};

void tst_QNPersonalPushViewController::initTestCase()
{
    // Pushes and pops then run without a transition, so the screen's view is in place straight
    // after open() and gone straight after a pop.
    NavigationController::setAnimationsEnabled(false);
}

void tst_QNPersonalPushViewController::init()
{
    m_env = std::make_unique<PersonalStandInEnvironment>();
    QVERIFY(m_env->isListening());
    m_env->signInDemo();
    // The push model is shared and outlives each test, so its filter is set back to both authors
    // here and one test's choice cannot carry into the next.
    QNPushModel::sharedModel().setAuthorFilter(QNAuthorFilterBoth);
    m_window = new Window;
    m_window->resize(375, 667);
    // The base screen gives open() a stack to push onto and something to return to when a test
    // pops the push screen.
    m_nav = new QNNavigationController(new QNBaseViewController);
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_QNPersonalPushViewController::cleanup()
{
    // The window is deleted first, taking the navigation stack and any open screen with it, before
    // the environment and its server are reset.
    delete m_window;
    m_window = nullptr;
    m_env.reset();
}

QNPersonalPushViewController *tst_QNPersonalPushViewController::open()
{
    m_screen = new QNPersonalPushViewController;
    // The push is animated, but with animations off it completes at once.
    m_nav->pushViewController(m_screen, true);
    return m_screen;
}

// The switch of the row on screen now (a reload makes the rows anew).
Switch *tst_QNPersonalPushViewController::toggle(const char *name) const
{
    // Row 0 is the notice row and has no switch; row 1 holds changesBoySwitch, and any other name
    // maps to row 2, which holds emergencyBoySwitch.
    const int row = QByteArray(name) == "changesBoySwitch" ? 1 : 2;
    TableViewCell *cell = m_screen->tableView()->cellForRow(IndexPath(0, row));
    // Returns null while the row has no cell yet; the tests that wait for the cells call this
    // inside QTRY_VERIFY and rely on that null.
    return cell ? cell->findChild<Switch *>(QString::fromLatin1(name)) : nullptr;
}

void tst_QNPersonalPushViewController::rows()
{
    // Until the server's tags arrive the switches show the filter the device holds.
    m_env->server().holdReplies(QStringLiteral("main"), "/idevice/gettags");
    // With the tags reply held and the filter set to breaking news only, the switches can show
    // nothing but this filter: changes off and emergency on.
    QNPushModel::sharedModel().setAuthorFilter(QNAuthorFilterBreakingNews);
    open();
    QCOMPARE(m_screen->title(), QStringLiteral("直播推送"));
    TableView *table = m_screen->tableView();
    QCOMPARE(table->numberOfRows(0), 3);
    // Each row is checked at 45 pixels high, using the last row.
    QCOMPARE(table->rectForRow(IndexPath(0, 2)).height(), 45.0);
    QStringList texts;
    for (int i = 0; i < 3; ++i)
        texts << table->cellForRow(IndexPath(0, i))->findChild<Label *>(QStringLiteral("rowLabel"))->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("新消息通知（设置结果5分钟后生效）"), QStringLiteral("接收异动君消息"),
                                 QStringLiteral("接收突发君消息")}));
    // The notice row carries text only, with no switch of its own.
    QVERIFY(!table->cellForRow(IndexPath(0, 0))->findChild<Switch *>());
    QVERIFY(!toggle("changesBoySwitch")->isOn());
    QVERIFY(toggle("emergencyBoySwitch")->isOn());
}

// The lines between the rows, as the window shows them, run the whole width.
void tst_QNPersonalPushViewController::separatorsRunEdgeToEdge()
{
    open();
    TableView *table = m_screen->tableView();
    // Waits for the last row to be laid out and visible, so the grab below shows all the lines.
    QTRY_VERIFY(table->cellForRow(IndexPath(0, 2)) && table->cellForRow(IndexPath(0, 2))->isVisible());
    const QImage shot = m_window->grab().toImage();
    const QColor line(0xdd, 0xdd, 0xdd);
    // Only rows 0 and 1 are checked: those are the lines that lie between rows.
    for (int row = 0; row < 2; ++row) {
        TableViewCell *cell = table->cellForRow(IndexPath(0, row));
        // y is the bottom pixel row of the cell in window coordinates, where its separator is
        // drawn.
        const int y = cell->mapTo(m_window, QPoint(0, cell->height() - 1)).y();
        const int left = cell->mapTo(m_window, QPoint(0, 0)).x();
        // Stays -1 when no pixel of the line's colour is found, which fails the comparison below.
        int lineStart = -1;
        for (int x = left; x < left + cell->width(); ++x) {
            if (shot.pixelColor(x, y) == line) {
                lineStart = x - left;
                break;
            }
        }
        // A start of 0 together with a line-coloured last pixel means the line has no inset at
        // either end.
        QCOMPARE(lineStart, 0);
        QCOMPARE(shot.pixelColor(left + cell->width() - 1, y), line);
    }
    Screenshot::save(m_window, QStringLiteral("personal_push_preferences_separators"));
}

void tst_QNPersonalPushViewController::switchesStartFromTheServersTags_data()
{
    // Tag "1" drives the emergency switch and "2" the changes switch; the first two rows show that
    // order does not matter and the last that an empty list turns both off.
    QTest::addColumn<QJsonArray>("tags");
    QTest::addColumn<bool>("changesBoy");
    QTest::addColumn<bool>("emergencyBoy");
    QTest::newRow("1 and 2") << QJsonArray{"1", "2"} << true << true;
    QTest::newRow("2 and 1") << QJsonArray{"2", "1"} << true << true;
    QTest::newRow("only 1") << QJsonArray{"1"} << false << true;
    QTest::newRow("only 2") << QJsonArray{"2"} << true << false;
    QTest::newRow("none") << QJsonArray{} << false << false;
}

void tst_QNPersonalPushViewController::switchesStartFromTheServersTags()
{
    QFETCH(QJsonArray, tags);
    QFETCH(bool, changesBoy);
    QFETCH(bool, emergencyBoy);
    m_env->pushStats()->setServerTags(tags);
    open();
    // Opening the screen sends exactly one tags read.
    QTRY_COMPARE(m_env->pushStats()->tagReads(), 1);
    // QTRY is needed because the screen applies the tags only when the reply arrives.
    QTRY_COMPARE(m_screen->enableChangesBoy(), changesBoy);
    QTRY_COMPARE(m_screen->enableEmergencyBoy(), emergencyBoy);
    QCOMPARE(toggle("changesBoySwitch")->isOn(), changesBoy);
    QCOMPARE(toggle("emergencyBoySwitch")->isOn(), emergencyBoy);
    // Only one data row saves a screenshot, so the file is written once per run.
    if (QByteArray(QTest::currentDataTag()) == "only 1")
        Screenshot::save(m_window, QStringLiteral("personal_push_preferences"));
}

void tst_QNPersonalPushViewController::unreadableFilterLeavesTheModelsFilter_data()
{
    QTest::addColumn<QString>("mode");
    // "refused" has the server answer the read with code 0; "logged out" signs out, so no read is
    // sent and tagReads stays 0.
    QTest::newRow("refused") << "refused";
    QTest::newRow("logged out") << "logged out";
}

// Without the server's tags the switches show what the push model holds, and a
// change moves that filter: the screen and the model never disagree.
void tst_QNPersonalPushViewController::unreadableFilterLeavesTheModelsFilter()
{
    QFETCH(QString, mode);
    // The server holds both tags, so switches showing both would mean the unusable reply had been
    // applied.
    m_env->pushStats()->setServerTags(QJsonArray{"1", "2"});
    if (mode == QLatin1String("refused"))
        m_env->pushStats()->setTagsCode(0);
    else
        PersonalStandInEnvironment::signOut();
    // Changes only (changes on, emergency off) differs from the server's tags, so the checks below
    // can tell which source the switches show.
    QNPushModel::sharedModel().setAuthorFilter(QNAuthorFilterUnusualMoves);
    // Must stay at zero: with no tags read, the model's filter is never refreshed.
    QSignalSpy refreshed(&QNPushModel::sharedModel(), &QNPushModel::authorFilterRefreshed);
    open();
    if (mode == QLatin1String("refused"))
        QTRY_COMPARE(m_env->pushStats()->tagReads(), 1);
    else
        QCOMPARE(m_env->pushStats()->tagReads(), 0);
    const int mainPort = m_env->server().port(QStringLiteral("main"));
    // Waits until the tags read is no longer under way, so the checks see the screen after the
    // refused reply, or with no read at all.
    QTRY_VERIFY(!requestPathsUnderWay(mainPort).contains(QStringLiteral("/idevice/gettags")));
    QCOMPARE(refreshed.size(), 0);
    QVERIFY(toggle("changesBoySwitch")->isOn());
    QVERIFY(!toggle("emergencyBoySwitch")->isOn());

    // Emergency on over changes only gives both authors, and both the model and the two switches
    // must agree on it.
    toggle("emergencyBoySwitch")->toggle();
    QCOMPARE(QNPushModel::sharedModel().authorFilter(), unsigned(QNAuthorFilterBoth));
    QVERIFY(toggle("changesBoySwitch")->isOn());
    QVERIFY(toggle("emergencyBoySwitch")->isOn());
}

// Each change is one statistics action and one transition of the push model,
// which registers the new tags with the server.
void tst_QNPersonalPushViewController::switchChangesOnTheWire()
{
    // Tags "1" open the screen with emergency only.
    m_env->pushStats()->setServerTags(QJsonArray{"1"});
    open();
    QTRY_VERIFY(!m_screen->enableChangesBoy() && m_screen->enableEmergencyBoy());
    // Clears the opening's read and any earlier events, so the counts below come only from the two
    // toggles.
    m_env->pushStats()->clear();

    // Changes on over emergency only gives both authors, registered as tags "1,2" with method
    // "replace".
    toggle("changesBoySwitch")->toggle();
    QVERIFY(m_screen->enableChangesBoy());
    QCOMPARE(QNPushModel::sharedModel().authorFilter(), unsigned(QNAuthorFilterBoth));
    QTRY_COMPARE(m_env->pushStats()->registrations().size(), 1);
    QCOMPARE(m_env->pushStats()->registrations().first().value(QStringLiteral("tags")).toString(), QStringLiteral("1,2"));
    QCOMPARE(m_env->pushStats()->registrations().first().value(QStringLiteral("method")).toString(), QStringLiteral("replace"));

    // Emergency off from both leaves changes only, registered as tags "2".
    toggle("emergencyBoySwitch")->toggle();
    QVERIFY(!m_screen->enableEmergencyBoy());
    QCOMPARE(QNPushModel::sharedModel().authorFilter(), unsigned(QNAuthorFilterUnusualMoves));
    QTRY_COMPARE(m_env->pushStats()->registrations().size(), 2);
    QCOMPARE(m_env->pushStats()->registrations().last().value(QStringLiteral("tags")).toString(), QStringLiteral("2"));

    // One statistics event per toggle, in the order the switches were flipped.
    QTRY_COMPARE(m_env->pushStats()->events().size(), 2);
    QVERIFY(m_env->pushStats()->events().at(0).contains(QStringLiteral("changeBoyPushOn")));
    QVERIFY(m_env->pushStats()->events().at(1).contains(QStringLiteral("emergencyBoyPushOff")));
}

// The keyboard alone: Tab reaches 接收异动君消息's switch, then 接收突发君消息's, and
// Space flips the one reached; each change goes to the push server.
void tst_QNPersonalPushViewController::tabAndSpaceChangeWhatIsPushed()
{
    m_env->pushStats()->setServerTags(QJsonArray{"1"});
    open();
    // The server's tags shown: only 突发君.
    QTRY_VERIFY(toggle("changesBoySwitch") && !toggle("changesBoySwitch")->isOn());
    QVERIFY(toggle("emergencyBoySwitch")->isOn());
    QTRY_VERIFY(toggle("changesBoySwitch")->isVisible());
    m_env->pushStats()->clear();
    // Key clicks go to the active window's focus widget, so the window must be active before any
    // Tab.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QWindow *window = m_window->windowHandle();

    // The first Tab, from no focus, lands on the changes switch in row 1.
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), toggle("changesBoySwitch"));
    Screenshot::save(m_window, QStringLiteral("personal_push_preferences_keyboard"));
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(toggle("changesBoySwitch")->isOn());
    QTRY_COMPARE(m_env->pushStats()->registrations().size(), 1);
    QCOMPARE(m_env->pushStats()->registrations().first().value(QStringLiteral("tags")).toString(),
             QStringLiteral("1,2"));

    // The second Tab moves on to the emergency switch; Space turns it off, leaving tags "2".
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), toggle("emergencyBoySwitch"));
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(!toggle("emergencyBoySwitch")->isOn());
    QTRY_COMPARE(m_env->pushStats()->registrations().size(), 2);
    QCOMPARE(m_env->pushStats()->registrations().last().value(QStringLiteral("tags")).toString(), QStringLiteral("2"));
    QVERIFY(toggle("changesBoySwitch")->isOn());
}

// The user goes to another window and back, with no click between, and presses
// Space and Return: no choice flips and nothing goes to the push server. Tab then
// reaches 接收异动君消息's switch, and Space turns it on, once.
void tst_QNPersonalPushViewController::windowComingBackFlipsNoChoice()
{
    m_env->pushStats()->setServerTags(QJsonArray{"1"});
    open();
    QTRY_VERIFY(toggle("changesBoySwitch") && !toggle("changesBoySwitch")->isOn());
    QTRY_VERIFY(toggle("changesBoySwitch")->isVisible());
    QVERIFY(toggle("emergencyBoySwitch")->isOn());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_env->pushStats()->clear();
    // Picture of the screen at rest, compared pixel for pixel after the return, so any focus frame
    // or flipped switch would show.
    const QImage atRest = m_screen->view()->grab().toImage();

    // Activates another window and then this one again, with no click in between.
    QVERIFY(switchToAnotherWindowAndBack(m_window));
    QWindow *window = m_window->windowHandle();
    // With nothing reached by Tab, Space and Return must flip nothing and send nothing.
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(!toggle("changesBoySwitch")->isOn());
    QVERIFY(toggle("emergencyBoySwitch")->isOn());
    QCOMPARE(m_screen->view()->grab().toImage(), atRest);

    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(toggle("changesBoySwitch")->isOn());
    QVERIFY(toggle("emergencyBoySwitch")->isOn());
    QTRY_COMPARE(m_env->pushStats()->registrations().size(), 1);
    // Waits until no request of any path is under way, then checks the count again, so a late
    // second registration would show up.
    QTRY_VERIFY(requestPathsUnderWay(m_env->server().port(QStringLiteral("main"))).isEmpty());
    QCOMPARE(m_env->pushStats()->registrations().size(), 1);
    QCOMPARE(m_env->pushStats()->registrations().first().value(QStringLiteral("tags")).toString(),
             QStringLiteral("1,2"));
}

void tst_QNPersonalPushViewController::lateReadKeepsTheUsersChange_data()
{
    QTest::addColumn<QByteArray>("flipped");
    QTest::addColumn<bool>("changesBoy");
    QTest::addColumn<bool>("emergencyBoy");
    QTest::addColumn<QString>("tags");
    // The device holds "only 突发君"; the server's answer (nothing pushed) is on its way.
    QTest::newRow("异动君 on") << QByteArray("changesBoySwitch") << true << true << "1,2";
    QTest::newRow("突发君 off") << QByteArray("emergencyBoySwitch") << false << false << "0";
}

// A tags read asked for when the screen opened, answered after the user flipped a
// switch: the server took the change already, and the screen keeps showing it.
void tst_QNPersonalPushViewController::lateReadKeepsTheUsersChange()
{
    QFETCH(QByteArray, flipped);
    QFETCH(bool, changesBoy);
    QFETCH(bool, emergencyBoy);
    QFETCH(QString, tags);
    m_env->pushStats()->setServerTags(QJsonArray{});
    QNPushModel::sharedModel().setAuthorFilter(QNAuthorFilterBreakingNews);
    // Holding the tags read makes its answer arrive after the user's change.
    m_env->server().holdReplies(QStringLiteral("main"), "/idevice/gettags");
    open();
    QTRY_COMPARE(m_env->pushStats()->tagReads(), 1);
    QVERIFY(!toggle("changesBoySwitch")->isOn());
    QVERIFY(toggle("emergencyBoySwitch")->isOn());

    toggle(flipped.constData())->toggle();
    // The change registers while the opening read is still held.
    QTRY_COMPARE(m_env->pushStats()->registrations().size(), 1);
    QCOMPARE(m_env->pushStats()->registrations().first().value(QStringLiteral("tags")).toString(), tags);

    // The spy is made after the toggle, so it counts only what the late reply causes.
    QSignalSpy refreshed(&QNPushModel::sharedModel(), &QNPushModel::authorFilterRefreshed);
    m_env->server().releaseHeldReplies();
    const int mainPort = m_env->server().port(QStringLiteral("main"));
    QTRY_VERIFY(!requestPathsUnderWay(mainPort).contains(QStringLiteral("/idevice/gettags")));
    // The late reply must not refresh the filter over the user's change.
    QCOMPARE(refreshed.size(), 0);
    QCOMPARE(toggle("changesBoySwitch")->isOn(), changesBoy);
    QCOMPARE(toggle("emergencyBoySwitch")->isOn(), emergencyBoy);
    // Maps the switch pair to the filter: both on gives Both, changes only UnusualMoves, emergency
    // only BreakingNews, neither None; for example "突发君 off" leaves both off, so None.
    const unsigned shown = changesBoy ? (emergencyBoy ? QNAuthorFilterBoth : QNAuthorFilterUnusualMoves)
                                      : (emergencyBoy ? QNAuthorFilterBreakingNews : QNAuthorFilterNone);
    QCOMPARE(QNPushModel::sharedModel().authorFilter(), shown);
    if (QTest::currentDataTag() == QByteArray("异动君 on"))
        Screenshot::save(m_window, QStringLiteral("personal_push_after_late_read"));

    // The next visit reads what the server took.
    m_nav->popViewControllerAnimated(false);
    QTRY_VERIFY(!m_screen);
    refreshed.clear();
    open();
    QVERIFY(refreshed.wait(5000));
    QCOMPARE(toggle("changesBoySwitch")->isOn(), changesBoy);
    QCOMPARE(toggle("emergencyBoySwitch")->isOn(), emergencyBoy);
}

// What the user set is what the screen shows when opened again: the server keeps
// the registered tags of the user, and another user's tags stay their own.
void tst_QNPersonalPushViewController::switchesReopenAsSet()
{
    m_env->pushStats()->setServerTags(QJsonArray{});
    // Starting from both off, the four flips pass through changes only, both, emergency only and
    // back to none, which the server last registers as "0".
    const QList<QByteArray> flips = {"changesBoySwitch", "emergencyBoySwitch", "changesBoySwitch", "emergencyBoySwitch"};
    bool changesBoy = false;
    bool emergencyBoy = false;
    // Five visits: each opening waits for the refresh from the server's tags and expects the state
    // the previous visit left; the fifth visit only checks.
    for (int visit = 0; visit <= flips.size(); ++visit) {
        QSignalSpy refreshed(&QNPushModel::sharedModel(), &QNPushModel::authorFilterRefreshed);
        open();
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(toggle("changesBoySwitch")->isOn(), changesBoy);
        QCOMPARE(toggle("emergencyBoySwitch")->isOn(), emergencyBoy);
        // Changes on with emergency off happens only on the second visit's opening, so one
        // screenshot is saved.
        if (changesBoy && !emergencyBoy)
            Screenshot::save(m_window, QStringLiteral("personal_push_preferences_reopened"));
        if (visit < flips.size()) {
            const int registrations = m_env->pushStats()->registrations().size();
            toggle(flips.at(visit).constData())->toggle();
            QTRY_COMPARE(m_env->pushStats()->registrations().size(), registrations + 1);
            // A reference to the flag just flipped, so the expected state follows the toggle.
            bool &flipped = flips.at(visit) == "changesBoySwitch" ? changesBoy : emergencyBoy;
            flipped = !flipped;
        }
        m_nav->popViewControllerAnimated(false);
        QTRY_VERIFY(!m_screen);
    }
    QCOMPARE(m_env->pushStats()->registrations().last().value(QStringLiteral("tags")).toString(), QStringLiteral("0"));
}

void tst_QNPersonalPushViewController::closedBeforeTheReply()
{
    m_env->pushStats()->setServerTags(QJsonArray{"1", "2"});
    // The reply is delayed 200 ms so the screen can be popped and deleted before it arrives.
    ScriptedReply slow = ScriptedReply::json(R"({"code":1,"data":["1","2"]})");
    slow.delayMs = 200;
    m_env->server().setReply(QStringLiteral("main"), "/idevice/gettags", slow);
    QSignalSpy refreshed(&QNPushModel::sharedModel(), &QNPushModel::authorFilterRefreshed);
    open();
    m_nav->popViewControllerAnimated(false);
    QTRY_VERIFY(!m_screen);
    // The reply still refreshes the shared model after the screen is gone, and tags 1 and 2 set it
    // to Both.
    QVERIFY(refreshed.wait(5000));
    QCOMPARE(QNPushModel::sharedModel().authorFilter(), unsigned(QNAuthorFilterBoth));
}

VELKO_TEST_MAIN(tst_QNPersonalPushViewController)
#include "tst_qnpersonalpushviewcontroller.moc"
