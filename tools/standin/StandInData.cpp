#include "StandInData.h"

#include "LiveFeedData.h"

#include "core/foundation/QNConfiguration.h"
#include "support/AccountStandIn.h"
#include "support/ArticlePagesStandIn.h"
#include "support/MarketStandIn.h"
#include "support/PersonalStandIn.h"
#include "support/PushStatsStandIn.h"
#include "support/StandInServer.h"
#include "support/SubscriptionStandIn.h"

#include <QFile>
#include <QTextStream>

StandInData::StandInData(StandInServer *server)
    : QObject(server)
    , m_server(server)
{
}

void StandInData::install()
{
    // Until a path has sample data of its own, every role accepts every request
    // with an empty successful envelope, so the application never waits on a
    // missing server.
    for (const QString &role : StandInServer::allRoles()) {
        m_server->setDefaultHandler(role, [](const RecordedRequest &) {
            return ScriptedReply::json(R"({"code":1,"data":{},"msg":""})");
        });
    }
    // Sign-in, registration and profile for the demo account; push tags per account; statistics only record.
    auto *account = new AccountStandIn(m_server, QNConfiguration::sharedConfiguration().key(QStringLiteral("signSalt")), this);
    account->addAccount(AccountStandIn::demoAccount());
    // No SMS leaves the machine: whoever signs up reads the code here.
    connect(account, &AccountStandIn::verificationCodeSent, this, [](const QString &phone, const QString &code) {
        QTextStream(stdout) << "code for " << phone << ": " << code << Qt::endl;
    });
    auto *pushStats = new PushStatsStandIn(this);
    pushStats->install(*m_server, account);

    // The store look-up: the running version is the newest, so no update is offered.
    m_server->setHandler(QStringLiteral("main"), "/lookup", [](const RecordedRequest &) {
        return ScriptedReply::json(R"({"resultCount":1,"results":[{"version":")" VELKO_VERSION R"(","trackViewUrl":""}]})");
    });

    // The live feed: a day of messages, new ones for the poll, the time axis and questions.
    (new LiveFeedData(m_server, this))->install();
    // The live tab's three article pages, which share through the page's script object.
    (new ArticlePagesStandIn(m_server, this))->install();
    // Quotes, watchlists per account, the stock list, the concept sectors and the stock charts.
    auto *market = new MarketStandIn(this);
    // The charts and today's sectors follow the clock here, as a day on the market does.
    market->setChartMoment(QDateTime());
    market->setConceptStep(std::nullopt);
    market->install(*m_server, account);
    // Keyword and stock subscriptions per account, and the recommended hot words.
    (new SubscriptionStandIn(this))->install(*m_server, account);
    // Points with the daily sign-in, avatar uploads and pictures, feedback and the help pages.
    (new PersonalStandIn(account, this))->install(*m_server);

    connect(m_server, &StandInServer::requestReceived, this, [this](const RecordedRequest &r) {
        const QString line = QStringLiteral("velko-standin: %1 %2 %3")
                                 .arg(r.role, QString::fromLatin1(r.method), QString::fromUtf8(r.path));
        if (m_requestLog)
            QTextStream(m_requestLog) << line << Qt::endl;
        else
            QTextStream(stdout) << line << Qt::endl;
    });
}

bool StandInData::logRequestsTo(const QString &path)
{
    auto *file = new QFile(path, this);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        delete file;
        return false;
    }
    delete m_requestLog;
    m_requestLog = file;
    return true;
}
