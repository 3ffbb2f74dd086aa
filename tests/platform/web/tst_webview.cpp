// velko-test: xvfb
#include "platform/ui/RefreshHeader.h"
#include "platform/web/WebView.h"
#include "support/StandInServer.h"
#include "support/WebEngineTest.h"

#include <QFile>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

namespace {

// One call that reached the application through the page's Host object: the operation name and the
// argument as the handler received it. init's handler appends one per call to m_calls, and tests
// count calls by its size.
struct ScriptCall {
    QString operation;
    QVariant argument;
};

// Calls the script object as soon as the document runs, changes the argument after the
// call, and shows in its title what the call returned.
const QByteArray kCallingPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>loading</title></head>
<body><p>page</p><script>
if (typeof window.Host === 'undefined') {
  document.title = 'no object';
} else {
  var argument = { a: 1, text: '盘前 & 盘后', list: [1, 2] };
  var returned = window.Host.op(argument);
  argument.a = 2;
  document.title = 'returned ' + String(returned);
}
</script></body></html>)";

// Forty rows, each 100 px tall plus a 1 px border, make a document about 40 × 101 = 4040 px tall,
// far taller than the 603 px window. contentOffsetFollowsThePage needs that height to wait for
// more than 3000 px and to scroll to 900.
QByteArray tallPage()
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>tall</title>"
                      "<style>body{margin:0} div{height:100px;border-bottom:1px solid #ccc}</style></head><body>";
    for (int i = 0; i < 40; ++i)
        html += "<div>row " + QByteArray::number(i) + "</div>";
    return html + "</body></html>";
}

// Declares UTF-8 in the content type, so non-ASCII text in a page body reaches the engine as
// written.
ScriptedReply html(const QByteArray &body)
{
    return ScriptedReply::text(body, "text/html; charset=utf-8");
}

} // namespace

// Every test starts from the state init builds: a fresh server with two roles, one window holding
// a WebView whose Host object is allowed only for the "main" role's origin, and empty call and
// navigation records.
class tst_WebView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void scriptObjectCallReturnsAtOnceAndArrivesLater();
    void scriptObjectOnlyForItsOrigins_data();
    void scriptObjectOnlyForItsOrigins();
    void channelTransportFromOtherPagesIsDropped();
    void refusedNavigationsDoNotLoad_data();
    void refusedNavigationsDoNotLoad();
    void contentOffsetFollowsThePage();
    void pullPastTheTopRefreshes();
    void asksForNothingThePageDoesNotName();

private:
    // Returns whether didFinishLoad arrived within 20 s. The spy exists before loadRequest, so a
    // load that finishes at once is still counted.
    bool load(const QUrl &url);
    QVariant evaluate(const QString &script);
    // The base address comes from the server for each role. scriptObjectOnlyForItsOrigins treats
    // "main" and "points" as the same host on different ports.
    QUrl address(const QString &role, const QString &path) const;

    std::unique_ptr<StandInServer> m_server;
    QWidget *m_window = nullptr;
    WebView *m_view = nullptr;
    QList<ScriptCall> m_calls;
    // Each URL the navigation policy was asked about, paired with whether the ask was for the main
    // frame.
    QList<QPair<QUrl, bool>> m_asked;
};

