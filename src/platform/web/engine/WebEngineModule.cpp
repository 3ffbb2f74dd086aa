// The web view's engine on Qt WebEngine, built as a module library of its own and
// opened when the first web view is made (see platform/web/WebEngine.h).
#include "platform/web/WebEngine.h"

#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

const QString kScriptName = QStringLiteral("velko-webview-objects");

WebEngineHost::Navigation navigationOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return WebEngineHost::Navigation::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return WebEngineHost::Navigation::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return WebEngineHost::Navigation::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return WebEngineHost::Navigation::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return WebEngineHost::Navigation::Redirect;
    default:
        return WebEngineHost::Navigation::Other;
    }
}

// The engine asks the page before every navigation; the host answers.
class EnginePage : public QWebEnginePage
{
public:
    EnginePage(WebEngineHost **host, QObject *parent)
        : QWebEnginePage(parent)
        , m_host(host)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        return *m_host ? (*m_host)->engineShouldNavigate(url, navigationOf(type), isMainFrame) : false;
    }

    // A phone's web view has no second window: "target=_blank" loads here.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override
    {
        // Page scripts' logging is the page's business; kept off the application's console.
    }

private:
    WebEngineHost **m_host;
};

// What the document script calls over the web channel. Only this object is
// published, with one operation, so the page reaches nothing else of the process.
class ScriptBridge : public QObject
{
    Q_OBJECT
public:
    ScriptBridge(WebEngineHost **host, QObject *parent)
        : QObject(parent)
        , m_host(host)
    {
    }

    Q_INVOKABLE void post(const QString &name, const QString &operation, const QVariant &argument)
    {
        if (*m_host)
            (*m_host)->engineScriptPosted(name, operation, argument);
    }

private:
    WebEngineHost **m_host;
};

class PageEngine final : public QObject, public WebEngine
{
public:
    PageEngine(WebEngineHost *host, QWidget *parent)
        : m_host(host)
    {
        m_view = new QWebEngineView(parent);
        m_view->setObjectName(QStringLiteral("engineView"));
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_page = new EnginePage(&m_host, this);
        m_page->setBackgroundColor(Qt::transparent);
        // Addresses of other schemes (the application's own) come to the host even when a
        // script or a frame asks for them, not only after a click; none of them leaves the view.
        m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
        // A phone's page shows no desktop scroll bar; the host scrolls the page.
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        // No icon is shown anywhere, and a page must cause no request it does not name
        // itself (the engine would ask every site for "/favicon.ico").
        m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        m_view->setPage(m_page);

        auto *bridge = new ScriptBridge(&m_host, this);
        auto *channel = new QWebChannel(this);
        channel->registerObject(QString::fromLatin1(kWebEngineBridgeName), bridge);
        m_page->setWebChannel(channel, QWebEngineScript::MainWorld);

        connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
            if (m_host)
                m_host->engineLoadStarted();
        });
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (m_host)
                m_host->engineLoadFinished(ok);
        });
        connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
            if (m_host)
                m_host->engineTitleChanged(title);
        });
        connect(m_page, &QWebEnginePage::scrollPositionChanged, this, [this](const QPointF &position) {
            if (m_host)
                m_host->engineScrolled(position);
        });
        connect(m_page, &QWebEnginePage::contentsSizeChanged, this, [this](const QSizeF &size) {
            if (m_host)
                m_host->engineContentsResized(size);
        });
    }

    ~PageEngine() override
    {
        // Nothing reaches the host while the engine goes; the view goes before the page it shows.
        m_host = nullptr;
        delete m_view.data();
        delete m_page;
    }

    QWidget *widget() const override { return m_view; }
    QWebEnginePage *page() const override { return m_page; }
    QWebEngineView *view() const override { return m_view; }

    void load(const QUrl &url) override { m_page->load(url); }
    void setHtml(const QString &html, const QUrl &baseURL) override { m_page->setHtml(html, baseURL); }
    void reload() override { m_page->triggerAction(QWebEnginePage::Reload); }
    void stop() override { m_page->triggerAction(QWebEnginePage::Stop); }
    QUrl url() const override { return m_page->url(); }
    QString title() const override { return m_page->title(); }

    void setDocumentScript(const QString &source) override
    {
        QWebEngineScriptCollection &scripts = m_page->scripts();
        for (const QWebEngineScript &old : scripts.find(kScriptName))
            scripts.remove(old);
        if (source.isEmpty())
            return;
        QWebEngineScript script;
        script.setName(kScriptName);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(source);
        scripts.insert(script);
    }

    QString channelLibrary() const override
    {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void runScript(const QString &script, std::function<void(const QVariant &)> callback) override
    {
        if (callback)
            m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(callback));
        else
            m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    }

private:
    WebEngineHost *m_host;
    QPointer<QWebEngineView> m_view;
    EnginePage *m_page = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT WebEngine *velko_createWebEngine(WebEngineHost *host, QWidget *parent)
{
    // Before the first view and the engine's set-up: Qt Quick, under the view, draws with
    // the CPU. The engine then sees no GL to composite with and keeps its GPU work off
    // (it passes --disable-gpu itself), so pages are rasterised and composited in
    // software and no GL context is ever made for them.
    static const bool softwareRenderer = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(softwareRenderer);
    return new PageEngine(host, parent);
}

#include "WebEngineModule.moc"
