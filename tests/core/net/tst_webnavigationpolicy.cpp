#include "core/net/WebNavigationPolicy.h"
#include "support/TestMain.h"

#include <QtTest>

using qn::WebNavigationDecision;

Q_DECLARE_METATYPE(WebNavigationDecision::Action)

namespace {
const QUrl kMainServer(QStringLiteral("http://127.0.0.1:8080"));
const QUrl kArticle(QStringLiteral("http://127.0.0.1:8080/article?type=1&from=1"));
const QByteArray kShareQuery =
    "title=%E7%9B%98%E5%89%8D%E6%96%B0%E9%97%BB&desc=A%E8%82%A1%20%E9%AB%98%E5%BC%80"
    "&shareUrl=http%3A%2F%2F127.0.0.1%3A8080%2Farticle%3Ftype%3D1%26from%3D1";
QVariantMap request(const QString &title, const QString &desc, const QString &shareUrl)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("desc"), desc}, {QStringLiteral("shareUrl"), shareUrl}};
}
} // namespace

class tst_WebNavigationPolicy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decision_data();
    void decision();
    void mainServerPage_data();
    void mainServerPage();
    void shareRequestFromLink_data();
    void shareRequestFromLink();
    void builtLinksKeepTheirValues_data();
    void builtLinksKeepTheirValues();
};

void tst_WebNavigationPolicy::decision_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("isMainFrame");
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QUrl>("mainServer");
    QTest::addColumn<WebNavigationDecision::Action>("action");
    QTest::addColumn<QVariantMap>("share");

    const QUrl shareLink = QUrl::fromEncoded("webviewapp://share?" + kShareQuery);
    const QVariantMap parsed =
        request(QStringLiteral("盘前新闻"), QStringLiteral("A股 高开"), QStringLiteral("http://127.0.0.1:8080/article?type=1&from=1"));
    const QUrl outside(QStringLiteral("https://evil.example/page"));

    QTest::newRow("server's own link") << QUrl(QStringLiteral("http://127.0.0.1:8080/article?type=2&from=1")) << true
                                       << kArticle << kMainServer << WebNavigationDecision::Allow << QVariantMap();
    QTest::newRow("link to another site") << outside << true << kArticle << kMainServer << WebNavigationDecision::Allow
                                          << QVariantMap();
    QTest::newRow("first load, nothing shown yet") << kArticle << true << QUrl() << kMainServer
                                                   << WebNavigationDecision::Allow << QVariantMap();
    QTest::newRow("share link on the server's page") << shareLink << true << kArticle << kMainServer
                                                     << WebNavigationDecision::RefuseAndShare << parsed;
    QTest::newRow("share link in capitals") << QUrl::fromEncoded("WEBVIEWAPP://SHARE?" + kShareQuery) << true << kArticle
                                            << kMainServer << WebNavigationDecision::RefuseAndShare << parsed;
    QTest::newRow("share link on an HTML page placed at the server")
        << shareLink << true << QUrl(QStringLiteral("http://127.0.0.1:8080")) << kMainServer
        << WebNavigationDecision::RefuseAndShare << parsed;
    QTest::newRow("other host of the scheme") << QUrl(QStringLiteral("webviewapp://open?title=x")) << true << kArticle
                                              << kMainServer << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("scheme without host") << QUrl(QStringLiteral("webviewapp:share?title=x")) << true << kArticle
                                         << kMainServer << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("share link on another site's page") << shareLink << true << outside << kMainServer
                                                       << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("share link on another port of the host")
        << shareLink << true << QUrl(QStringLiteral("http://127.0.0.1:9999/")) << kMainServer
        << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("share link on a look-alike host")
        << shareLink << true << QUrl(QStringLiteral("http://127.0.0.1.evil.example:8080/")) << kMainServer
        << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("share link on a local file") << shareLink << true << QUrl(QStringLiteral("file:///tmp/article.html"))
                                                << kMainServer << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("share link in a frame") << shareLink << false << kArticle << kMainServer
                                           << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("share link before any page") << shareLink << true << QUrl() << kMainServer
                                                << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("share link with no server configured") << shareLink << true << kArticle << QUrl()
                                                          << WebNavigationDecision::Refuse << QVariantMap();
    QTest::newRow("https page of a server named without port")
        << shareLink << true << QUrl(QStringLiteral("https://www.velko.example/help"))
        << QUrl(QStringLiteral("http://www.velko.example")) << WebNavigationDecision::RefuseAndShare << parsed;
}

void tst_WebNavigationPolicy::decision()
{
    QFETCH(QUrl, url);
    QFETCH(bool, isMainFrame);
    QFETCH(QUrl, page);
    QFETCH(QUrl, mainServer);
    QFETCH(WebNavigationDecision::Action, action);
    QFETCH(QVariantMap, share);

    const WebNavigationDecision decision = qn::decideWebNavigation(url, isMainFrame, page, mainServer);
    QCOMPARE(decision.action, action);
    QCOMPARE(decision.shareRequest, share);
}

