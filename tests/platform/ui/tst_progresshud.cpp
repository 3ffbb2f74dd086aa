#include "platform/ui/ProgressHUD.h"
#include "support/TestMain.h"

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

VELKO_TEST_MAIN(tst_ProgressHUD)
#include "tst_progresshud.moc"
