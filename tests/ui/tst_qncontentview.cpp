// velko-test: xvfb
// The paged area with web pages in it: the live tab's article pages, turned by a
// mouse drag as a desktop user turns them.
#include "live/QNLiveViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "support/ArticlePagesStandIn.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/WebEngineTest.h"
#include "ui/QNContentView.h"
#include "ui/QNNavigationController.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNWebViewController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

namespace {

// A press as the display delivers it, then moves and the release with chosen
// timestamps; positions in window coordinates.
class Mouse
{
public:
    explicit Mouse(QWidget *window)
        : m_window(window)
    {
    }
    void press(const QPointF &at)
    {
        m_target = m_window->childAt(at.toPoint());
        m_at = at;
        if (!m_target)
            return;
        // As the display's press: it also gives the focus, as a click does.
        QTest::mousePress(m_target, Qt::LeftButton, {}, m_target->mapFrom(m_window, at.toPoint()));
        QCoreApplication::processEvents();
    }
    void dragTo(const QPointF &to, int steps = 6, int stepMs = 40, int restMs = 300)
    {
        const QPointF from = m_at;
        for (int i = 1; i <= steps; ++i) {
            s_clock += stepMs;
            send(QEvent::MouseMove, from + (to - from) * (qreal(i) / steps), Qt::NoButton, Qt::LeftButton);
        }
        s_clock += restMs;
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    QWidget *target() const { return m_target; }

private:
    void send(QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        if (!m_target)
            return;
        const QPointF global = m_window->mapToGlobal(pos);
        QMouseEvent event(type, m_target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        event.setTimestamp(s_clock);
        QApplication::sendEvent(m_target, &event);
        QCoreApplication::processEvents();
    }
    QWidget *m_window;
    QPointer<QWidget> m_target;
    QPointF m_at;
    static inline quint64 s_clock = 800000;
};

} // namespace

class tst_QNContentView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dragToTheNextArticlePageLeavesItWhereItWas();

private:
    // Shows article page `index` through its title and waits for its page to load.
    WebView *showArticlePage(int index);
    QVariant evaluate(WebView *web, const QString &script);

    std::unique_ptr<StandInEnvironment> m_env;
    ArticlePagesStandIn *m_articles = nullptr;
    Window *m_window = nullptr;
    QNLiveViewController *m_live = nullptr;
};

void tst_QNContentView::init()
{
    NavigationController::setAnimationsEnabled(false);
    m_env = std::make_unique<StandInEnvironment>();
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    m_articles = new ArticlePagesStandIn(&m_env->server(), &m_env->server());
    m_articles->install();

    m_window = new Window;
    m_window->resize(375, 667);
    m_live = new QNLiveViewController;
    m_window->setRootViewController(new QNNavigationController(m_live));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The keyboard focus is the active window's.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY(m_live->messagesViewController());
}

void tst_QNContentView::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_live = nullptr;
    m_env.reset();
}

WebView *tst_QNContentView::showArticlePage(int index)
{
    m_live->scrollPageView()->setSelectedIndex(index, false);
    QNContentView *pages = m_live->scrollPageView()->contentView();
    QNWebViewController *article = nullptr;
    if (!QTest::qWaitFor([&] { return (article = qobject_cast<QNWebViewController *>(pages->cachedChildViewController(index))); }))
        return nullptr;
    WebView *web = article->uiWebView();
    const QString title = ArticlePagesStandIn::pageTitle(index);
    if (!QTest::qWaitFor([&] { return !web->isLoading() && web->title() == title; }, 30000))
        return nullptr;
    return web;
}

QVariant tst_QNContentView::evaluate(WebView *web, const QString &script)
{
    QVariant result;
    bool done = false;
    web->evaluateJavaScript(script, [&](const QVariant &r) {
        result = r;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<no answer>");
    return result;
}

// Seen on the live tab: the page the mouse pressed on kept the keyboard focus, and when
// the drag had turned it out of view the focus went on to the next page as a Tab key
// would send it; the engine then focused that page's first link ("分享给朋友", at its
// end) and scrolled down to it.
void tst_QNContentView::dragToTheNextArticlePageLeavesItWhereItWas()
{
    // The reader has been on page 2 and scrolled it a little before going to page 1.
    WebView *second = showArticlePage(2);
    QVERIFY(second);
    evaluate(second, QStringLiteral("window.scrollTo(0, 60);"));
    QTRY_COMPARE(second->contentOffset().y(), 60.0);
    QVERIFY(evaluate(second, QStringLiteral("document.documentElement.scrollHeight - window.innerHeight")).toDouble()
            > 200);
    WebView *first = showArticlePage(1);
    QVERIFY(first);

    // A drag on the page's text, from right to left. The press focuses the page, as a
    // click does.
    Mouse mouse(m_window);
    mouse.press(QPointF(320, 400));
    QVERIFY(mouse.target() && first->isAncestorOf(mouse.target()));
    QVERIFY(first->isAncestorOf(QApplication::focusWidget()));
    mouse.dragTo(QPointF(40, 400));
    PagingScrollView *scroller = m_live->scrollPageView()->contentView()->collectionView();
    QTRY_COMPARE(scroller->contentOffset().x(), 2.0 * scroller->width());
    QTRY_COMPARE(m_live->scrollPageView()->selectedIndex(), 2);
    QTRY_VERIFY(first->isHidden() || !first->isVisible());

    // The new page stayed where it was, with no link focused (the engine has answered
    // by then what the focus would have made it do), and got no focus from the page
    // that went.
    QCOMPARE(evaluate(second, QStringLiteral("window.scrollY")).toDouble(), 60.0);
    QCOMPARE(evaluate(second, QStringLiteral("document.activeElement === document.body")).toBool(), true);
    QCOMPARE(second->contentOffset().y(), 60.0);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(!second->isAncestorOf(focus), focus ? focus->metaObject()->className() : "");
    Screenshot::save(m_window, QStringLiteral("article_pages_after_drag"));
}

VELKO_WEBENGINE_TEST_MAIN(tst_QNContentView)
#include "tst_qncontentview.moc"
