/*
 * Holds a web view that is made lazily. The constructors only record a URL or an HTML string.
 * uiWebView builds the view on first use, wiring its navigation policy, script bridge and load
 * signals, and viewDidLoad parents it to the root widget. The first viewWillAppear loads the
 * content; later loads come from setContentURL, setHtmlString or the pull-to-refresh header.
 * Refused navigations and script calls both end in shareByApp, whose sheet hands the chosen
 * platform to shareAnimationView. Every callback holds the controller through a QPointer, so none
 * of them acts on a destroyed controller.
 */
#include "ui/QNWebViewController.h"

#include "core/net/QNSessionManager.h"
#include "core/net/WebNavigationPolicy.h"
#include "core/services/QNStatisticsModel.h"
#include "platform/foundation/DelayedCall.h"
#include "platform/system/SocialService.h"
#include "platform/text/Images.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TabBar.h"
#include "platform/web/WebView.h"
#include "ui/QNShareAnimationView.h"

#include <QEvent>
#include <QJsonObject>
#include <QJsonValue>
#include <QWidget>

namespace {

QUrl urlFromString(const QString &urlString)
{
    // Strict parsing: a string that does not parse becomes an empty QUrl, and loadContent then
    // falls back to the HTML string.
    const QUrl url(urlString, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace

QNWebViewController::QNWebViewController(const QString &urlString, QObject *parent)
    : QNWebViewController(urlFromString(urlString), parent)
{
}

QNWebViewController::QNWebViewController(const QUrl &url, QObject *parent)
    : QNBaseViewController(parent)
    , m_contentURL(url)
{
}

// Once viewDidLoad has parented the view, the root widget deletes it; QPointer also reads null for
// a view already gone.
QNWebViewController::~QNWebViewController()
{
    // A web view asked for before the screen loaded has no parent to take it along.
    if (m_webView && !m_webView->parentWidget())
        delete m_webView.data();
}

QNWebViewController *QNWebViewController::withHTML(const QString &htmlString, QObject *parent)
{
    // An empty URL makes loadContent take the HTML path on the first appearance.
    auto *controller = new QNWebViewController(QUrl(), parent);
    controller->m_htmlString = htmlString;
    return controller;
}

QUrl QNWebViewController::mainServerAddress()
{
    return QUrl(QNSessionManager::sharedWWWSessionManager().baseAddress());
}

int QNWebViewController::sharingIndexForShareType(const QString &shareType)
{
    // A platform's position in this list is the index reported to statistics, so the order
    // matters; for example, the QQ entry gives 2.
    static const QStringList kByIndex = {QString::fromLatin1(kSocialPlatformWechatTimeline),
                                         QString::fromLatin1(kSocialPlatformWechatSession),
                                         QString::fromLatin1(kSocialPlatformQQ),
                                         QStringLiteral("tencent"),
                                         QString::fromLatin1(kSocialPlatformQzone),
                                         QString::fromLatin1(kSocialPlatformSina)};
    // An empty type returns -1 at once, and an unknown one gets -1 from indexOf.
    return shareType.isEmpty() ? -1 : int(kByIndex.indexOf(shareType));
}

void QNWebViewController::setContentURL(const QUrl &url)
{
    m_contentURL = url;
    if (m_webView)
        m_webView->loadRequest(url);
}

void QNWebViewController::setHtmlString(const QString &htmlString)
{
    m_htmlString = htmlString;
    // A live web view means uiWebView has run, so m_mainServer is set and serves as the HTML's
    // base address.
    if (m_webView)
        m_webView->loadHTMLString(m_htmlString, m_mainServer);
}

void QNWebViewController::setEnablePullToRefresh(bool enable)
{
    m_enablePullToRefresh = enable;
    // The flag is kept even before the view loads; viewDidLoad reads it and makes the header then.
    if (!isViewLoaded())
        return;
    if (enable) {
        // setUpRefreshHeader returns early when a header exists, so enabling twice still leaves
        // one header.
        setUpRefreshHeader();
    } else if (m_refreshHeader) {
        // A hidden header would still refresh on a pull: it goes, and comes back when asked for.
        delete m_refreshHeader.data();
        if (m_webView)
            m_webView->setAlwaysBounceVertical(false);
    }
}

WebView *QNWebViewController::uiWebView()
{
    if (m_webView)
        return m_webView;
    // The address is read once, when the view is made. The script origins and the HTML base keep
    // this value, and a later change of the server address does not reach this web view.
    m_mainServer = mainServerAddress();
    auto *webView = new WebView;
    // Clear behind the page: the screen's own background shows where the page has none.
    webView->setAutoFillBackground(false);
    // The callbacks can run after the controller is gone; with a null self the navigation is
    // refused and the script call is dropped.
    QPointer<QNWebViewController> self(this);
    webView->setNavigationPolicy([self](const QUrl &url, WebView::NavigationType, bool isMainFrame) {
        return self ? self->shouldStartLoad(url, isMainFrame) : false;
    });
    // The bridge answers only pages from this origin; pages elsewhere still load through the
    // navigation policy.
    webView->setScriptObjectOrigins({m_mainServer});
    // Only the share operation is exposed, and scriptObjectCalled checks the operation name again.
    webView->addScriptObject(QString::fromLatin1(kScriptObjectName), {QString::fromLatin1(kShareOperation)},
                             [self](const QString &operation, const QVariant &argument) {
                                 if (self)
                                     self->scriptObjectCalled(operation, argument);
                             });
    connect(webView, &WebView::didFinishLoad, this, &QNWebViewController::webViewDidFinishLoad);
    connect(webView, &WebView::didFailLoad, this, &QNWebViewController::webViewDidFailLoad);
    m_webView = webView;
    return webView;
}

RefreshHeader *QNWebViewController::refreshHeader() const { return m_refreshHeader; }

ScrollView *QNWebViewController::scrollViewInWebView() { return uiWebView(); }

void QNWebViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    QWidget *root = view();
    // The view may already exist, for example through scrollViewInWebView; it gets its parent
    // here, so the destructor leaves it to the root widget.
    uiWebView()->setParent(root);
    m_webView->show();
    // Resize and Show events on the root widget come back through eventFilter, which keeps the web
    // view sized.
    root->installEventFilter(this);
    if (m_enablePullToRefresh)
        setUpRefreshHeader();
    layoutWebView();
}

void QNWebViewController::setUpRefreshHeader()
{
    // A single header per controller, however many times pull-to-refresh is enabled.
    if (m_refreshHeader)
        return;
    QPointer<QNWebViewController> self(this);
    // A pull calls reload(), which falls back to loadContent when nothing has been shown yet.
    m_refreshHeader = new RefreshHeader(uiWebView(), [self] {
        if (self)
            self->reload();
    });
    // Each state the header passes through on a pull gets its own title.
    m_refreshHeader->setTitle(QStringLiteral("下拉刷新"), RefreshHeader::State::Idle);
    m_refreshHeader->setTitle(QStringLiteral("放开后开始刷新"), RefreshHeader::State::Pulling);
    m_refreshHeader->setTitle(QStringLiteral("努力刷新中..."), RefreshHeader::State::Refreshing);
}

bool QNWebViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Every event still reaches the base class; layout is only a side effect for the root widget's
    // Resize and Show.
    if (isViewLoaded() && watched == view() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layoutWebView();
    return QNBaseViewController::eventFilter(watched, event);
}

void QNWebViewController::layoutWebView()
{
    if (!m_webView || !isViewLoaded())
        return;
    const QWidget *root = view();
    // Pages of the live tab reach under the tab bar; the page stops above it.
    const int bottom = hidesBottomBarWhenPushed() ? 0 : TabBar::kHeight;
    // qMax keeps the height at 0 instead of negative when the root widget is shorter than the tab
    // bar.
    m_webView->setGeometry(0, 0, root->width(), qMax(0, root->height() - bottom));
}

void QNWebViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    // Every appearance is counted, but only the first loads, so coming back to the screen does not
    // load the page again.
    ++m_viewAppearsTime;
    if (m_viewAppearsTime == 1)
        loadContent();
}

void QNWebViewController::loadContent()
{
    WebView *webView = uiWebView();
    // A URL wins over HTML: when both are set, the HTML is not loaded here.
    if (!m_contentURL.isEmpty())
        webView->loadRequest(m_contentURL);
    else
        webView->loadHTMLString(m_htmlString, m_mainServer);
}

void QNWebViewController::reload()
{
    // No web view means nothing was ever loaded, so there is nothing to reload.
    if (!m_webView)
        return;
    // Nothing shown yet (the first load never got anywhere): load the content instead.
    if (m_webView->url().isEmpty())
        loadContent();
    else
        m_webView->reload();
}

void QNWebViewController::webViewDidFinishLoad()
{
    if (m_refreshHeader)
        m_refreshHeader->endRefreshing();
    // Every finished load, including reloads and followed links, scrolls back to the top and runs
    // the two scripts below.
    scrollViewInWebView()->setContentOffset(QPointF(0, 0));
    // The page's text is for reading, not for selecting or a long-press menu.
    m_webView->evaluateJavaScript(QStringLiteral("document.documentElement.style.webkitUserSelect='none';"));
    m_webView->evaluateJavaScript(QStringLiteral("document.documentElement.style.webkitTouchCallout='none';"));
}

void QNWebViewController::webViewDidFailLoad()
{
    // Not reported to the user, but the header lets go: the user can pull again.
    if (m_refreshHeader)
        m_refreshHeader->endRefreshing();
}

bool QNWebViewController::shouldStartLoad(const QUrl &url, bool isMainFrame)
{
    // An absent web view passes an empty current URL to the decision.
    const qn::WebNavigationDecision decision =
        qn::decideWebNavigation(url, isMainFrame, m_webView ? m_webView->url() : QUrl(), m_mainServer);
    if (decision.action == qn::WebNavigationDecision::RefuseAndShare) {
        // Not from inside the engine's navigation callback: the sheet comes up afterwards.
        QPointer<QNWebViewController> self(this);
        // The share request is copied into the lambda, because decision is a local that is gone by
        // the time it runs.
        DelayedCall::onMainQueue(this, [self, request = decision.shareRequest] {
            if (self)
                self->shareByApp(request);
        });
    }
    // RefuseAndShare, like any action other than Allow, cancels the navigation.
    return decision.action == qn::WebNavigationDecision::Allow;
}

void QNWebViewController::scriptObjectCalled(const QString &operation, const QVariant &argument)
{
    if (operation != QLatin1String(kShareOperation))
        return;
    QVariantMap request;
    QVariantMap given;
    // Three argument shapes are accepted (a JSON value, a JSON object or a variant map), and each
    // becomes a QVariantMap.
    if (argument.metaType() == QMetaType::fromType<QJsonValue>())
        given = argument.value<QJsonValue>().toObject().toVariantMap();
    else if (argument.metaType() == QMetaType::fromType<QJsonObject>())
        given = argument.value<QJsonObject>().toVariantMap();
    else
        given = argument.toMap();
    // Only these three keys are copied, each as a string; missing or null values are left out, and
    // shareByApp then reads them as empty.
    for (const char *key : {"title", "desc", "shareUrl"}) {
        const QVariant value = given.value(QString::fromLatin1(key));
        if (value.isValid() && !value.isNull())
            request.insert(QString::fromLatin1(key), value.toString());
    }
    shareByApp(request);
}

void QNWebViewController::shareByApp(const QVariantMap &request)
{
    if (request.value(QStringLiteral("shareUrl")).toString().isEmpty())
        return;
    auto *sheet = new QNShareAnimationView(shareTypeTitles(), shareTypeImages());
    QPointer<QNWebViewController> self(this);
    QPointer<QNShareAnimationView> weakSheet(sheet);
    // The request is copied into the callback, so it is still there when a platform is chosen
    // later.
    sheet->setDidSelectShareType([self, weakSheet, request](const QString &shareType, int) {
        if (self)
            self->shareAnimationView(weakSheet, shareType, request);
    });
    sheet->show();
}

void QNWebViewController::shareAnimationView(QNShareAnimationView *, const QString &shareType,
                                             const QVariantMap &sharedInfo)
{
    const QString title = sharedInfo.value(QStringLiteral("title")).toString();
    const QString desc = sharedInfo.value(QStringLiteral("desc")).toString();
    const QString shareUrl = sharedInfo.value(QStringLiteral("shareUrl")).toString();

    // Copy-link is handled here and returns before the empty-type check and the social share.
    if (shareType == QLatin1String(QNCopyLink)) {
        Pasteboard::setString(shareUrl);
        QNStatisticsModel::sharedStatisticsModel().reportCopyLinkAction();
        ProgressHUD::showSuccess(QStringLiteral("复制完成"));
        ProgressHUD::dismissWithDelay(1.0);
        return;
    }
    // An empty type shares nothing.
    if (shareType.isEmpty())
        return;

    QString link = shareUrl;
    link.remove(QStringLiteral("http://"));
    const QString shareText = QStringLiteral("%1 %2").arg(desc, shareUrl);
    const QImage image = Images::named(QStringLiteral("share_icon")).toImage();

    setShareContent(title, link, shareUrl);
    // Only a successful share is counted, and only for a platform that has a statistics index.
    SocialService::sharedService().share(shareType, shareText, image, [shareType](int resultCode) {
        if (resultCode != SocialService::ResultSuccess)
            return;
        const int index = sharingIndexForShareType(shareType);
        if (index >= 0)
            QNStatisticsModel::sharedStatisticsModel().reportSharingAction(index);
    });
}

void QNWebViewController::setUpWhenViewWillAppearForTitle(const QString &, int, bool)
{
    // The page loads on its first appearance and refreshes on a pull; being paged in changes nothing.
}
