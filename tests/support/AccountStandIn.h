#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "support/StandInServer.h"

struct evp_pkey_st;

// The account server, played on a StandInServer: "mobile/prepare" (checks the MD5
// sign with the salt it is given, hands out one-time tokens and its RSA public
// key), "user/dologin", "user/getmobilecode", "user/doregisterphone",
// "callback/login", "callback/name", "callback/reg" and "user/logout" on the
// "account" role, and "profile" on the "main" role for the user of the session
// cookie. Password recovery: "user/resetpasswordbyios" checks the code last sent
// (with "find" 1) to a registered phone and hands out a token and key that
// "user/resetpassword" takes once to set that account's new password. A one-time
// token is spent only by the request it lets through: a refused request (a
// mistyped code, a name already taken) leaves it, and the code sent with it, good
// for the next try. Outside
// accounts are known by type and open id: "callback/login" answers
// code 0 ("not bound yet") for one it does not know, and "callback/reg" binds it
// to a new account under the chosen name. "user/logout" ends the session named by
// "sid" or the session cookie and clears that cookie ("PHPSESSID=deleted", already
// expired); it answers code -1 ("请先登录") when it holds neither session.
//
// Every account has a key of its own (Account::key), which the other stand-ins
// keep their per-account state under: an account signed in through WeChat, QQ or
// Weibo has no phone. A session cookie honours "remember me": "user/dologin" with
// "remember" 1, and the outside-account sign-ins (always kept on a phone), set it
// with a lifetime, so that it outlives the application's process as the session
// does on the server. It decrypts every encrypted parameter ("loginname", "password", "phone",
// "verima", "username", "code") with its private key and keeps the plain values of the
// last request to each path for assertions. The stand-in server program installs
// the same handlers with the demo account.
class AccountStandIn : public QObject
{
    Q_OBJECT
public:
    struct Account {
        QString phone;     // a login name
        QString username;  // a login name too
        QString password;
        QString score = QStringLiteral("0");
        QString level = QStringLiteral("1");
        QString photo;     // empty: the image server's default avatar
        int sign = 0;
        int outsideType = -1; // 0 QQ, 1 Weibo, 2 WeChat for an account bound to one
        QString openid;
        QString key; // given by addAccount when empty: "account-1", "account-2", …
    };

    // A 1024-bit RSA key pair is made here, so 117 bytes fill one block. The
    // handlers go onto `server` at once and answer 503 once this object is gone.
    AccountStandIn(StandInServer *server, const QString &salt, QObject *parent = nullptr);
    ~AccountStandIn() override;

    // The account the stand-in server program offers (see the README).
    static Account demoAccount();
    // Another account, for roads that change the user (not added by default).
    static Account secondAccount();
    // Adds the account under its key (a new one when it has none); returns the key.
    QString addAccount(const Account &account);
    QList<Account> accounts() const { return m_accounts; }
    // The key of the account whose key, phone or user name is `name` (in this
    // order); a null QString for none.
    QString accountKey(const QString &name) const;
    // The account so named (see accountKey); none for no such account.
    std::optional<Account> account(const QString &name) const;
    // How long a remembered session cookie lives.
    static constexpr int kRememberedSessionDays = 30;

    // Answers `path` ("/user/logout") with `reply` (a dropped connection, an error
    // page) instead of its own logic, until cleared with clearScriptedCode.
    void setScriptedReply(const QByteArray &path, const ScriptedReply &reply);

    // The code every "user/getmobilecode" sends by SMS (123456 unless set). Sending
    // one is announced with verificationCodeSent; the registration of a phone takes
    // only the code last sent to it.
    QString verificationCode() const { return m_verificationCode; }
    void setVerificationCode(const QString &code) { m_verificationCode = code; }
    // The code last sent to `phone`; a null QString when none was.
    QString sentCode(const QString &phone) const { return m_sentCodes.value(phone); }

    // Answers `path` ("/user/dologin") with {"code": code, "msg": msg} instead of its
    // own logic (after the request was checked and decrypted).
    void setScriptedCode(const QByteArray &path, int code, const QString &msg = QString());
    void clearScriptedCode(const QByteArray &path);

    QString publicKeyPem() const { return m_pem; }
    // The PEM body without armour and line breaks.
    QString publicKeyBase64() const;
    QByteArray publicKeyDer() const { return m_spkiDer; }   // SubjectPublicKeyInfo
    QByteArray publicKeyPKCS1() const { return m_pkcs1Der; } // RSAPublicKey
    // Base64 of whole PKCS#1 v1.5 blocks, decrypted; none for anything else.
    std::optional<QByteArray> decrypt(const QString &base64) const;

