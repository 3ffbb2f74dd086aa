/*
 * Tests UpdatePrompt, a shared object that requests a lookup URL with the app id and compares the
 * returned version with Device's application version. When the returned version is newer, it shows
 * an AlertView whose second button opens the store page through URLOpener. init gives each test a
 * fresh TestHome and a StandInServer with a "main" host, points the prompt at that host's /lookup
 * path, and records URLs through a URLOpener handler. cleanup undoes all of this. answer scripts
 * the lookup reply. The versionChecked signal marks the end of a check, and its second argument
 * says whether an update was offered. The daily check keeps its date in UserDefaults.
 */
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/URLOpener.h"
#include "platform/system/UpdatePrompt.h"
#include "platform/ui/AlertView.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QtTest>

class tst_UpdatePrompt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void compareVersions_data();
    void compareVersions();
    void lookupAnswers_data();
    void lookupAnswers();
    void updateNowOpensStorePage_data();
    void updateNowOpensStorePage();
    void keysMeantForTheScreenOpenNothing_data();
    void keysMeantForTheScreenOpenNothing();
    void dailyCheckAsksAtMostOncePerDay();
    void noLookupAddressAsksNothing();

private:
    void answer(const QByteArray &body, int status = 200);
    void clearAlerts();

    // Created anew in init and dropped in cleanup after the server, so each test runs with its own
    // TestHome.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<StandInServer> m_server;
    // URLs that the installed handler received, collected here instead of being opened.
    QList<QUrl> m_opened;
};

void tst_UpdatePrompt::init()
{
    m_home = std::make_unique<TestHome>();
    m_server = std::make_unique<StandInServer>(QStringList{QStringLiteral("main")});
    QVERIFY(m_server->isListening());
    // The installed version. Lookup answers are compared against 2.3.0.
    Device::setApplicationVersion(QStringLiteral("2.3.0"));
    UpdatePrompt &prompt = UpdatePrompt::sharedPrompt();
    prompt.setAppId(QStringLiteral("1140256412"));
    prompt.setLookupURL(QUrl(m_server->baseAddress(QStringLiteral("main")) + QStringLiteral("/lookup")));
    // Fixes the alert texts to the Chinese strings that lookupAnswers compares.
    prompt.setForceLanguageLocalization(QStringLiteral("zh-Hans"));
    m_opened.clear();
    URLOpener::setHandler([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
    // Removes alerts left on screen, so the counts in each test start at zero.
    clearAlerts();
}

void tst_UpdatePrompt::cleanup()
{
    clearAlerts();
    // Removes the handler and the lookup address before destroying the server, then the home.
    URLOpener::setHandler(nullptr);
    UpdatePrompt::sharedPrompt().setLookupURL(QUrl());
    m_server.reset();
    m_home.reset();
}

void tst_UpdatePrompt::clearAlerts()
{
    // Dismisses without a callback, so no button action runs and nothing is opened.
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->dismissWithoutCallback();
}

void tst_UpdatePrompt::answer(const QByteArray &body, int status)
{
    // Replaces any earlier reply for /lookup on the "main" host with this JSON body and status.
    m_server->setReply(QStringLiteral("main"), "/lookup", ScriptedReply::json(body, status));
}

void tst_UpdatePrompt::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("equal") << "2.3.0" << "2.3.0" << 0;
    // The missing third part is read as 0, so 2.3 equals 2.3.0.
    QTest::newRow("missing part counts as zero") << "2.3" << "2.3.0" << 0;
    // Parts compare as numbers: 10 > 9, although "2.10" < "2.9" as text.
    QTest::newRow("numeric, not text") << "2.10" << "2.9" << 1;
    QTest::newRow("older patch") << "2.3.0" << "2.3.1" << -1;
    QTest::newRow("newer major") << "3" << "2.99.99" << 1;
    QTest::newRow("junk reads as zero") << "x.y" << "0.0" << 0;
}

void tst_UpdatePrompt::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int result = UpdatePrompt::compareVersions(a, b);
    // Reduces the result to -1, 0 or 1. For example, a result of 7 gives (1) - (0) = 1.
    QCOMPARE((result > 0) - (result < 0), sign);
}

