#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/ProgressHUD.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

using Entry = ProgressHUD::Entry;

class tst_ProgressHUD : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsOverTheWindow_data();
    void showsOverTheWindow();
    void dismissWithDelayHidesAfterTheDelay();
    void laterMessageDoesNotCancelEarlierDismissal();
    void eachScheduledDismissalRuns();
    void explicitDismissDropsScheduledDismissals();
    void darkStyleIsKept();
    void headlessKeepsStateAndLog();
    void dismissalFollowsTheTestClock();
    void eachMessageIsToldApart();
    void resultAnsweringAClickHoldsThatDoubleClick_data();
    void resultAnsweringAClickHoldsThatDoubleClick();

private:
    QWidget *m_window = nullptr;
};

void tst_ProgressHUD::init()
{
    m_window = new QWidget;
    m_window->resize(375, 667);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    ProgressHUD::setContainerView(m_window);
    ProgressHUD::dismiss();
    ProgressHUD::clearLog();
}

void tst_ProgressHUD::cleanup()
{
    RepeatingTimer::setManualClock(false);
    PointerShield::setHoldMilliseconds(-1);
    ProgressHUD::dismiss();
    ProgressHUD::setContainerView(nullptr);
    delete m_window;
    m_window = nullptr;
}

void tst_ProgressHUD::showsOverTheWindow_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("status") << int(ProgressHUD::Status) << QStringLiteral("注册中...");
    QTest::newRow("success") << int(ProgressHUD::Success) << QStringLiteral("添加成功");
    QTest::newRow("error") << int(ProgressHUD::Failure) << QStringLiteral("数据请求失败");
    QTest::newRow("status without text") << int(ProgressHUD::Status) << QString();
}

void tst_ProgressHUD::showsOverTheWindow()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QSignalSpy shown(&ProgressHUD::shared(), &ProgressHUD::shown);
    switch (kind) {
    case ProgressHUD::Success: ProgressHUD::showSuccess(text); break;
    case ProgressHUD::Failure: ProgressHUD::showError(text); break;
    default: ProgressHUD::show(text); break;
    }
    QVERIFY(ProgressHUD::isVisible());
    QCOMPARE(int(ProgressHUD::currentKind()), kind);
    QCOMPARE(ProgressHUD::currentStatus(), text);
    QCOMPARE(shown.count(), 1);
    QWidget *view = ProgressHUD::view();
    QVERIFY(view);
    QCOMPARE(view->window(), m_window);
    QVERIFY(view->isVisible());
    QVERIFY(m_window->rect().contains(view->geometry()));
    QVERIFY((view->geometry().center() - m_window->rect().center()).manhattanLength() <= 2);
    // Touches reach the screen beneath the HUD.
    QVERIFY(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(ProgressHUD::log(), QList<Entry>({{ProgressHUD::Kind(kind), text}}));
}

void tst_ProgressHUD::dismissWithDelayHidesAfterTheDelay()
{
    QSignalSpy dismissed(&ProgressHUD::shared(), &ProgressHUD::dismissed);
    ProgressHUD::showSuccess(QStringLiteral("复制完成"));
    ProgressHUD::dismissWithDelay(0.3);
    QVERIFY(ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 1);
    QTRY_VERIFY(!ProgressHUD::isVisible());
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(!ProgressHUD::view());
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 0);
    QCOMPARE(ProgressHUD::log(), QList<Entry>({{ProgressHUD::Success, QStringLiteral("复制完成")},
                                               {ProgressHUD::Dismissed, QString()}}));
}

void tst_ProgressHUD::laterMessageDoesNotCancelEarlierDismissal()
{
    // A screen shows an error with a 0.3 s dismissal, then at once a status
    // without scheduling anything: the earlier dismissal still takes the HUD away.
    ProgressHUD::showError(QStringLiteral("注册失败"));
    ProgressHUD::dismissWithDelay(0.3);
    ProgressHUD::show(QStringLiteral("注册中..."));
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("注册中..."));
    QTRY_VERIFY(!ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::log().last(), Entry({ProgressHUD::Dismissed, QString()}));
    QCOMPARE(ProgressHUD::log().size(), 3);
}

void tst_ProgressHUD::eachScheduledDismissalRuns()
{
    QSignalSpy dismissed(&ProgressHUD::shared(), &ProgressHUD::dismissed);
    ProgressHUD::showSuccess(QStringLiteral("first"));
    ProgressHUD::dismissWithDelay(0.2);
    ProgressHUD::showSuccess(QStringLiteral("second"));
    ProgressHUD::dismissWithDelay(5.0);
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 2);
    // The first dismissal takes "second" away long before its own 5 s are over.
    QTRY_COMPARE(dismissed.count(), 1);
    QVERIFY(!ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 1);
    // A message shown before the second dismissal is due is still taken away by it.
    ProgressHUD::show(QStringLiteral("third"));
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 1);
}

void tst_ProgressHUD::explicitDismissDropsScheduledDismissals()
{
    ProgressHUD::showSuccess(QStringLiteral("a"));
    ProgressHUD::dismissWithDelay(0.2);
    ProgressHUD::dismiss();
    QVERIFY(!ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 0);
    QSignalSpy dismissed(&ProgressHUD::shared(), &ProgressHUD::dismissed);
    ProgressHUD::show(QStringLiteral("b"));
    QVERIFY(!dismissed.wait(400));
    QVERIFY(ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("b"));
}

