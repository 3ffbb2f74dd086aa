#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

// What the in-app web page lets its pages do, apart from any web view, so that it can
// be decided (and tested) on addresses alone.
//
// Pages of the main application server may ask the application to share: through
// the page's script object and through links to "webviewapp://share?title=…&desc=…&shareUrl=…".
// Every "webviewapp" link is kept from loading, but only such a page's share link
// opens the share sheet, so a page from anywhere else cannot post to the user's
// social accounts.
namespace qn {

inline constexpr char kWebViewAppScheme[] = "webviewapp";
inline constexpr char kWebViewAppShareHost[] = "share";

struct WebNavigationDecision {
    enum Action { Allow, Refuse, RefuseAndShare };
    Action action = Allow;
    // "title", "desc" and "shareUrl", for RefuseAndShare.
    QVariantMap shareRequest;
};

// A page served by the main application server whose base address is `mainServer`
// (http or https, the same host, and the same port when the address names one).
bool isMainServerPage(const QUrl &pageURL, const QUrl &mainServer);

// The navigation to `url`, asked for while `pageURL` is shown.
WebNavigationDecision decideWebNavigation(const QUrl &url, bool isMainFrame, const QUrl &pageURL,
                                          const QUrl &mainServer);

// The query pairs of a share link, each split at its first "=" and percent-decoded as
// UTF-8. A pair whose value is not valid UTF-8 is left out.
QVariantMap shareRequestFromURL(const QUrl &url);

// A share link whose values survive any "=", "&", "#", "%" or non-ASCII text in them.
QUrl shareLinkWithTitle(const QString &title, const QString &desc, const QString &shareUrl);

} // namespace qn
