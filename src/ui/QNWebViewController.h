#pragma once

#include "ui/QNBaseViewController.h"
#include "ui/QNScrollPageViewChildVcDelegate.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QNShareAnimationView;
class RefreshHeader;
class ScrollView;
class WebView;

// A page of the main application server shown inside the application: the live tab's
// article pages and the personal centre's help pages. The page may pull to refresh and
// may ask the application to share (its script object "Velko" with shareByApp({title,
// desc, shareUrl}), or a link to "webviewapp://share?…"); a share request opens the share
// sheet and posts the title, description and link to the chosen platform, or copies the
// link. Pages from any other server are shown but can do neither.
class QNWebViewController : public QNBaseViewController, public QNScrollPageViewChildVcDelegate
{
    Q_OBJECT
public:
    static constexpr char kScriptObjectName[] = "Velko";
    static constexpr char kShareOperation[] = "shareByApp";

    // The page at the address in `urlString`; a string that is no address leaves contentURL empty.
    explicit QNWebViewController(const QString &urlString, QObject *parent = nullptr);
    explicit QNWebViewController(const QUrl &url, QObject *parent = nullptr);
    // The page made of `htmlString`, placed at the main application server's address.
    static QNWebViewController *withHTML(const QString &htmlString, QObject *parent = nullptr);
    ~QNWebViewController() override;

    QUrl contentURL() const { return m_contentURL; }
    // Loads at once when the web view exists; otherwise the first appearance loads it.
    void setContentURL(const QUrl &url);
    QString htmlString() const { return m_htmlString; }
    void setHtmlString(const QString &htmlString);
    bool enablePullToRefresh() const { return m_enablePullToRefresh; }
    void setEnablePullToRefresh(bool enable);

    // Made on first access.
    WebView *uiWebView();
    quint64 viewAppearsTime() const { return m_viewAppearsTime; }
    RefreshHeader *refreshHeader() const;

    void reload();
    ScrollView *scrollViewInWebView();

    // Opens the share sheet for a request of "title", "desc" and "shareUrl" (missing values
    // are empty). A request without a link to share opens nothing.
    void shareByApp(const QVariantMap &request);

    // The main application server's address, which the pages and the bridge belong to.
    static QUrl mainServerAddress();
    // The statistics index of a share platform, or -1.
    static int sharingIndexForShareType(const QString &shareType);

    void setUpWhenViewWillAppearForTitle(const QString &title, int index, bool firstTimeAppear) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void shareAnimationView(QNShareAnimationView *sheet, const QString &shareType, const QVariantMap &sharedInfo);
    void loadContent();
    void webViewDidFinishLoad();
    void webViewDidFailLoad();
    void layoutWebView();
    void setUpRefreshHeader();
    void scriptObjectCalled(const QString &operation, const QVariant &argument);
    bool shouldStartLoad(const QUrl &url, bool isMainFrame);

    QUrl m_contentURL;
    QString m_htmlString;
    bool m_enablePullToRefresh = true;
    QPointer<WebView> m_webView;
    QPointer<RefreshHeader> m_refreshHeader;
    QUrl m_mainServer;
    quint64 m_viewAppearsTime = 0;
};
