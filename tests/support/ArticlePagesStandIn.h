#pragma once

#include "support/StandInServer.h"

#include <QDate>
#include <QObject>
#include <QString>

// The live tab's three article pages on the main role: "/article?type=1&from=1"
// (盘前新闻), type=2 (盘中定点) and type=3 (盘后复盘), each a small phone-sized page
// with today's sample commentary. Their "分享给朋友" button calls the page's
// script object (Velko.shareByApp) and, in a browser without it, follows its
// "webviewapp://share?…" link; a second, plain link asks the same through the
// link alone. Any other type is answered 404.
class ArticlePagesStandIn : public QObject
{
    Q_OBJECT
public:
    explicit ArticlePagesStandIn(StandInServer *server, QObject *parent = nullptr);

    // Installs the handler on the server given above (which must outlive its use).
    void install();

    // "盘前新闻", "盘中定点", "盘后复盘" for 1 to 3, otherwise empty.
    static QString pageTitle(int type);
    // The headline and summary each page shares, for `date`.
    static QString shareTitle(int type, const QDate &date);
    static QString shareDescription(int type);
    // The page's address on the server: base address, "/article?type=N&from=1".
    QString pageAddress(int type) const;
    // The page's HTML for `date`; `pageAddress` is the link it shares.
    static QByteArray pageHTML(int type, const QDate &date, const QString &pageAddress);

    int pageRequestCount() const { return m_pageRequests; }

Q_SIGNALS:
    void pageRequested(int type);

private:
    ScriptedReply answer(const RecordedRequest &request);

    StandInServer *m_server;
    int m_pageRequests = 0;
};
