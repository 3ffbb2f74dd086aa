#pragma once

#include "support/StandInServer.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class AccountStandIn;

// The personal centre's servers, played on a StandInServer for the accounts of an
// AccountStandIn (sessions found by "sid", the session header or the cookie; the
// state kept per account under its key, whichever road it signed in by):
// - points role "sign": one sign-in a day per account (5 points each), answered
//   with "score", "add_score" and "sign_days"; a second one the same day is
//   refused with "亲，今天您已经签过到了哦！"; the profile follows the balance and
//   the signed-today flag;
// - image role "/img/uploadapp": a multipart upload with "sid" and "userfile",
//   stored and served back under the address it answers with (plus "_1.jpg"),
//   which also becomes the account's photo; every other path of the role serves
//   a drawn avatar picture (the default avatar among them);
// - main role "help/advise" (feedback, recorded) and "help/getHelp" (the about
//   page for type 1 and the points rules for type 2).
class PersonalStandIn : public QObject
{
    Q_OBJECT
public:
    struct Part {
        QByteArray name;
        QByteArray fileName;
        QByteArray contentType;
        QByteArray data;
        bool hasFileName = false;
    };
    struct Feedback {
        QString title;
        QString contact;
        QString content;
    };

    PersonalStandIn(AccountStandIn *accounts, QObject *parent = nullptr);
    void install(StandInServer &server);

    // The date the stand-in takes as today (default: the current local date).
    void setToday(const std::function<QDate()> &today) { m_today = today; }
    // The sign-ins of the account named by its key, phone or user name.
    int signDays(const QString &account) const;

    // The parts of the last upload as they arrived, in order; none when the body was
    // not a well-formed multipart form.
    QList<Part> lastUploadParts() const { return m_lastParts; }
    // The bytes served for an address this stand-in answered an upload with.
    QByteArray storedImage(const QString &url) const;
    QList<Feedback> feedbacks() const { return m_feedbacks; }

    // Splits a multipart/form-data body by the boundary of `contentType`.
    static std::optional<QList<Part>> parseMultipart(const QByteArray &contentType, const QByteArray &body);
    // A JPEG portrait (head and shoulders) tinted by a seed text (stand-in pictures).
    static QByteArray drawnAvatar(const QString &seed);

private:
    ScriptedReply sign(const RecordedRequest &request);
    ScriptedReply upload(const RecordedRequest &request);
    ScriptedReply image(const RecordedRequest &request);
    ScriptedReply advise(const RecordedRequest &request);
    ScriptedReply help(const RecordedRequest &request);

    AccountStandIn *m_accounts;
    StandInServer *m_server = nullptr;
    std::function<QDate()> m_today;
    QHash<QString, QDate> m_lastSign; // account key → day
    QHash<QString, int> m_signDays;   // account key → count
    QList<Part> m_lastParts;
    QHash<QString, QByteArray> m_images; // path without "_1.jpg" → JPEG
    QList<Feedback> m_feedbacks;
    int m_uploads = 0;
};
