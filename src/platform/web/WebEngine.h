#pragma once

// The seam between the web view and the browser engine behind it. The engine (Qt
// WebEngine, with Qt Quick and QML under it) is a large set of libraries that most
// sessions never need, so it lives in a module library of its own that is opened
// when the first web view is made; nothing else in the application links it.
//
// Both sides see only this header: plain abstract classes of Qt Core and Widgets
// types, so the module carries no copy of the application's own code.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWebEnginePage;
class QWebEngineView;
class QWidget;

// What the engine reports to the view it works for, on the main thread.
class WebEngineHost
{
public:
    enum class Navigation { LinkClicked, FormSubmitted, BackForward, Reload, Redirect, Other };

    // False keeps the navigation from loading.
    virtual bool engineShouldNavigate(const QUrl &url, Navigation type, bool isMainFrame) = 0;
    virtual void engineLoadStarted() = 0;
    virtual void engineLoadFinished(bool ok) = 0;
    virtual void engineTitleChanged(const QString &title) = 0;
    virtual void engineScrolled(const QPointF &position) = 0;
    virtual void engineContentsResized(const QSizeF &size) = 0;
    // The document script called bridge.post(name, operation, argument).
    virtual void engineScriptPosted(const QString &name, const QString &operation, const QVariant &argument) = 0;

protected:
    ~WebEngineHost() = default;
};

// One page in one view of the engine. The view is a child widget of the parent the
// engine was made with; deleting the engine takes the view and the page with it.
class WebEngine
{
public:
    virtual ~WebEngine() = default;

    virtual QWidget *widget() const = 0;
    virtual QWebEnginePage *page() const = 0;
    virtual QWebEngineView *view() const = 0;

    virtual void load(const QUrl &url) = 0;
    virtual void setHtml(const QString &html, const QUrl &baseURL) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;

    // The script run in the main world of every main frame's document as it is created,
    // replacing the one given before; an empty text removes it. The script reaches the
    // host through `qt.webChannelTransport` and the one channel object, named
    // kWebEngineBridgeName, whose one method is post(name, operation, argument).
    virtual void setDocumentScript(const QString &source) = 0;
    // The web channel's client library (it defines QWebChannel), for the document script.
    virtual QString channelLibrary() const = 0;
    // Runs a script in a world of its own; the callback, if any, gets the result later.
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> callback) = 0;
};

// The module's one entry point, looked up by name.
using CreateWebEngineFunction = WebEngine *(*)(WebEngineHost *host, QWidget *parent);
inline constexpr char kCreateWebEngineSymbol[] = "velko_createWebEngine";
// The channel name of the object the document script talks to. Pages never see it by
// this name: the script keeps the channel to itself.
inline constexpr char kWebEngineBridgeName[] = "webViewBridge";