void tst_UpdatePrompt::lookupAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("offered");

    QTest::newRow("newer version offered")
        << QByteArray(R"({"resultCount":1,"results":[{"version":"2.4.0","trackViewUrl":"https://store.example/velko"}]})")
        << 200 << true;
    QTest::newRow("same version: nothing") << QByteArray(R"({"resultCount":1,"results":[{"version":"2.3.0"}]})") << 200
                                           << false;
    QTest::newRow("older version: nothing") << QByteArray(R"({"resultCount":1,"results":[{"version":"2.2.9"}]})") << 200
                                            << false;
    QTest::newRow("no results") << QByteArray(R"({"resultCount":0,"results":[]})") << 200 << false;
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 200 << false;
    QTest::newRow("version not text") << QByteArray(R"({"results":[{"version":3}]})") << 200 << false;
    // A 500 status is ignored even though it names a newer version.
    QTest::newRow("server error") << QByteArray(R"({"results":[{"version":"9.0"}]})") << 500 << false;
}

void tst_UpdatePrompt::lookupAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, offered);
    answer(body, status);
    QSignalSpy checked(&UpdatePrompt::sharedPrompt(), &UpdatePrompt::versionChecked);
    UpdatePrompt::sharedPrompt().checkVersion();
    QVERIFY(checked.wait());
    // Argument 1 of versionChecked is the offered flag. An alert is on screen exactly when it is
    // true.
    QCOMPARE(checked.first().at(1).toBool(), offered);
    QCOMPARE(AlertView::visibleAlerts().size(), offered ? 1 : 0);
    const RecordedRequest request = m_server->lastRequest(QStringLiteral("main"));
    QCOMPARE(request.path, QByteArray("/lookup"));
    // The request carries the app id as its "id" query value.
    QCOMPARE(request.queryValue(QStringLiteral("id")), QStringLiteral("1140256412"));
    if (offered) {
        AlertView *alert = AlertView::visibleAlerts().first();
        QCOMPARE(alert->title(), QStringLiteral("更新"));
        QVERIFY(alert->message().contains(QStringLiteral("2.4.0")));
        // Button 0 is the one the tests treat as declining, and button 1 opens the store page.
        QCOMPARE(alert->buttonTitles(), (QStringList{QStringLiteral("下次再说"), QStringLiteral("现在更新")}));
    }
}

void tst_UpdatePrompt::updateNowOpensStorePage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("opens");
    const QString store = QStringLiteral("https://store.example/velko");
    QTest::newRow("update now") << store << 1 << true;
    QTest::newRow("next time") << store << 0 << false;
    // What the look-up names is opened only when it is a web page.
    QTest::newRow("update now, a file named as the page") << "file:///usr/bin/xterm" << 1 << false;
    QTest::newRow("update now, a page of another scheme") << "smb://store.example/velko" << 1 << false;
}

void tst_UpdatePrompt::updateNowOpensStorePage()
{
    QFETCH(QString, page);
    QFETCH(int, button);
    QFETCH(bool, opens);
    answer(QStringLiteral(R"({"resultCount":1,"results":[{"version":"2.4.0","trackViewUrl":"%1"}]})")
               .arg(page)
               .toUtf8());
    QSignalSpy checked(&UpdatePrompt::sharedPrompt(), &UpdatePrompt::versionChecked);
    UpdatePrompt::sharedPrompt().checkVersion();
    QVERIFY(checked.wait());
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    if (button == 1 && !opens)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("URLOpener: not opening")));
    QVERIFY(AlertView::visibleAlerts().first()->tapButton(button));
    // The store page is passed to the handler only for button 1 with a web address.
    QCOMPARE(m_opened, opens ? QList<QUrl>{QUrl(page)} : QList<QUrl>{});
}

