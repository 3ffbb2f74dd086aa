// The road from the feed's question bar through the sign-in screen and back, in the
// application's own window, with the screens sliding as they do for the user.
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "live/QNLiveMessageTimeAxisView.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/QNLiveViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyboardNotifier.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RichTextEditorView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/AccountStandIn.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"

#include <QAnimationDriver>
#include <QParallelAnimationGroup>
#include <QtTest>

namespace {

// Animations move only when the test says so, so that a slide is caught half way
// whatever the machine's speed.
class SteppedAnimations : public QAnimationDriver
{
public:
    void step(qint64 milliseconds)
    {
        m_elapsed += milliseconds;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

// Keys as the window hands them to the focus.
void typeInto(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

class tst_SignInFromTheFeed : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void questionBarRestsAfterTheFirstSignIn();

private:
    // Lets every animation run to its end; false when one is still going after
    // much longer than any of them lasts.
    bool finishAnimations();
    QNLiveMessagesViewController *feed() const;

    ScreenFixture m_f;
    std::unique_ptr<SteppedAnimations> m_animations;
};

void tst_SignInFromTheFeed::init()
{
    QVERIFY(m_f.setUp());
    // The screens slide in and out as they do for the user.
    NavigationController::setAnimationsEnabled(true);
    m_animations = std::make_unique<SteppedAnimations>();
    m_animations->install();
    KeyboardNotifier::instance();
}

void tst_SignInFromTheFeed::cleanup()
{
    m_f.tearDown();
    m_animations->uninstall();
    m_animations.reset();
    NavigationController::setAnimationsEnabled(false);
}

QNLiveMessagesViewController *tst_SignInFromTheFeed::feed() const
{
    auto *live = qobject_cast<QNLiveViewController *>(m_f.root());
    return live ? live->messagesViewController() : nullptr;
}

bool tst_SignInFromTheFeed::finishAnimations()
{
    return QTest::qWaitFor([this] {
        m_animations->step(50);
        QNLiveMessagesViewController *screen = feed();
        return !m_f.nav()->isAnimating()
            && (!screen || screen->findChildren<QParallelAnimationGroup *>().isEmpty());
    });
}

// A fresh data folder, nobody signed in. The first tap of the run, on 提问, is also
// the one that makes the window the active one (a desktop without a window manager
// activates a window on the click into it): the sign-in screen, sliding in, gets the
// focus in its first field and with it the keyboard. The user signs in with the keys
// (phone, Tab, password, Return) and is taken back to the feed, whose question bar
// must lie at rest over the tab bar, the feed reaching down to it, not float over the
// empty room of a keyboard that was never the feed's.
void tst_SignInFromTheFeed::questionBarRestsAfterTheFirstSignIn()
{
    QVERIFY(m_f.showApplicationTabs(0));
    QNLiveMessagesViewController *screen = feed();
    QVERIFY(screen);
    QTRY_VERIFY(screen->isViewLoaded() && screen->view()->isVisible());
    QVERIFY(finishAnimations());

    // Another window holds the keyboard's focus until the first click.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));

    Button *prompt = screen->bottomViewOverlay();
    QTest::mouseClick(prompt, Qt::LeftButton, {}, prompt->rect().center());
    auto *login = qobject_cast<QNLoginViewController *>(m_f.nav()->topViewController());
    QVERIFY(login);
    QVERIFY(m_f.nav()->isAnimating());
    QVERIFY(m_f.activateWindow());
    QNLoginView *form = login->view()->findChild<QNLoginView *>();
    QVERIFY(form);
    QTRY_VERIFY(form->userTextField()->hasFocus());
    QVERIFY(KeyboardNotifier::instance().isKeyboardVisible());
    QVERIFY(finishAnimations());

    QWindow *window = m_f.window()->windowHandle();
    const AccountStandIn::Account account = AccountStandIn::demoAccount();
    typeInto(window, account.phone);
    QTest::keyClick(window, Qt::Key_Tab);
    typeInto(window, account.password);
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([this] {
        m_animations->step(50);
        return m_f.nav()->topViewController() == m_f.root() && !m_f.nav()->isAnimating();
    }, 10000));
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QVERIFY(finishAnimations());
    QCoreApplication::processEvents();
    QVERIFY(finishAnimations());

    QWidget *bar = screen->bottomView();
    TabBar *tabBar = m_f.tabs()->tabBar();
    QVERIFY(tabBar->isVisible());
    const int tabBarTop = tabBar->mapTo(m_f.window(), QPoint(0, 0)).y();
    const QRect barInWindow(bar->mapTo(m_f.window(), QPoint(0, 0)), bar->size());
    Screenshot::save(m_f.window(), QStringLiteral("feed_after_first_signin"));
    QCOMPARE(barInWindow.height(), 40);
    QCOMPARE(barInWindow.bottom() + 1, tabBarTop);
    QCOMPARE(screen->tableView()->geometry().bottom() + 1, bar->geometry().top());
    QCOMPARE(screen->timeAxisView()->geometry().bottom() + 1, bar->geometry().top());
    QVERIFY(!screen->richTextEditor()->hasFocus());
    QVERIFY(prompt->isVisible());
    // What the window paints above the bar is the feed's own grey, not the white of an
    // empty keyboard's room.
    const QImage painted = m_f.window()->grab().toImage();
    const QRect aboveTheBar(0, barInWindow.top() - 200, m_f.window()->width(), 200);
    QCOMPARE(Screenshot::pixelsLike(painted, aboveTheBar, Qt::white, 3), 0);
    QVERIFY(Screenshot::pixelsLike(painted, barInWindow, QColor(0x86, 0x86, 0x86), 30) > 0); // "提问"

    // Signed in now, one tap on 提问 opens the composer: the bar stays above the tab
    // bar (the desktop has no keyboard to ride on) and shows what is typed; Escape
    // puts it back at rest.
    QTest::mouseClick(prompt, Qt::LeftButton, {}, prompt->rect().center());
    QTRY_VERIFY(screen->richTextEditor()->hasFocus());
    QVERIFY(finishAnimations());
    QVERIFY(KeyboardNotifier::instance().isKeyboardVisible());
    QCOMPARE(QRect(bar->mapTo(m_f.window(), QPoint(0, 0)), bar->size()), barInWindow);
    QCOMPARE(Screenshot::pixelsLike(m_f.window()->grab().toImage(), QRect(0, barInWindow.top() - 200, 40, 200),
                                    Qt::white, 3),
             0);
    typeInto(window, QStringLiteral("zhui"));
    QCOMPARE(screen->richTextEditor()->plainText(), QStringLiteral("Zhui"));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!screen->richTextEditor()->hasFocus());
    QVERIFY(finishAnimations());
    QCOMPARE(bar->mapTo(m_f.window(), QPoint(0, bar->height())).y(), tabBarTop);
}

VELKO_TEST_MAIN(tst_SignInFromTheFeed)
#include "tst_signinfromthefeed.moc"
