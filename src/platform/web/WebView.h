#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/web/WebEngine.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QWheelEvent;
class QWebEnginePage;
class QWebEngineView;

// An embedded web page in the manner of a phone's web view, on Qt WebEngine.
//
// The engine is opened with the first web view made (see WebEngine.h); until then the
// process carries none of it. Should it be missing, the view stays empty and every load
// fails.
//
// Pages are drawn with the CPU: the engine rasterises and composites them in software
// and Qt Quick's software renderer shows them, so no GL driver is loaded for them, at
// start or later. What that costs: pages have no GPU acceleration (no WebGL; video and
// canvas are drawn by the CPU), which the application's article and help pages do
// without.
//
// The view is itself a ScrollView whose content offset follows the page's own
// scroll position (in CSS pixels at zoom 1, i.e. points): a drag scrolls the
// page, the wheel and the page's scripts scroll it too, and pulling past the top
// moves the whole page down so that a pull-to-refresh header placed on this
// view shows above it. Horizontal drags and taps reach the page.
//
// The wheel belongs to the page (its own scrolling boxes included), except where a
// pull-to-refresh header waits above it: there a vertical turn upwards with the page
// at its top pulls the whole page down as ScrollView's wheel does (and lets go once
// the wheel rests), and while the page is pulled or held below the view's top (the
// header refreshing, a spring back) the wheel moves it as a drag would. Which it is
// goes by the page's scroll position alone: an inner box of a page at its top does
// not get an upward turn. The keys stay with the page.
//
// Script objects: addScriptObject() places a plain object under a global name in
// the pages this view shows, with one function per operation. Calling one
// returns at once (undefined); the call reaches the handler afterwards, on the
// main thread, through Qt's web channel. Only pages whose origin is one of
// scriptObjectOrigins() get the objects, and calls arriving from any other page
// (through the raw channel transport) are dropped, so a page from elsewhere
// cannot reach the application.
//
// Navigation policy: every navigation (links, form posts, scripts setting the
// location, reloads, frames) is put to the policy first; a refused one does not
// load. Addresses the engine cannot load itself (an application's own scheme) are
// put to the policy too, but never handed on to another application. Links that
// open a new window load in this view.
class WebView : public ScrollView, private WebEngineHost
{
    Q_OBJECT
public:
    enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Redirect, Other };
    Q_ENUM(NavigationType)

    // False refuses the navigation.
    using NavigationPolicy = std::function<bool(const QUrl &url, NavigationType type, bool isMainFrame)>;
    using ScriptHandler = std::function<void(const QString &operation, const QVariant &argument)>;

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    // Called before the application object exists, before any thread starts. Nothing
    // in the process draws with GL, so on an X display the platform is told to leave
    // its GL integration unloaded: otherwise the engine's first question about threaded
    // GL would load the GL driver (tens of MiB, and time) with the first page although
    // nothing draws with it. The variable that tells it (QT_XCB_GL_INTEGRATION) stays
    // set for the life of the process; programs the process starts do not get it
    // (ProcessEnvironment). One the environment sets already is left as it is.
    static void prepareProcess();

    void loadRequest(const QUrl &url);
    // `baseURL` is the document's address: its origin decides what the page may reach.
    void loadHTMLString(const QString &html, const QUrl &baseURL);
    void reload();
    void stopLoading();
    bool isLoading() const { return m_loading; }
    // The main frame's address (the base address for an HTML string).
    QUrl url() const;
    QString title() const;

    void setNavigationPolicy(NavigationPolicy policy) { m_navigationPolicy = std::move(policy); }

    // Takes effect from the next document on.
    void addScriptObject(const QString &name, const QStringList &operations, ScriptHandler handler);
    // Pages of these origins get the script objects: http or https pages of the same host,
    // and of the same port when the origin names one. Empty: no page does.
    void setScriptObjectOrigins(const QList<QUrl> &origins);
    QList<QUrl> scriptObjectOrigins() const { return m_origins; }
    bool isScriptObjectAvailable(const QUrl &pageURL) const;
    static bool isPageOfOrigin(const QUrl &pageURL, const QUrl &origin);

    // Runs a script in a world of its own (the page's scripts do not see its variables);
    // the callback gets the result later.
    void evaluateJavaScript(const QString &script, std::function<void(const QVariant &)> callback = {});

    // The engine's page and view, for what this class does not wrap (null without the engine).
    QWebEnginePage *page() const;
    QWebEngineView *engineView() const;
    // Whether the engine's module was found and opened.
    bool hasEngine() const { return m_engine != nullptr; }

Q_SIGNALS:
    void didStartLoad();
    void didFinishLoad();
    void didFailLoad();
    void titleChanged(const QString &title);
    // A navigation was kept from loading: refused by the policy, or of a scheme the view does not load.
    void navigationRefused(const QUrl &url, bool isMainFrame);
    // A script object's operation was called and handed to its handler.
    void scriptObjectCalled(const QString &name, const QString &operation);

protected:
    void layoutContent() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool engineShouldNavigate(const QUrl &url, Navigation type, bool isMainFrame) override;
    void engineLoadStarted() override;
    void engineLoadFinished(bool ok) override;
    void engineTitleChanged(const QString &title) override;
    void engineScrolled(const QPointF &position) override;
    void engineContentsResized(const QSizeF &size) override;
    void engineScriptPosted(const QString &name, const QString &operation, const QVariant &argument) override;
    // The engine's widgets take the wheel before this view could: it is looked at on
    // each of them (they come and go with the page's renderer).
    void watchForWheel(QWidget *widget);
    bool pullsByWheel(const QWheelEvent *event) const;
    // Without an engine a load fails at once, as a page that cannot be reached does.
    void failLoadWithoutEngine();
    void installScripts();
    QString injectedScript() const;

    struct ScriptObject {
        QStringList operations;
        ScriptHandler handler;
    };

    std::unique_ptr<WebEngine> m_engine;
    QString m_channelLibrary;
    NavigationPolicy m_navigationPolicy;
    QHash<QString, ScriptObject> m_scriptObjects;
    QStringList m_scriptObjectOrder;
    QList<QUrl> m_origins;
    QSizeF m_pageContentsSize;
    qreal m_pageScrollY = 0;
    bool m_loading = false;
};
