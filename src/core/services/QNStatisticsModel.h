#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

struct Notification;

// Reports page visits and actions to the statistics server: one GET of
// "appsta.js" per event, sent at once, with the device's description and one event
// text (see StatisticsParameters.h). Nothing is queued, stored or retried, and the
// replies are not looked at; reports made offline are lost. The model also reports
// "login" whenever a login completes.
//
// Main thread only.
class QNStatisticsModel : public QObject
{
    Q_OBJECT
public:
    // The one reporter of the process, created on first use; it observes logins
    // from then on.
    static QNStatisticsModel &sharedStatisticsModel();

    // Public so that tests can make a reporter of their own (it observes logins
    // while it lives); the application uses sharedStatisticsModel() only.
    explicit QNStatisticsModel(QObject *parent = nullptr);
    ~QNStatisticsModel() override;

    // Page visits.
    void reportLiveMessagesPageAccess();      // "liveMessages"
    void reportNewsBeforePageAccess();        // "newsBefore"
    void reportMarkingPageAccess();           // "marking"
    void reportReplayPageAccess();            // "replay"
    void reportConceptsOfTodayPageAccess();   // "conceptsOfToday"
    void reportConceptsOfLastDayPageAccess(); // "conceptsOfLastDay"
    void reportOptionalStocksPageAccess();    // "optionalStocks"
    void reportPersonalCenterPageAccess();    // "personalCenter"
    void reportScorePageAccess();             // "score"
    void reportAboutPageAccess();             // "about"

    // Actions.
    void reportLiveMessagesTimeAxisAction();  // "timeAxis"
    void reportLaunchAction();                // "launch"
    void reportLoginAction();                 // "login"
    void reportSignAction();                  // "sign"
    void reportPromptingToSignOnAction();     // "promptToSignOn"
    void reportPromptingToSignOffAction();    // "promptToSignOff"
    void reportChangeBoyPushOnAction();       // "changeBoyPushOn"
    void reportChangeBoyPushOffAction();      // "changeBoyPushOff"
    void reportEmergencyPushOnAction();       // "emergencyBoyPushOn"
    void reportEmergencyPushOffAction();      // "emergencyBoyPushOff"
    void reportRankingOnAppStoreAction();     // "rankOnAppStore"
    void reportFeedbackAction();              // "feedback"
    // A successful share by the share handlers' platform index: 0 "share_wxc"
    // (WeChat timeline), 1 "share_wxf" (WeChat chat), 2 "share_qqf" (QQ),
    // 3 "share_qqwb" (Tencent Weibo), 4 "share_qqzone" (QQ Zone), 5 "share_sinawb"
    // (Sina Weibo); any other index sends nothing.
    void reportSharingAction(int index);
    void reportCopyLinkAction();              // "share_CopyLink"

    // The action name of a sharing index; null for an index outside 0 to 5.
    static QString sharingActionName(int index);

private:
    using Success = std::function<void(QNStatisticsModel &model)>;
    using Failure = std::function<void(QNStatisticsModel &model, const Error &error)>;

    void reportPage(const QString &pageId);
    void reportAction(const QString &actionType);
    // GET "appsta.js" on the statistics client, started at once. Success is never
    // called (the reply means nothing to us); failure gets a transport error.
    void reportActionWithParameters(const QVariantMap &parameters, Success success, Failure failure);
    void userDidLoginNotification(const Notification &notification);
};