void tst_WebNavigationPolicy::mainServerPage_data()
{
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QUrl>("mainServer");
    QTest::addColumn<bool>("isMainServer");
    QTest::newRow("same host and port") << kArticle << kMainServer << true;
    QTest::newRow("host in capitals") << QUrl(QStringLiteral("http://WWW.Velko.Example/a"))
                                      << QUrl(QStringLiteral("http://www.velko.example")) << true;
    QTest::newRow("default port written out") << QUrl(QStringLiteral("http://www.velko.example:80/a"))
                                              << QUrl(QStringLiteral("http://www.velko.example:80")) << true;
    QTest::newRow("other port") << QUrl(QStringLiteral("http://127.0.0.1:8081/")) << kMainServer << false;
    QTest::newRow("https on the server's explicit http port")
        << QUrl(QStringLiteral("https://127.0.0.1/")) << kMainServer << false;
    QTest::newRow("subdomain") << QUrl(QStringLiteral("http://m.www.velko.example/"))
                               << QUrl(QStringLiteral("http://www.velko.example")) << false;
    QTest::newRow("host as user name") << QUrl(QStringLiteral("http://www.velko.example@evil.example/"))
                                       << QUrl(QStringLiteral("http://www.velko.example")) << false;
    QTest::newRow("data page") << QUrl(QStringLiteral("data:text/html,<p>hi</p>")) << kMainServer << false;
    QTest::newRow("about:blank") << QUrl(QStringLiteral("about:blank")) << kMainServer << false;
}

void tst_WebNavigationPolicy::mainServerPage()
{
    QFETCH(QUrl, page);
    QFETCH(QUrl, mainServer);
    QFETCH(bool, isMainServer);
    QCOMPARE(qn::isMainServerPage(page, mainServer), isMainServer);
}

void tst_WebNavigationPolicy::shareRequestFromLink_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("encoded values") << QByteArray("webviewapp://share?" + kShareQuery)
                                    << request(QStringLiteral("盘前新闻"), QStringLiteral("A股 高开"),
                                               QStringLiteral("http://127.0.0.1:8080/article?type=1&from=1"));
    // Written by hand without encoding: a bare "=" stays in the value...
    QTest::newRow("bare = in a value") << QByteArray("webviewapp://share?title=t&desc=d&shareUrl=http://x.example/a?id=7")
                                       << request(QStringLiteral("t"), QStringLiteral("d"),
                                                  QStringLiteral("http://x.example/a?id=7"));
    // ...while a bare "&" cannot be told from the next pair: the page has to encode it.
    QTest::newRow("bare & in a value")
        << QByteArray("webviewapp://share?title=t&shareUrl=http://x.example/a?id=7&page=2")
        << QVariantMap{{QStringLiteral("title"), QStringLiteral("t")},
                       {QStringLiteral("shareUrl"), QStringLiteral("http://x.example/a?id=7")},
                       {QStringLiteral("page"), QStringLiteral("2")}};
    QTest::newRow("plus stays plus") << QByteArray("webviewapp://share?desc=a+b")
                                     << QVariantMap{{QStringLiteral("desc"), QStringLiteral("a+b")}};
    QTest::newRow("key without value") << QByteArray("webviewapp://share?title&shareUrl=u")
                                       << QVariantMap{{QStringLiteral("title"), QString()},
                                                      {QStringLiteral("shareUrl"), QStringLiteral("u")}};
    QTest::newRow("escapes that are not UTF-8 are dropped")
        << QByteArray("webviewapp://share?title=%FF%FE&shareUrl=u")
        << QVariantMap{{QStringLiteral("shareUrl"), QStringLiteral("u")}};
    QTest::newRow("the last of a repeated key") << QByteArray("webviewapp://share?shareUrl=a&shareUrl=b")
                                                << QVariantMap{{QStringLiteral("shareUrl"), QStringLiteral("b")}};
    QTest::newRow("empty pairs skipped") << QByteArray("webviewapp://share?&&shareUrl=u&")
                                         << QVariantMap{{QStringLiteral("shareUrl"), QStringLiteral("u")}};
    QTest::newRow("no query") << QByteArray("webviewapp://share") << QVariantMap();
}

void tst_WebNavigationPolicy::shareRequestFromLink()
{
    QFETCH(QByteArray, link);
    QFETCH(QVariantMap, expected);
    QCOMPARE(qn::shareRequestFromURL(QUrl::fromEncoded(link)), expected);
}

void tst_WebNavigationPolicy::builtLinksKeepTheirValues_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("shareUrl");
    QTest::newRow("query with = and &") << QStringLiteral("盘后复盘") << QStringLiteral("两市放量")
                                        << QStringLiteral("http://127.0.0.1:8080/article?type=3&from=1");
    QTest::newRow("fragment and percent") << QStringLiteral("100% 涨停#1") << QStringLiteral("a=b&c=d")
                                          << QStringLiteral("https://x.example/p?q=%E4%B8%AD#top");
    QTest::newRow("plus, blanks and quotes") << QStringLiteral("A + B \"C\"") << QStringLiteral("  ")
                                             << QStringLiteral("http://x.example/?s=a+b");
    QTest::newRow("empty values") << QString() << QString() << QString();
}

void tst_WebNavigationPolicy::builtLinksKeepTheirValues()
{
    QFETCH(QString, title);
    QFETCH(QString, desc);
    QFETCH(QString, shareUrl);

    const QUrl link = qn::shareLinkWithTitle(title, desc, shareUrl);
    QVERIFY(link.isValid());
    const QByteArray encoded = link.toEncoded();
    QVERIFY(encoded.startsWith("webviewapp://share?title="));
    // Only the three separators and the three "=" of the pairs are left bare.
    QCOMPARE(encoded.count('&'), 2);
    QCOMPARE(encoded.count('='), 3);
    QVERIFY(!encoded.contains('#'));

    // Through a string, as a page's href would carry it.
    const WebNavigationDecision decision =
        qn::decideWebNavigation(QUrl(QString::fromUtf8(encoded)), true, kArticle, kMainServer);
    QCOMPARE(decision.action, WebNavigationDecision::RefuseAndShare);
    QCOMPARE(decision.shareRequest, request(title, desc, shareUrl));
}

VELKO_TEST_GUILESS_MAIN(tst_WebNavigationPolicy)
#include "tst_webnavigationpolicy.moc"
