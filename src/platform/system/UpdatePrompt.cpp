/*
 * Looks up the published version and offers the update when it is newer than the running one.
 * checkVersion stamps the check date in UserDefaults and sends a GET to the look-up address, and
 * the reply's finished handler screens out network and HTTP failures. handleReply reads the first
 * result's version and compares it with Device::applicationVersion through compareVersions; offer
 * then shows an AlertView whose update button hands the store page to URLOpener. versionChecked is
 * emitted once per finished reply, failures included. The single instance is created on first use
 * by sharedPrompt and is never deleted.
 */
#include "platform/system/UpdatePrompt.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/URLOpener.h"
#include "platform/ui/AlertView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QWidget>

namespace {
// The platform's own bookkeeping, not an application preference.
const QString kLastCheckKey = QStringLiteral("UpdatePromptLastVersionCheckDate");
constexpr qint64 kSecondsPerDay = 24 * 60 * 60;
// A stalled look-up ends with an error after 30 s, which reaches the finished handler as a failure
// and emits versionChecked("", false).
constexpr int kLookupTimeoutMs = 30000;

// Any tag beginning "zh" ("zh", "zh-Hans", "zh_TW") selects the Chinese texts; an empty or other
// tag selects English.
bool isChinese(const QString &language)
{
    return language.startsWith(QLatin1String("zh"));
}
} // namespace

UpdatePrompt &UpdatePrompt::sharedPrompt()
{
    static UpdatePrompt *prompt = new UpdatePrompt;
    return *prompt;
}

UpdatePrompt::UpdatePrompt()
    : m_manager(new QNetworkAccessManager(this))
{
    m_manager->setTransferTimeout(kLookupTimeoutMs);
}

QDateTime UpdatePrompt::lastVersionCheckDate() const
{
    // The date is stored as ISO text; a missing or unparsable value gives an invalid QDateTime,
    // which checkVersionDaily treats as never checked.
    return QDateTime::fromString(UserDefaults::standardUserDefaults().stringForKey(kLastCheckKey), Qt::ISODate);
}

void UpdatePrompt::checkVersionDaily()
{
    // E.g. last check yesterday 09:00: at 08:00 secsTo is 82800 < 86400, so nothing is sent; at
    // 09:00 it is 86400 and the check runs.
    const QDateTime last = lastVersionCheckDate();
    const QDateTime now = QDateTime::currentDateTime();
    // A date in the future (the clock was set back) does not block checks for good.
    if (last.isValid() && last <= now && last.secsTo(now) < kSecondsPerDay)
        return;
    checkVersion();
}

void UpdatePrompt::checkVersion()
{
    // With no look-up address nothing is sent and the date is not stamped.
    if (!m_lookupURL.isValid() || m_lookupURL.isEmpty())
        return;
    // Stamped before the request, so a failed or unanswered look-up still counts as the day's
    // check.
    UserDefaults::standardUserDefaults().setObject(QDateTime::currentDateTime().toString(Qt::ISODate), kLastCheckKey);
    QUrl url = m_lookupURL;
    QUrlQuery query(url);
    // addQueryItem adds to any query already in the look-up address; without an app id the address
    // goes unchanged.
    if (!m_appId.isEmpty())
        query.addQueryItem(QStringLiteral("id"), m_appId);
    url.setQuery(query);
    QNetworkReply *reply = m_manager->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // deleteLater waits for the event loop, so the reply stays readable for the rest of this
        // handler.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A missing status attribute reads as 0, so only a plain 200 passes; redirects and error
        // pages count as failures.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            Q_EMIT versionChecked(QString(), false);
            return;
        }
        handleReply(reply->readAll());
    });
}

void UpdatePrompt::handleReply(const QByteArray &body)
{
    // Bad JSON, a missing "results" or an empty array all collapse to an empty object, hence an
    // empty version below.
    const QJsonArray results = QJsonDocument::fromJson(body).object().value(QStringLiteral("results")).toArray();
    const QJsonObject first = results.isEmpty() ? QJsonObject() : results.first().toObject();
    const QString version = first.value(QStringLiteral("version")).toString().trimmed();
    // E.g. published "2.10" against running "2.9" compares 1 and is offered; "2.9" against "2.9.0"
    // compares 0 and is not.
    if (version.isEmpty() || compareVersions(version, Device::applicationVersion()) <= 0) {
        Q_EMIT versionChecked(version, false);
        return;
    }
    QUrl page(first.value(QStringLiteral("trackViewUrl")).toString());
    // A missing or relative trackViewUrl falls back to a store page built from the app id.
    if (!page.isValid() || page.scheme().isEmpty())
        page = QUrl(QStringLiteral("https://apps.apple.com/app/id%1").arg(m_appId));
    offer(version, page);
    Q_EMIT versionChecked(version, true);
}

void UpdatePrompt::offer(const QString &version, const QUrl &storePage)
{
    // The page is captured by value because the callback runs after this call returns; only index
    // 1 opens it, any other choice does nothing.
    auto *alert = new AlertView(alertTitle(), alertMessage(version), nextTimeButtonTitle(), {updateButtonTitle()},
                                [storePage](int index) {
                                    if (index == 1)
                                        URLOpener::openURL(storePage);
                                });
    // The offer comes from a check in the background, over whatever the user is doing.
    alert->setUnasked(true);
    alert->show(m_window);
}

int UpdatePrompt::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = i < left.size() ? left.at(i).trimmed().toLongLong() : 0;
        const qint64 r = i < right.size() ? right.at(i).trimmed().toLongLong() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

QString UpdatePrompt::alertTitle() const
{
    return isChinese(m_language) ? QStringLiteral("更新") : QStringLiteral("Update Available");
}

QString UpdatePrompt::alertMessage(const QString &version) const
{
    return isChinese(m_language) ? QStringLiteral("有新版本可用，请更新到%1版本").arg(version)
                                 : QStringLiteral("A new version (%1) is available.").arg(version);
}

QString UpdatePrompt::updateButtonTitle() const
{
    return isChinese(m_language) ? QStringLiteral("现在更新") : QStringLiteral("Update");
}

QString UpdatePrompt::nextTimeButtonTitle() const
{
    return isChinese(m_language) ? QStringLiteral("下次再说") : QStringLiteral("Next time");
}
