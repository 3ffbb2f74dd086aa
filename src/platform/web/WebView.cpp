#include "platform/web/WebView.h"

#include "platform/foundation/ProcessEnvironment.h"
#include "platform/net/URLOrigin.h"
#include "platform/ui/RefreshHeader.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>

// Qt's own setter of the context all its GL contexts share (Qt GUI exports it for its
// modules; no public header declares it).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

bool isWebScheme(const QUrl &url)
{
    static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                         QStringLiteral("data"),  QStringLiteral("blob"),  QStringLiteral("qrc"),
                                         QStringLiteral("file")};
    return kSchemes.contains(url.scheme().toLower());
}

WebView::NavigationType navigationType(WebEngineHost::Navigation type)
{
    switch (type) {
    case WebEngineHost::Navigation::LinkClicked:
        return WebView::NavigationType::LinkClicked;
    case WebEngineHost::Navigation::FormSubmitted:
        return WebView::NavigationType::FormSubmitted;
    case WebEngineHost::Navigation::BackForward:
        return WebView::NavigationType::BackForward;
    case WebEngineHost::Navigation::Reload:
        return WebView::NavigationType::Reload;
    case WebEngineHost::Navigation::Redirect:
        return WebView::NavigationType::Redirect;
    case WebEngineHost::Navigation::Other:
        break;
    }
    return WebView::NavigationType::Other;
}

QOpenGLContext *sharePlaceholder = nullptr;

// Qt WebEngine expects the context Qt shares between all GL contexts to exist before
// its library is opened (without one it warns that it was "initialized from a plugin"),
// and Qt 6.4's engine reads that context's format unchecked for its set-up log, which
// is on by default. The public way to have one, Qt::AA_ShareOpenGLContexts before the
// application object, creates a real context at start and so loads the GL driver into
// every session, web page or not. Pages are drawn without GL here (see the module), so
// the engine only looks at the context: one that is never created loads nothing.
void provideShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    sharePlaceholder = new QOpenGLContext;
    qt_gl_set_global_share_context(sharePlaceholder);
    qAddPostRoutine([] {
        if (QOpenGLContext::globalShareContext() == sharePlaceholder)
            qt_gl_set_global_share_context(nullptr);
        delete sharePlaceholder;
        sharePlaceholder = nullptr;
    });
}

// The engine describes its graphics set-up on the console when it starts: a block under
// "qt.webenginecontext" (the GL type, "QSG RHI Backend: OpenGL", its switches) and,
// in the default category, "No suitable graphics backend found". Both only say that
// it composites with the CPU, which is how pages are drawn here, yet read like a
// failure of the first page. The block is off unless QT_LOGGING_RULES asks for it
// ("qt.webenginecontext.info=true"), and the line goes with it.
const QLoggingCategory &engineSetUpLog()
{
    static const QLoggingCategory category("qt.webenginecontext");
    return category;
}

QtMessageHandler consoleBeforeEngine = nullptr;

void dropEngineBackendNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.trimmed() == QLatin1String("No suitable graphics backend found")
        && !engineSetUpLog().isInfoEnabled())
        return;
    if (consoleBeforeEngine)
        consoleBeforeEngine(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The engine's module: beside the program when it is installed, else where the build
// put it. Opened once and kept for the life of the process (the engine cannot be
// unloaded safely).
CreateWebEngineFunction engineFactory()
{
    static const CreateWebEngineFunction factory = []() -> CreateWebEngineFunction {
        provideShareContext();
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
        consoleBeforeEngine = qInstallMessageHandler(dropEngineBackendNotice);
        const QStringList candidates = {
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + QStringLiteral(VELKO_WEBENGINE_MODULE_NAME),
            QStringLiteral(VELKO_WEBENGINE_MODULE_PATH),
        };
        for (const QString &path : candidates) {
            if (!QFileInfo::exists(path))
                continue;
            QLibrary library(path);
            library.setLoadHints(QLibrary::PreventUnloadHint);
            if (auto create = reinterpret_cast<CreateWebEngineFunction>(library.resolve(kCreateWebEngineSymbol)))
                return create;
            qWarning("WebView: cannot open the web engine module %s: %s", qPrintable(path),
                     qPrintable(library.errorString()));
        }
        qWarning("WebView: no web engine module found; web pages stay empty");
        return nullptr;
    }();
    return factory;
}

} // namespace

