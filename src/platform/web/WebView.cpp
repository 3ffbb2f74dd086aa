#include "platform/web/WebView.h"

#include "platform/net/URLOrigin.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResizeEvent>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The channel name of the one object the injected script talks to. Pages never see it
// by this name: the script keeps the channel to itself.
const QString kBridgeName = QStringLiteral("webViewBridge");
const QString kScriptName = QStringLiteral("velko-webview-objects");

bool isWebScheme(const QUrl &url)
{
    static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                         QStringLiteral("data"),  QStringLiteral("blob"),  QStringLiteral("qrc"),
                                         QStringLiteral("file")};
    return kSchemes.contains(url.scheme().toLower());
}

WebView::NavigationType navigationType(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return WebView::NavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return WebView::NavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return WebView::NavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return WebView::NavigationType::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return WebView::NavigationType::Redirect;
    default:
        return WebView::NavigationType::Other;
    }
}

} // namespace

// The engine asks the page before every navigation; the view's policy answers.
class WebEnginePage : public QWebEnginePage
{
public:
    explicit WebEnginePage(WebView *view)
        : QWebEnginePage(view)
        , m_view(view)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        return m_view ? m_view->decideNavigation(url, navigationType(type), isMainFrame) : false;
    }

    // A phone's web view has no second window: "target=_blank" loads here.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override
    {
        // Page scripts' logging is the page's business; kept off the application's console.
    }

private:
    QPointer<WebView> m_view;
};

// What the injected script calls over the web channel. Only this object is
// published, with one operation, so the page reaches nothing else of the process.
class WebScriptBridge : public QObject
{
    Q_OBJECT
public:
    explicit WebScriptBridge(WebView *view)
        : QObject(view)
        , m_view(view)
    {
    }

    Q_INVOKABLE void post(const QString &name, const QString &operation, const QVariant &argument)
    {
        if (m_view)
            m_view->scriptPosted(name, operation, argument);
    }

private:
    QPointer<WebView> m_view;
};

WebView::WebView(QWidget *parent)
    : ScrollView(parent)
{
    setObjectName(QStringLiteral("WebView"));
    // The content view only measures the page; the engine's view draws it.
    contentView()->hide();

    m_engineView = new QWebEngineView(this);
    m_engineView->setObjectName(QStringLiteral("engineView"));
    m_engineView->setContextMenuPolicy(Qt::NoContextMenu);
    m_page = new WebEnginePage(this);
    m_page->setBackgroundColor(Qt::transparent);
    // Addresses of other schemes (the application's own) come to the policy even when a
    // script or a frame asks for them, not only after a click; none of them leaves the view.
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // A phone's page shows no desktop scroll bar; the scroll view is the page's scroller.
    m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // No icon is shown anywhere, and a page must cause no request it does not name
    // itself (the engine would ask every site for "/favicon.ico").
    m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    m_engineView->setPage(m_page);

    m_bridge = new WebScriptBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(kBridgeName, m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_loading = true;
        Q_EMIT didStartLoad();
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_loading = false;
        if (ok)
            Q_EMIT didFinishLoad();
        else
            Q_EMIT didFailLoad();
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, &WebView::titleChanged);
    connect(m_page, &QWebEnginePage::scrollPositionChanged, this, &WebView::pageScrolled);
    connect(m_page, &QWebEnginePage::contentsSizeChanged, this, &WebView::pageContentsResized);
    installScripts();
    layoutContent();
}

WebView::~WebView()
{
    // The view goes before the page it shows.
    delete m_engineView;
    m_engineView = nullptr;
    delete m_page;
    m_page = nullptr;
}

QWebEnginePage *WebView::page() const { return m_page; }

void WebView::loadRequest(const QUrl &url) { m_page->load(url); }

void WebView::loadHTMLString(const QString &html, const QUrl &baseURL) { m_page->setHtml(html, baseURL); }

void WebView::reload() { m_page->triggerAction(QWebEnginePage::Reload); }

void WebView::stopLoading() { m_page->triggerAction(QWebEnginePage::Stop); }

QUrl WebView::url() const { return m_page->url(); }

QString WebView::title() const { return m_page->title(); }

void WebView::addScriptObject(const QString &name, const QStringList &operations, ScriptHandler handler)
{
    if (name.isEmpty())
        return;
    if (!m_scriptObjects.contains(name))
        m_scriptObjectOrder << name;
    m_scriptObjects.insert(name, ScriptObject{operations, std::move(handler)});
    installScripts();
}

void WebView::setScriptObjectOrigins(const QList<QUrl> &origins)
{
    m_origins = origins;
    installScripts();
}

bool WebView::isPageOfOrigin(const QUrl &pageURL, const QUrl &origin)
{
    return platform::isPageOfOrigin(pageURL, origin);
}

bool WebView::isScriptObjectAvailable(const QUrl &pageURL) const
{
    for (const QUrl &origin : m_origins) {
        if (isPageOfOrigin(pageURL, origin))
            return true;
    }
    return false;
}

void WebView::evaluateJavaScript(const QString &script, std::function<void(const QVariant &)> callback)
{
    if (callback)
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(callback));
    else
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

bool WebView::decideNavigation(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool allowed = !m_navigationPolicy || m_navigationPolicy(url, type, isMainFrame);
    // The engine would hand any other scheme to the desktop's handler for it: a page must
    // not start other applications, so such addresses only ever reach the policy.
    if (allowed && isWebScheme(url))
        return true;
    Q_EMIT navigationRefused(url, isMainFrame);
    return false;
}