void tst_WebView::init()
{
    m_server = std::make_unique<StandInServer>(QStringList{QStringLiteral("main"), QStringLiteral("points")});
    QVERIFY(m_server->isListening());
    // Both roles serve the same three pages, so a test can load one document from an allowed
    // origin and from a refused one.
    for (const QString &role : {QStringLiteral("main"), QStringLiteral("points")}) {
        m_server->setReply(role, "/calling", html(kCallingPage));
        m_server->setReply(role, "/tall", html(tallPage()));
        m_server->setReply(role, "/other", html("<!DOCTYPE html><title>other</title><p>other</p>"));
    }
    m_window = new QWidget;
    m_window->resize(375, 603);
    m_view = new WebView(m_window);
    m_view->setGeometry(m_window->rect());
    // Only the "main" role's origin gets the script object. Pages from "points" or from a
    // differently named host must not see it.
    m_view->setScriptObjectOrigins({QUrl(m_server->baseAddress(QStringLiteral("main")))});
    m_calls.clear();
    m_asked.clear();
    // Host exposes only "op". m_calls is cleared just above, so each test counts calls from zero.
    m_view->addScriptObject(QStringLiteral("Host"), {QStringLiteral("op")},
                            [this](const QString &operation, const QVariant &argument) {
                                m_calls << ScriptCall{operation, argument};
                            });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_WebView::cleanup()
{
    // The view is a child of m_window, so this one delete frees both. Both pointers are then
    // cleared so nothing refers to freed widgets.
    delete m_window;
    m_window = nullptr;
    m_view = nullptr;
    m_server.reset();
}

QUrl tst_WebView::address(const QString &role, const QString &path) const
{
    return QUrl(m_server->baseAddress(role) + path);
}

bool tst_WebView::load(const QUrl &url)
{
    QSignalSpy finished(m_view, &WebView::didFinishLoad);
    m_view->loadRequest(url);
    return finished.wait(20000);
}

// In the page's own world, where its scripts and the script objects live.
QVariant tst_WebView::evaluate(const QString &script)
{
    // Runs in MainWorld, the world where page scripts run, so it sees window.Host exactly as the
    // page does. If no answer comes within 10 s it returns "<no answer>", which no comparison here
    // expects, so a hang fails the comparison instead of blocking the test.
    QVariant result;
    bool done = false;
    m_view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &r) {
        result = r;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<no answer>");
    return result;
}

void tst_WebView::scriptObjectCallReturnsAtOnceAndArrivesLater()
{
    QVERIFY(load(address(QStringLiteral("main"), QStringLiteral("/calling"))));
    // The page script writes its title right after the call, so "returned undefined" shows the
    // call returned nothing synchronously. The handler runs later, which is why the count below is
    // polled.
    QCOMPARE(m_view->title(), QStringLiteral("returned undefined"));
    QTRY_COMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls.first().operation, QStringLiteral("op"));
    // What the page passed at the moment of the call, not what it changed afterwards.
    const QVariantMap argument = m_calls.first().argument.toMap();
    // The page sets a to 2 after the call returns, so reading 1 here shows the argument's value at
    // the moment of the call.
    QCOMPARE(argument.value(QStringLiteral("a")).toInt(), 1);
    QCOMPARE(argument.value(QStringLiteral("text")).toString(), QStringLiteral("盘前 & 盘后"));
    QCOMPARE(argument.value(QStringLiteral("list")).toList().size(), 2);

    // Every new document gets the object again.
    m_view->reload();
    // Reloading runs the page script again, and a second call shows that the new document got the
    // object too.
    QTRY_COMPARE(m_calls.size(), 2);
}

void tst_WebView::scriptObjectOnlyForItsOrigins_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("available");
    // The exact origin is allowed. The same address on the other role's port is refused. The same
    // port under a host name instead of the numeric address is also refused, even though that name
    // may reach the same server.
    QTest::newRow("the origin") << QStringLiteral("main") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("same host, other port") << QStringLiteral("points") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("same port, other host name") << QStringLiteral("main") << QStringLiteral("localhost") << false;
}

void tst_WebView::scriptObjectOnlyForItsOrigins()
{
    QFETCH(QString, role);
    QFETCH(QString, host);
    QFETCH(bool, available);

    QUrl url = address(role, QStringLiteral("/calling"));
    url.setHost(host);
    // Availability is asked before loading and must agree with what the loaded page then finds.
    QCOMPARE(m_view->isScriptObjectAvailable(url), available);
    QVERIFY(load(url));
    // The page's own script sets the title, so it shows whether window.Host existed while the
    // document ran.
    QCOMPARE(m_view->title(), available ? QStringLiteral("returned undefined") : QStringLiteral("no object"));
    QCOMPARE(evaluate(QStringLiteral("typeof window.Host")).toString(),
             available ? QStringLiteral("object") : QStringLiteral("undefined"));
    if (available)
        QTRY_COMPARE(m_calls.size(), 1);
    else
        QVERIFY(m_calls.isEmpty());
}