    // The plain value of an encrypted parameter of the last request to `path`; a
    // null QString when it was absent or did not decrypt.
    QString decryptedValue(const QByteArray &path, const QString &key) const;
    bool lastDecryptionFailed(const QByteArray &path) const { return m_decryptionFailed.value(path); }

    QString lastToken() const { return m_lastToken; }
    QString lastSid() const { return m_lastSid; }
    bool hasSession(const QString &sid) const { return m_sessions.contains(sid); }
    // The key of the account signed in under `sid`; a null QString for none.
    QString accountForSession(const QString &sid) const
    {
        return m_sessions.contains(sid) ? m_accounts.value(m_sessions.value(sid)).key : QString();
    }
    // Signs the account so named (see accountKey) in without the round trip
    // (tests): the new session id, or a null QString for no such account.
    QString openSession(const QString &name);
    // Changes the account so named (see accountKey); false when there is none.
    bool updateAccount(const QString &name, const std::function<void(Account &)> &change);
    // The session ids a request may carry, in the order they are tried: the "sid"
    // parameter, the session header (named after the id) and the session cookie.
    static QStringList sessionCandidates(const RecordedRequest &request);
    // The key of the account of the first candidate that is signed in; null for none.
    QString accountForRequest(const RecordedRequest &request) const;
    int rejectedSignCount() const { return m_rejectedSigns; }
    // The token the last accepted code check handed out for the new password.
    QString lastResetToken() const { return m_lastResetToken; }

Q_SIGNALS:
    // An SMS with `code` went to `phone` (the stand-in program prints it).
    void verificationCodeSent(const QString &phone, const QString &code);

private:
    using Handler = std::function<ScriptedReply(AccountStandIn *, const RecordedRequest &)>;
    void install(const QString &role, const QByteArray &path, Handler handler);

    ScriptedReply prepare(const RecordedRequest &request);
    ScriptedReply dologin(const RecordedRequest &request);
    ScriptedReply profile(const RecordedRequest &request);
    ScriptedReply getmobilecode(const RecordedRequest &request);
    ScriptedReply doregisterphone(const RecordedRequest &request);
    ScriptedReply callbackLogin(const RecordedRequest &request);
    ScriptedReply callbackName(const RecordedRequest &request);
    ScriptedReply callbackReg(const RecordedRequest &request);
    ScriptedReply logout(const RecordedRequest &request);
    ScriptedReply resetpasswordbyios(const RecordedRequest &request);
    ScriptedReply resetpassword(const RecordedRequest &request);

    // Decrypts the encrypted parameters of a request; false when one fails.
    bool decryptParameters(const RecordedRequest &request);
    // A token is spent by the request it lets through; a refused one leaves it for
    // another try, as the screens send it again after a refusal.
    bool knowsToken(const QString &token) const;
    void spendToken(const QString &token);
    qsizetype findAccount(const QString &loginName) const;
    bool isNameTaken(const QString &name) const;
    // A new session for the account; its cookie lives kRememberedSessionDays when
    // `remember`, else as long as the client's process.
    ScriptedReply signedIn(qsizetype accountIndex, const QString &message, bool remember);
    qsizetype accountIndex(const QString &name) const;
    QJsonObject profileOf(const Account &account) const;
    QString sessionFromCookie(const RecordedRequest &request) const;

    struct KeyFree {
        void operator()(evp_pkey_st *key) const;
    };
    StandInServer *m_server;
    QString m_salt;
    std::unique_ptr<evp_pkey_st, KeyFree> m_key;
    QString m_pem;
    QByteArray m_spkiDer;
    QByteArray m_pkcs1Der;
    QList<Account> m_accounts;
    QHash<QString, qsizetype> m_sessions; // sid → account
    QSet<QString> m_tokens;
    QHash<QByteArray, QHash<QString, QString>> m_decrypted;
    QHash<QByteArray, bool> m_decryptionFailed;
    QHash<QByteArray, QPair<int, QString>> m_scripted;
    QHash<QByteArray, ScriptedReply> m_scriptedReplies;
    QString m_verificationCode = QStringLiteral("123456");
    QHash<QString, QString> m_sentCodes; // phone → code
    QHash<QString, QString> m_resetTokens; // token of a checked code → phone
    QString m_lastResetToken;
    QString m_lastToken;
    QString m_lastSid;
    int m_rejectedSigns = 0;
};