void WebView::scriptPosted(const QString &name, const QString &operation, const QVariant &argument)
{
    // The channel's transport is visible to every page's scripts: the page shown now must
    // be one the objects are for, whatever the message claims.
    if (!isScriptObjectAvailable(url()))
        return;
    const auto it = m_scriptObjects.constFind(name);
    if (it == m_scriptObjects.constEnd() || !it->operations.contains(operation))
        return;
    const ScriptHandler handler = it->handler;
    Q_EMIT scriptObjectCalled(name, operation);
    if (handler)
        handler(operation, argument);
}

void WebView::layoutContent()
{
    if (!m_engineView)
        return;
    const qreal y = contentOffset().y();
    const qreal pageRange = qMax<qreal>(0, m_pageContentsSize.height() - height());
    const qreal pageY = qBound<qreal>(0, y, pageRange);
    // What the page cannot scroll (a pull past the top, a bounce past the end) moves the view.
    m_engineView->setGeometry(0, qRound(pageY - y), width(), height());
    if (qAbs(pageY - m_pageScrollY) >= 0.5) {
        m_pageScrollY = pageY;
        m_page->runJavaScript(QStringLiteral("window.scrollTo(window.scrollX, %1);").arg(pageY),
                              QWebEngineScript::ApplicationWorld);
    }
}

void WebView::pageScrolled(const QPointF &position)
{
    if (qAbs(position.y() - m_pageScrollY) < 0.5)
        return;
    // Echoes of a drag's own steps arrive late; the drag knows better where it is.
    if (isTracking() || isDecelerating())
        return;
    m_pageScrollY = position.y();
    // The page knows its height before it tells: never clamp it back below where it scrolled.
    if (position.y() > m_pageContentsSize.height() - height())
        m_pageContentsSize.setHeight(position.y() + height());
    setContentOffset(QPointF(contentOffset().x(), position.y()));
}

void WebView::pageContentsResized(const QSizeF &size)
{
    m_pageContentsSize = size;
    // No width: the page scrolls sideways by itself, never the view.
    setContentSize(QSizeF(0, qMax<qreal>(size.height(), 0)));
}

void WebView::installScripts()
{
    QWebEngineScriptCollection &scripts = m_page->scripts();
    for (const QWebEngineScript &old : scripts.find(kScriptName))
        scripts.remove(old);
    if (m_scriptObjects.isEmpty() || m_origins.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(kScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(injectedScript());
    scripts.insert(script);
}

QString WebView::injectedScript() const
{
    QJsonArray origins;
    for (const QUrl &origin : m_origins) {
        origins.append(QJsonObject{{QStringLiteral("host"), platform::originHost(origin)},
                                   {QStringLiteral("port"), origin.port() < 0 ? QString()
                                                                             : QString::number(platform::originPort(origin))}});
    }
    QJsonObject objects;
    for (const QString &name : m_scriptObjectOrder)
        objects.insert(name, QJsonArray::fromStringList(m_scriptObjects.value(name).operations));

    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString channelSource = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();

    // The page's own check mirrors isPageOfOrigin(); scriptPosted() checks again on arrival.
    // The web channel library is kept inside the closure, out of the page's reach.
    static const char kTemplate[] = R"JS(
(function () {
'use strict';
var origins = %1;
var objects = %2;
var bridgeName = %3;
var loc = window.location;
function portOf(l) { return l.port || (l.protocol === 'https:' ? '443' : '80'); }
function trusted() {
    if (loc.protocol !== 'http:' && loc.protocol !== 'https:') return false;
    var host = loc.hostname.toLowerCase().replace(/^\[|\]$/g, '');
    for (var i = 0; i < origins.length; ++i) {
        if (origins[i].host === host && (origins[i].port === '' || origins[i].port === portOf(loc))) return true;
    }
    return false;
}
if (!trusted()) return;
%4
var bridge = null;
var queue = [];
var connecting = false;
function connect() {
    if (connecting || typeof qt === 'undefined' || !qt.webChannelTransport) return;
    connecting = true;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects[bridgeName];
        var pending = queue;
        queue = [];
        pending.forEach(function (c) { bridge.post(c[0], c[1], c[2]); });
    });
}
function define(name, operations) {
    var object = {};
    operations.forEach(function (operation) {
        object[operation] = function (argument) {
            try {
                // A snapshot now: the page may change the object once the call has returned.
                var value = argument === undefined ? null : JSON.parse(JSON.stringify(argument));
                if (bridge) bridge.post(name, operation, value);
                else { queue.push([name, operation, value]); connect(); }
            } catch (e) {
                object.lastException = String(e);
            }
        };
    });
    Object.defineProperty(window, name, { value: object, enumerable: true });
}
Object.keys(objects).forEach(function (name) { define(name, objects[name]); });
connect();
if (!connecting) document.addEventListener('DOMContentLoaded', connect);
})();
)JS";
    return QString::fromLatin1(kTemplate)
        .arg(QString::fromUtf8(QJsonDocument(origins).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(objects).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(QJsonArray{kBridgeName}).toJson(QJsonDocument::Compact)) + QStringLiteral("[0]"),
             channelSource);
}

#include "WebView.moc"