void tst_UpdatePrompt::keysMeantForTheScreenOpenNothing_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << false;
    QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << false;
    QTest::newRow("Space") << QList<int>{Qt::Key_Space} << false;
    // The keyboard still reaches "现在更新" when the user goes there.
    QTest::newRow("Tab, then Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << true;
}

// The offer comes up while the user types on the screen under it: a key meant for that
// screen takes the harmless answer, never the store page.
void tst_UpdatePrompt::keysMeantForTheScreenOpenNothing()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, opens);
    QWidget window;
    window.resize(375, 667);
    auto *field = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    UpdatePrompt &prompt = UpdatePrompt::sharedPrompt();
    // The alert is parented to this window, and the scope guard resets the presenting window
    // however the test ends.
    prompt.setPresentingWindow(&window);
    const auto noWindow = qScopeGuard([&prompt] { prompt.setPresentingWindow(nullptr); });
    answer(R"({"resultCount":1,"results":[{"version":"2.4.0","trackViewUrl":"https://store.example/velko"}]})");
    QSignalSpy checked(&prompt, &UpdatePrompt::versionChecked);
    prompt.checkVersion();
    QVERIFY(checked.wait());
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    QCOMPARE(AlertView::visibleAlerts().first()->parentWidget(), &window);

    for (const int key : keys)
        QTest::keyClick(window.windowHandle(), Qt::Key(key));
    // Every key sequence closes the alert.
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    QCOMPARE(m_opened, opens ? QList<QUrl>{QUrl(QStringLiteral("https://store.example/velko"))} : QList<QUrl>{});
    // The field stays empty, so even Space never reached it while the alert was up.
    QVERIFY(field->text().isEmpty());
}

void tst_UpdatePrompt::dailyCheckAsksAtMostOncePerDay()
{
    // An empty result list means no alert, only a recorded check date.
    answer(R"({"resultCount":0,"results":[]})");
    UpdatePrompt &prompt = UpdatePrompt::sharedPrompt();
    QVERIFY(!prompt.lastVersionCheckDate().isValid());
    QSignalSpy checked(&prompt, &UpdatePrompt::versionChecked);
    prompt.checkVersionDaily();
    QVERIFY(checked.wait());
    const QDateTime first = prompt.lastVersionCheckDate();
    QVERIFY(first.isValid());

    // The same day: nothing is asked (the date would move otherwise).
    prompt.checkVersionDaily();
    // A second call on the same day sends no request and leaves the date unchanged.
    QCOMPARE(prompt.lastVersionCheckDate(), first);

    // A day later, and with a date from the future (clock set back), it asks again.
    const QStringList dates{QDateTime::currentDateTime().addSecs(-25 * 3600).toString(Qt::ISODate),
                            QDateTime::currentDateTime().addDays(3).toString(Qt::ISODate)};
    for (const QString &date : dates) {
        // Writes the stored date directly. Both 25 hours ago and three days ahead count as due.
        UserDefaults::standardUserDefaults().setObject(date, QStringLiteral("UpdatePromptLastVersionCheckDate"));
        checked.clear();
        prompt.checkVersionDaily();
        QVERIFY(checked.wait());
    }
    // 3 requests: the first daily check plus one for each rewritten date. The same-day call made
    // none.
    QCOMPARE(m_server->requests(QStringLiteral("main"), "/lookup").size(), 3);
}

void tst_UpdatePrompt::noLookupAddressAsksNothing()
{
    UpdatePrompt &prompt = UpdatePrompt::sharedPrompt();
    // Without a lookup address, neither call sends anything or stores a date.
    prompt.setLookupURL(QUrl());
    prompt.checkVersion();
    prompt.checkVersionDaily();
    QVERIFY(!prompt.lastVersionCheckDate().isValid());
}

VELKO_TEST_MAIN(tst_UpdatePrompt)
#include "tst_updateprompt.moc"
