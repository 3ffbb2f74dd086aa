#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;


// Asks the application store's look-up address which version is published and,
// when it is newer than the running one, offers to update now or next time. The
// look-up answers {"resultCount": n, "results": [{"version": "x.y.z",
// "trackViewUrl": "…"}]}; anything else (no answer, bad JSON, no version, an equal
// or older version) shows nothing. Checks run in the background; the daily check
// asks at most once a day, counting every check made. "Update now" opens the store
// page through URLOpener.
class UpdatePrompt : public QObject
{
    Q_OBJECT
public:
    static UpdatePrompt &sharedPrompt();

    QString appId() const { return m_appId; }
    void setAppId(const QString &appId) { m_appId = appId; }
    QUrl lookupURL() const { return m_lookupURL; }
    void setLookupURL(const QUrl &url) { m_lookupURL = url; }
    void setPresentingWindow(QWidget *window) { m_window = window; }
    QString forceLanguageLocalization() const { return m_language; }
    void setForceLanguageLocalization(const QString &language) { m_language = language; }

    void checkVersion();
    // checkVersion() unless a check was made less than a day ago.
    void checkVersionDaily();
    QDateTime lastVersionCheckDate() const;

    // Negative, 0 or positive as `a` is older than, equal to or newer than `b`,
    // comparing dot-separated numbers ("2.10" is newer than "2.9"; missing parts count as 0).
    static int compareVersions(const QString &a, const QString &b);

    // Texts of the offer in the forced language.
    QString alertTitle() const;
    QString alertMessage(const QString &version) const;
    QString updateButtonTitle() const;
    QString nextTimeButtonTitle() const;

Q_SIGNALS:
    // After each answered look-up: the published version (empty when none was read)
    // and whether the offer was shown.
    void versionChecked(const QString &publishedVersion, bool offered);

private:
    UpdatePrompt();
    void handleReply(const QByteArray &body);
    void offer(const QString &version, const QUrl &storePage);

    QString m_appId;
    QUrl m_lookupURL;
    QPointer<QWidget> m_window;
    QString m_language;
    QNetworkAccessManager *m_manager = nullptr;
};