void tst_ProgressHUD::darkStyleIsKept()
{
    ProgressHUD::setDefaultStyle(ProgressHUD::StyleDark);
    ProgressHUD::setDefaultAnimationType(ProgressHUD::AnimationNative);
    ProgressHUD::showSuccess(QStringLiteral("ok"));
    QCOMPARE(ProgressHUD::defaultStyle(), ProgressHUD::StyleDark);
    QCOMPARE(ProgressHUD::defaultAnimationType(), ProgressHUD::AnimationNative);
    // The dark panel is drawn near-black behind white marks.
    const QImage shot = ProgressHUD::view()->grab().toImage();
    const QColor corner = shot.pixelColor(shot.width() / 2, 4);
    QVERIFY2(corner.lightness() < 80, qPrintable(corner.name()));
}

void tst_ProgressHUD::headlessKeepsStateAndLog()
{
    m_window->hide();
    ProgressHUD::setContainerView(nullptr);
    delete m_window;
    m_window = nullptr;
    ProgressHUD::showError(QStringLiteral("数据请求失败"));
    QVERIFY(ProgressHUD::isVisible());
    QVERIFY(!ProgressHUD::view() || !ProgressHUD::view()->isVisible());
    ProgressHUD::dismissWithDelay(0.1);
    QTRY_VERIFY(!ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::log(), QList<Entry>({{ProgressHUD::Failure, QStringLiteral("数据请求失败")},
                                               {ProgressHUD::Dismissed, QString()}}));
}

// Tests move the HUD's time on by hand, as they do the screens' timers.
void tst_ProgressHUD::dismissalFollowsTheTestClock()
{
    RepeatingTimer::setManualClock(true);
    ProgressHUD::showSuccess(QStringLiteral("签到成功"));
    ProgressHUD::dismissWithDelay(2.0);
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 1);
    QTest::qWait(50);
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(1999));
    QVERIFY(ProgressHUD::isVisible());
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(1));
    QVERIFY(!ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 0);

    ProgressHUD::showError(QStringLiteral("x"));
    ProgressHUD::dismissWithDelay(1.0);
    ProgressHUD::dismiss();
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 0);
    ProgressHUD::show(QStringLiteral("y"));
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(1000));
    QVERIFY(ProgressHUD::isVisible());
}

// The same words shown twice are two messages: who showed the first can tell that it
// is gone.
void tst_ProgressHUD::eachMessageIsToldApart()
{
    QCOMPARE(ProgressHUD::currentMessage(), quint64(0));
    ProgressHUD::showSuccess(QStringLiteral("签到成功"));
    const quint64 first = ProgressHUD::currentMessage();
    QVERIFY(first != 0);
    QCOMPARE(ProgressHUD::currentMessage(), first);
    ProgressHUD::showSuccess(QStringLiteral("签到成功"));
    const quint64 second = ProgressHUD::currentMessage();
    QVERIFY(second != 0 && second != first);
    ProgressHUD::dismiss();
    QCOMPARE(ProgressHUD::currentMessage(), quint64(0));
    ProgressHUD::show(QStringLiteral("签到成功"));
    QVERIFY(ProgressHUD::currentMessage() != first && ProgressHUD::currentMessage() != second);
}

void tst_ProgressHUD::resultAnsweringAClickHoldsThatDoubleClick_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("held");
    const int failure = ProgressHUD::Failure;
    const int success = ProgressHUD::Success;
    QTest::newRow("an error answering the click") << "after" << failure << true;
    QTest::newRow("a success answering the click") << "after" << success << true;
    QTest::newRow("a note answering the click") << "after" << int(ProgressHUD::Info) << true;
    QTest::newRow("a spinner after the click") << "after" << int(ProgressHUD::Status) << false;
    // Shown as the click is handled: a second click would only show it again.
    QTest::newRow("an error shown by the click itself") << "during" << failure << false;
    // The next click of a user who clicked once and waited: it pairs with nothing.
    QTest::newRow("an error long after the click") << "later" << failure << false;
}

// A success or an error that answers a click within the double-click interval lays
// the pointer shield over the window: the second click of that double click reaches
// nothing (a button whose request failed would send it again).
void tst_ProgressHUD::resultAnsweringAClickHoldsThatDoubleClick()
{
    QFETCH(QString, when);
    QFETCH(int, kind);
    QFETCH(bool, held);
    // However long the machine takes, the shield waits for the rest of the double click.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    auto *button = new QPushButton(QStringLiteral("签到"), m_window);
    button->setGeometry(100, 100, 100, 40);
    button->show();
    int clicks = 0;
    const auto show = [kind] {
        if (kind == ProgressHUD::Success)
            ProgressHUD::showSuccess(QStringLiteral("签到成功"));
        else if (kind == ProgressHUD::Failure)
            ProgressHUD::showError(QStringLiteral("签到失败"));
        else if (kind == ProgressHUD::Info)
            ProgressHUD::showInfo(QStringLiteral("签到结果未知"));
        else
            ProgressHUD::show(QStringLiteral("提交中..."));
    };
    connect(button, &QPushButton::clicked, this, [&clicks, &show, when] {
        ++clicks;
        if (when == QLatin1String("during"))
            show();
    });
    QWindow *display = m_window->windowHandle();
    const QPoint at = button->geometry().center();
    QTest::mouseClick(display, Qt::LeftButton, {}, at);
    QCOMPARE(clicks, 1);
    // The answer comes from the event loop, as a server's does.
    QTest::qWait(0);
    if (when != QLatin1String("during"))
        show();
    if (when != QLatin1String("later"))
        QCOMPARE(PointerShield::over(button) != nullptr, held);

    // The second click of the double click; or, later, a click of its own (QTest's
    // clock moved on by a double-click interval after the first).
    if (when != QLatin1String("later"))
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseClick(display, Qt::LeftButton, {}, at);
    QCOMPARE(clicks, held ? 1 : 2);
}

VELKO_TEST_MAIN(tst_ProgressHUD)
#include "tst_progresshud.moc"
