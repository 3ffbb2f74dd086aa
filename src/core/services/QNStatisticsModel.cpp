/*
 * Turns each page visit or action into one statistics GET. Every public report method names its
 * event, and reportPage() or reportAction() wraps that name into parameters.
 * reportActionWithParameters() then sends the request at once on the statistics session manager.
 * Each instance subscribes to login notifications in its constructor and reports "login" for each
 * one.
 */
#include "core/services/QNStatisticsModel.h"

#include "core/account/QNAccountConstants.h"
#include "core/net/QNSessionManager.h"
#include "core/services/StatisticsParameters.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>

QNStatisticsModel &QNStatisticsModel::sharedStatisticsModel()
{
    // Never destroyed: screens may report while the process shuts down.
    static QNStatisticsModel *const model = new QNStatisticsModel;
    return *model;
}

QNStatisticsModel::QNStatisticsModel(QObject *parent)
    : QObject(parent)
{
    // From here on, every login notification becomes a "login" report through
    // userDidLoginNotification().
    NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kUserDidLoginNotification), this,
        [this](const Notification &notification) { userDidLoginNotification(notification); });
}

QNStatisticsModel::~QNStatisticsModel() = default;

// Each page method only fixes its page id and hands it to reportPage(); nothing is batched, so
// each call is one request.
void QNStatisticsModel::reportLiveMessagesPageAccess() { reportPage(QStringLiteral("liveMessages")); }
void QNStatisticsModel::reportNewsBeforePageAccess() { reportPage(QStringLiteral("newsBefore")); }
void QNStatisticsModel::reportMarkingPageAccess() { reportPage(QStringLiteral("marking")); }
void QNStatisticsModel::reportReplayPageAccess() { reportPage(QStringLiteral("replay")); }
void QNStatisticsModel::reportConceptsOfTodayPageAccess() { reportPage(QStringLiteral("conceptsOfToday")); }
void QNStatisticsModel::reportConceptsOfLastDayPageAccess() { reportPage(QStringLiteral("conceptsOfLastDay")); }
void QNStatisticsModel::reportOptionalStocksPageAccess() { reportPage(QStringLiteral("optionalStocks")); }
void QNStatisticsModel::reportPersonalCenterPageAccess() { reportPage(QStringLiteral("personalCenter")); }
void QNStatisticsModel::reportScorePageAccess() { reportPage(QStringLiteral("score")); }
void QNStatisticsModel::reportAboutPageAccess() { reportPage(QStringLiteral("about")); }

// Action methods do the same through reportAction(); the server sees only the id strings, not
// these method names.
void QNStatisticsModel::reportLiveMessagesTimeAxisAction() { reportAction(QStringLiteral("timeAxis")); }
void QNStatisticsModel::reportLaunchAction() { reportAction(QStringLiteral("launch")); }
void QNStatisticsModel::reportLoginAction() { reportAction(QStringLiteral("login")); }
void QNStatisticsModel::reportSignAction() { reportAction(QStringLiteral("sign")); }
void QNStatisticsModel::reportPromptingToSignOnAction() { reportAction(QStringLiteral("promptToSignOn")); }
void QNStatisticsModel::reportPromptingToSignOffAction() { reportAction(QStringLiteral("promptToSignOff")); }
void QNStatisticsModel::reportChangeBoyPushOnAction() { reportAction(QStringLiteral("changeBoyPushOn")); }
void QNStatisticsModel::reportChangeBoyPushOffAction() { reportAction(QStringLiteral("changeBoyPushOff")); }
void QNStatisticsModel::reportEmergencyPushOnAction() { reportAction(QStringLiteral("emergencyBoyPushOn")); }
void QNStatisticsModel::reportEmergencyPushOffAction() { reportAction(QStringLiteral("emergencyBoyPushOff")); }
void QNStatisticsModel::reportRankingOnAppStoreAction() { reportAction(QStringLiteral("rankOnAppStore")); }
void QNStatisticsModel::reportFeedbackAction() { reportAction(QStringLiteral("feedback")); }
void QNStatisticsModel::reportCopyLinkAction() { reportAction(QStringLiteral("share_CopyLink")); }

// The default case returns a null QString, which reportSharingAction() tests with isNull(), so an
// index such as 6 or -1 sends nothing.
QString QNStatisticsModel::sharingActionName(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("share_wxc");
    case 1:
        return QStringLiteral("share_wxf");
    case 2:
        return QStringLiteral("share_qqf");
    case 3:
        return QStringLiteral("share_qqwb");
    case 4:
        return QStringLiteral("share_qqzone");
    case 5:
        return QStringLiteral("share_sinawb");
    default:
        return QString();
    }
}

void QNStatisticsModel::reportSharingAction(int index)
{
    const QString name = sharingActionName(index);
    if (!name.isNull())
        reportAction(name);
}

void QNStatisticsModel::reportPage(const QString &pageId)
{
    // The id goes as a one-element list, so each request carries one page; with no handlers
    // passed, a failed page report reaches nobody.
    reportActionWithParameters(qn::statisticsParametersWithPages({pageId}), {}, {});
}

void QNStatisticsModel::reportAction(const QString &actionType)
{
    // Differs from reportPage() only in which helper builds the parameters.
    reportActionWithParameters(qn::statisticsParametersWithActions({actionType}), {}, {});
}

void QNStatisticsModel::reportActionWithParameters(const QVariantMap &parameters, Success success, Failure failure)
{
    Q_UNUSED(success);
    // A QPointer, so a reply that arrives after a model made by a test has been deleted reaches no
    // handler.
    QPointer<QNStatisticsModel> self(this);
    // The callback passes a failure on only when the model still exists, the request failed and a
    // handler was given.
    DataTask *task = QNSessionManager::sharedStatisticsSessionManager().dataTaskTakingAnyReply(
        "GET", QNRequestEffect::Changes, QStringLiteral("appsta.js"), parameters, false,
        [self, failure](const HTTPURLResponse &, const QJsonValue &, const Error &error) {
            // What the server answers means nothing to us; only a failed request is passed on.
            if (self && error && failure)
                failure(*self, error);
        });
    // The server counts every event it takes: one sent again would be counted twice.
    task->resume();
}

void QNStatisticsModel::userDidLoginNotification(const Notification &)
{
    // Goes through the public method, so a login counts exactly like an explicit
    // reportLoginAction() call.
    reportLoginAction();
}