// The script reads the channel library shipped in Qt's resources and calls post on every channel
// object it can reach.
void tst_WebView::channelTransportFromOtherPagesIsDropped()
{
    // A page elsewhere that brings its own copy of the channel library and posts straight
    // to the transport, as a hostile page could.
    QVERIFY(load(address(QStringLiteral("points"), QStringLiteral("/other"))));
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QVERIFY(library.open(QIODevice::ReadOnly));
    const QString attack = QString::fromUtf8(library.readAll()) + QStringLiteral(R"(
        new QWebChannel(qt.webChannelTransport, function (channel) {
            var names = Object.keys(channel.objects);
            names.forEach(function (name) {
                var object = channel.objects[name];
                if (typeof object.post === 'function')
                    object.post('Host', 'op', { stolen: true }, function () { document.title = 'posted'; });
            });
            if (!names.length) document.title = 'posted';
        });
    )");
    // On the "points" origin the title becomes "posted" either through the post's answer or
    // because no objects were exposed. In both cases the handler must not have run.
    evaluate(attack);
    // The answer to the post comes after the application handled it.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("posted"), 10000);
    QVERIFY(m_calls.isEmpty());

    // The same post from the origin's page arrives: the attack itself was well-formed.
    QVERIFY(load(address(QStringLiteral("main"), QStringLiteral("/other"))));
    evaluate(attack);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("posted"), 10000);
    // The identical script on the allowed origin produces exactly one call, and it carries the
    // flag the script set. This shows the first run failed only because of its origin.
    QCOMPARE(m_calls.size(), 1);
    QVERIFY(m_calls.first().argument.toMap().value(QStringLiteral("stolen")).toBool());
}

void tst_WebView::refusedNavigationsDoNotLoad_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("refused");
    // The policy below refuses any URL whose query contains "blocked".
    QTest::newRow("link to a refused path") << QStringLiteral("location.href = '/other?blocked=1';")
                                            << QStringLiteral("/other?blocked=1");
    // The policy below refuses the webviewapp scheme outright.
    QTest::newRow("link to a scheme of the application")
        << QStringLiteral("location.href = 'webviewapp://share?title=a';") << QStringLiteral("webviewapp://share?title=a");
    // The policy lets it through, but the view starts no other application.
    QTest::newRow("another application's scheme")
        << QStringLiteral("location.href = 'weixin://dl/chat';") << QStringLiteral("weixin://dl/chat");
    // A frame's navigation is asked about with isMainFrame false, which the test checks against
    // the word "iframe" in the script.
    QTest::newRow("frame of a refused path")
        << QStringLiteral("var f = document.createElement('iframe'); f.src = '/other?blocked=2'; document.body.appendChild(f);")
        << QStringLiteral("/other?blocked=2");
}

void tst_WebView::refusedNavigationsDoNotLoad()
{
    QFETCH(QString, script);
    QFETCH(QString, refused);

    QList<QPair<QUrl, bool>> &asked = m_asked;
    // Records every ask. It refuses URLs with "blocked" in the query or the webviewapp scheme, and
    // allows everything else.
    m_view->setNavigationPolicy([this](const QUrl &url, WebView::NavigationType, bool isMainFrame) {
        m_asked << qMakePair(url, isMainFrame);
        return !url.query().contains(QLatin1String("blocked")) && url.scheme() != QLatin1String("webviewapp");
    });
    const QUrl page = address(QStringLiteral("main"), QStringLiteral("/tall"));
    QVERIFY(load(page));
    // The first load asks exactly once, for the page itself.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first, page);
    // Cleared so the final check sees only requests made after the page had loaded.
    m_server->clearRequests();

    QSignalSpy refusals(m_view, &WebView::navigationRefused);
    evaluate(script);
    // The script only starts the navigation, so the second ask is polled for.
    QTRY_COMPARE(asked.size(), 2);
    // Exactly one refusal is reported, even for the row whose URL the policy allows.
    QCOMPARE(refusals.size(), 1);
    // Relative targets resolve against the "main" role's base. Targets with a scheme are compared
    // exactly as written.
    const QUrl expected = refused.startsWith(QLatin1Char('/')) ? address(QStringLiteral("main"), refused) : QUrl(refused);
    QCOMPARE(asked.last().first, expected);
    QCOMPARE(asked.last().second, !script.contains(QLatin1String("iframe")));

    // Afterwards the page is still there and the server never heard of the refused address.
    QCOMPARE(evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("tall"));
    QCOMPARE(m_view->url(), page);
    // No request for /other reached the server.
    QVERIFY(m_server->requests(QStringLiteral("main"), "/other").isEmpty());
}