void WebView::prepareProcess()
{
    if (!qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        return; // the user's choice, for this process and for what it starts
    // Meant for this process's display connection alone: a Qt Quick program on X11
    // that finds no GL integration aborts, so the programs this process starts (the
    // browser opened for a link) get the environment without it.
    ProcessEnvironment::setForThisProcessOnly("QT_XCB_GL_INTEGRATION", "none");
}

WebView::WebView(QWidget *parent)
    : ScrollView(parent)
{
    setObjectName(QStringLiteral("WebView"));
    // The content view only measures the page; the engine's view draws it.
    contentView()->hide();

    if (const CreateWebEngineFunction create = engineFactory()) {
        m_engine.reset(create(this, this));
        m_channelLibrary = m_engine->channelLibrary();
        watchForWheel(m_engine->widget());
    }
    installScripts();
    layoutContent();
}

WebView::~WebView()
{
    // The engine (and its view among this view's children) goes first, telling nothing.
    m_engine.reset();
}

QWebEnginePage *WebView::page() const { return m_engine ? m_engine->page() : nullptr; }

QWebEngineView *WebView::engineView() const { return m_engine ? m_engine->view() : nullptr; }

void WebView::loadRequest(const QUrl &url)
{
    if (m_engine)
        m_engine->load(url);
    else
        failLoadWithoutEngine();
}

void WebView::loadHTMLString(const QString &html, const QUrl &baseURL)
{
    if (m_engine)
        m_engine->setHtml(html, baseURL);
    else
        failLoadWithoutEngine();
}

void WebView::reload()
{
    if (m_engine)
        m_engine->reload();
    else
        failLoadWithoutEngine();
}

void WebView::stopLoading()
{
    if (m_engine)
        m_engine->stop();
}

QUrl WebView::url() const { return m_engine ? m_engine->url() : QUrl(); }

QString WebView::title() const { return m_engine ? m_engine->title() : QString(); }

void WebView::failLoadWithoutEngine()
{
    QTimer::singleShot(0, this, [this] { Q_EMIT didFailLoad(); });
}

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
    if (m_engine)
        m_engine->runScript(script, std::move(callback));
}

bool WebView::engineShouldNavigate(const QUrl &url, Navigation type, bool isMainFrame)
{
    const bool allowed = !m_navigationPolicy || m_navigationPolicy(url, navigationType(type), isMainFrame);
    // The engine would hand any other scheme to the desktop's handler for it: a page must
    // not start other applications, so such addresses only ever reach the policy.
    if (allowed && isWebScheme(url))
        return true;
    Q_EMIT navigationRefused(url, isMainFrame);
    return false;
}

void WebView::engineLoadStarted()
{
    m_loading = true;
    Q_EMIT didStartLoad();
}

void WebView::engineLoadFinished(bool ok)
{
    m_loading = false;
    if (ok)
        Q_EMIT didFinishLoad();
    else
        Q_EMIT didFailLoad();
}

void WebView::engineTitleChanged(const QString &title) { Q_EMIT titleChanged(title); }

void WebView::engineScriptPosted(const QString &name, const QString &operation, const QVariant &argument)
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
    if (!m_engine)
        return;
    const qreal y = contentOffset().y();
    const qreal pageRange = qMax<qreal>(0, m_pageContentsSize.height() - height());
    const qreal pageY = qBound<qreal>(0, y, pageRange);
    // What the page cannot scroll (a pull past the top, a bounce past the end) moves the view.
    m_engine->widget()->setGeometry(0, qRound(pageY - y), width(), height());
    if (qAbs(pageY - m_pageScrollY) >= 0.5) {
        m_pageScrollY = pageY;
        m_engine->runScript(QStringLiteral("window.scrollTo(window.scrollX, %1);").arg(pageY), {});
    }
}

void WebView::watchForWheel(QWidget *widget)
{
    widget->installEventFilter(this);
    const auto children = widget->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
}

bool WebView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // The renderer's surface is made with the first page and again after a crash.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watchForWheel(static_cast<QWidget *>(child));
        break;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!pullsByWheel(wheel))
            break;
        ScrollView::wheelEvent(wheel);
        // Whatever the pull made of it, the page must not scroll by it as well.
        wheel->accept();
        return true;
    }
    default:
        break;
    }
    return ScrollView::eventFilter(watched, event);
}

bool WebView::pullsByWheel(const QWheelEvent *event) const
{
    if (!m_engine || !isScrollEnabled() || !findChild<RefreshHeader *>(QString(), Qt::FindDirectChildrenOnly))
        return false;
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta());
    if (qAbs(delta.y()) <= qAbs(delta.x()))
        return false;
    // A pull under way goes on (or turns back), a mouse drag holds the page against the
    // wheel, and a page below the view's top moves with the view.
    if (isDragging() || contentOffset().y() < 0)
        return true;
    return delta.y() > 0 && contentOffset().y() <= 0 && m_pageScrollY <= 0;
}

void WebView::engineScrolled(const QPointF &position)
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

void WebView::engineContentsResized(const QSizeF &size)
{
    m_pageContentsSize = size;
    // No width: the page scrolls sideways by itself, never the view.
    setContentSize(QSizeF(0, qMax<qreal>(size.height(), 0)));
}

void WebView::installScripts()
{
    if (!m_engine)
        return;
    const bool wanted = !m_scriptObjects.isEmpty() && !m_origins.isEmpty();
    m_engine->setDocumentScript(wanted ? injectedScript() : QString());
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

    // The page's own check mirrors isPageOfOrigin(); engineScriptPosted() checks again on arrival.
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
             QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromLatin1(kWebEngineBridgeName)})
                                   .toJson(QJsonDocument::Compact))
                 + QStringLiteral("[0]"),
             m_channelLibrary);
}