void tst_WebView::contentOffsetFollowsThePage()
{
    QVERIFY(load(address(QStringLiteral("main"), QStringLiteral("/tall"))));
    // About 4040 px per tallPage once laid out, which is polled because layout is asynchronous.
    QTRY_VERIFY(m_view->contentSize().height() > 3000);

    // The scroll view's offset scrolls the page...
    m_view->setContentOffset(QPointF(0, 400));
    // Setting the offset scrolls inside the page, which happens asynchronously, hence the poll.
    QTRY_COMPARE(evaluate(QStringLiteral("window.scrollY")).toInt(), 400);
    // The engine view still fills the WebView, so the scrolling happened inside the page and not
    // by moving the widget.
    QCOMPARE(m_view->engineView()->geometry(), m_view->rect());

    // ...and the page's own scrolling moves the offset.
    evaluate(QStringLiteral("window.scrollTo(0, 900);"));
    // Scrolling started by the page itself comes back as contentOffset 900.
    QTRY_COMPARE(m_view->contentOffset().y(), 900.0);

    // Past the top the whole page moves down instead.
    m_view->setContentOffset(QPointF(0, -40));
    // An offset of -40 moves the engine view 40 px down at once (no polling needed), while the
    // page's own scroll goes back to 0.
    QCOMPARE(m_view->engineView()->y(), 40);
    QTRY_COMPARE(evaluate(QStringLiteral("window.scrollY")).toInt(), 0);
}

void tst_WebView::pullPastTheTopRefreshes()
{
    int refreshes = 0;
    // The callback counts refreshes in a local, and the header is attached to m_view.
    auto *header = new RefreshHeader(m_view, [&refreshes] { ++refreshes; });
    QVERIFY(load(address(QStringLiteral("main"), QStringLiteral("/other"))));
    // The focus proxy is the widget that receives the engine's mouse input, so the drag is sent to
    // it rather than to the view.
    QWidget *surface = m_view->engineView()->focusProxy();
    QVERIFY(surface);

    const QPoint from(180, 100);
    const QPoint to(180, 300);
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    // Drags 200 px downward in ten moves of 20 px, 10 ms apart.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(surface, from + (to - from) * step / 10, 10);
    QCOMPARE(header->state(), RefreshHeader::State::Pulling);
    // While still held, the header is pulling and the page has moved further down than the
    // header's height.
    QVERIFY(m_view->engineView()->y() > RefreshHeader::kHeight);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to, 300);

    // Releasing after 300 ms past the threshold starts exactly one refresh.
    QCOMPARE(refreshes, 1);
    QVERIFY(header->isRefreshing());
    // The header stays in view above the page while refreshing.
    QTRY_COMPARE(m_view->engineView()->y(), RefreshHeader::kHeight);
    // The header's bottom edge meets the page's top edge, which sits at kHeight.
    QCOMPARE(header->geometry().bottom() + 1, RefreshHeader::kHeight);
    header->endRefreshing();
    // Ending the refresh brings the page back to the top.
    QTRY_COMPARE(m_view->engineView()->y(), 0);
}

void tst_WebView::asksForNothingThePageDoesNotName()
{
    m_server->setReply(QStringLiteral("main"), "/styled",
                       html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>styled</title>"
                            "<link rel=\"stylesheet\" href=\"/page.css\"></head><body><p>page</p></body></html>"));
    m_server->setReply(QStringLiteral("main"), "/page.css", ScriptedReply::text("p{color:red}", "text/css"));
    QVERIFY(load(address(QStringLiteral("main"), QStringLiteral("/styled"))));
    // A second page: whatever the engine asks for after the first load has been
    // asked for by the time the second one has finished.
    QVERIFY(load(address(QStringLiteral("main"), QStringLiteral("/other"))));
    QStringList paths;
    for (const RecordedRequest &request : m_server->requests(QStringLiteral("main")))
        paths << QString::fromLatin1(request.path);
    // Only these three paths, in this order. Any other request the engine made, such as for an
    // icon, would appear here and fail the comparison.
    QCOMPARE(paths, (QStringList{"/styled", "/page.css", "/other"}));
}

VELKO_WEBENGINE_TEST_MAIN(tst_WebView)
#include "tst_webview.moc"
