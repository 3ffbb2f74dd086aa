/*
 * Answers account and profile requests on a StandInServer, keeping accounts, sessions, one-use
 * tokens and sent verification codes in memory. The constructor makes an RSA key and registers
 * each path through install. Each registered handler first decrypts the encrypted query parameters
 * into m_decrypted, then lets a reply or code scripted by a test take priority over the real
 * handler. A client first calls prepare, which checks an MD5 signature and hands out a token with
 * the public key in PEM. dologin, getmobilecode, doregisterphone, callbackReg and
 * resetpasswordbyios require that token, and all but getmobilecode spend it on success. Signing in
 * creates a session id sent as a PHPSESSID cookie, which profile and logout look up, while a
 * password reset goes through a separate reset token that resetpassword consumes.
 */
#include "support/AccountStandIn.h"
#include "support/StandInReplies.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace {
// Every path is served on the "account" role except kProfile, which the constructor registers on
// "main".
const QByteArray kPrepare = "/mobile/prepare";
const QByteArray kDologin = "/user/dologin";
const QByteArray kProfile = "/profile";
const QByteArray kGetMobileCode = "/user/getmobilecode";
const QByteArray kRegisterPhone = "/user/doregisterphone";
const QByteArray kCallbackLogin = "/callback/login";
const QByteArray kCallbackName = "/callback/name";
const QByteArray kCallbackReg = "/callback/reg";
const QByteArray kLogout = "/user/logout";
const QByteArray kResetByCode = "/user/resetpasswordbyios";
const QByteArray kResetPassword = "/user/resetpassword";

// Query keys whose values the client sends RSA-encrypted and base64-encoded. decryptParameters
// decrypts whichever of them a request carries.
const QStringList kEncryptedKeys = {QStringLiteral("loginname"), QStringLiteral("password"), QStringLiteral("phone"),
                                    QStringLiteral("verima"), QStringLiteral("username"), QStringLiteral("code")};

// Deleter for the decryption context, so each early return in decrypt frees it.
struct CtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// Picks each character uniformly from alphabet, for example 26 characters of a–z and 0–9 for a
// session id. The alphabet must not be empty, because the generator's bound must be positive.
QString randomText(int length, const char *alphabet)
{
    const int size = int(strlen(alphabet));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(size)]);
    return out;
}

using StandInReplies::envelope;

// Given a null pointer, the encoder allocates the output itself. The bytes are copied into the
// QByteArray and the buffer is freed, and a non-positive length yields an empty array.
QByteArray derOf(EVP_PKEY *key, int (*encode)(const EVP_PKEY *, unsigned char **))
{
    unsigned char *buffer = nullptr;
    const int length = encode(key, &buffer);
    if (length <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(buffer), length);
    OPENSSL_free(buffer);
    return der;
}

// i2d_PUBKEY writes the SubjectPublicKeyInfo form, while i2d_PublicKey writes the bare PKCS#1 RSA
// key.
int encodeSPKI(const EVP_PKEY *key, unsigned char **out) { return i2d_PUBKEY(key, out); }
int encodePKCS1(const EVP_PKEY *key, unsigned char **out) { return i2d_PublicKey(key, out); }

// Turns UTF-8 literals, such as the non-ASCII reply messages, into QString.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }
} // namespace

void AccountStandIn::KeyFree::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

AccountStandIn::AccountStandIn(StandInServer *server, const QString &salt, QObject *parent)
    : QObject(parent ? parent : server)
    , m_server(server)
    , m_salt(salt)
    , m_key(EVP_RSA_gen(1024))
{
    // From one key come three public forms: SPKI DER (publicKeyBase64), PKCS#1 DER and PEM text,
    // which prepare and resetpasswordbyios send as pub_key. Without a key all three stay empty and
    // decrypt always fails.
    if (m_key) {
        m_spkiDer = derOf(m_key.get(), encodeSPKI);
        m_pkcs1Der = derOf(m_key.get(), encodePKCS1);
        if (BIO *bio = BIO_new(BIO_s_mem())) {
            if (PEM_write_bio_PUBKEY(bio, m_key.get()) == 1) {
                char *data = nullptr;
                // The pointer refers to the BIO's own memory, so the text is copied before
                // BIO_free.
                const long length = BIO_get_mem_data(bio, &data);
                m_pem = QString::fromLatin1(data, length);
            }
            BIO_free(bio);
        }
    } else {
        qWarning("account stand-in: no RSA key could be made");
    }

    install(QStringLiteral("account"), kPrepare, &AccountStandIn::prepare);
    install(QStringLiteral("account"), kDologin, &AccountStandIn::dologin);
    install(QStringLiteral("main"), kProfile, &AccountStandIn::profile);
    install(QStringLiteral("account"), kGetMobileCode, &AccountStandIn::getmobilecode);
    install(QStringLiteral("account"), kRegisterPhone, &AccountStandIn::doregisterphone);
    install(QStringLiteral("account"), kCallbackLogin, &AccountStandIn::callbackLogin);
    install(QStringLiteral("account"), kCallbackName, &AccountStandIn::callbackName);
    install(QStringLiteral("account"), kCallbackReg, &AccountStandIn::callbackReg);
    install(QStringLiteral("account"), kLogout, &AccountStandIn::logout);
    install(QStringLiteral("account"), kResetByCode, &AccountStandIn::resetpasswordbyios);
    install(QStringLiteral("account"), kResetPassword, &AccountStandIn::resetpassword);
}

AccountStandIn::~AccountStandIn() = default;

AccountStandIn::Account AccountStandIn::demoAccount()
{
    // The key is left empty, so addAccount generates one.
    Account demo;
    demo.phone = QStringLiteral("13800138000");
    demo.username = u("velko演示");
    demo.password = QStringLiteral("velko2016");
    demo.score = QStringLiteral("120");
    demo.level = QStringLiteral("3");
    demo.sign = 0;
    return demo;
}

AccountStandIn::Account AccountStandIn::secondAccount()
{
    Account second;
    second.phone = QStringLiteral("13700137000");
    second.username = QStringLiteral("second");
    second.password = QStringLiteral("second2016");
    second.score = QStringLiteral("300");
    return second;
}

// An empty key becomes "account-N", where N is the count before adding plus one; the third account
// added without a key gets "account-3". Keys are not checked for duplicates, and lookups return
// the first match.
QString AccountStandIn::addAccount(const Account &account)
{
    Account added = account;
    if (added.key.isEmpty())
        added.key = QStringLiteral("account-%1").arg(m_accounts.size() + 1);
    m_accounts.append(added);
    return added.key;
}

// Matches an account key first, then a phone or username through findAccount. An empty name gives
// -1, so accounts with empty fields are never matched by it.
qsizetype AccountStandIn::accountIndex(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).key == name)
            return i;
    }
    return findAccount(name);
}

QString AccountStandIn::accountKey(const QString &name) const
{
    const qsizetype index = accountIndex(name);
    return index < 0 ? QString() : m_accounts.at(index).key;
}

std::optional<AccountStandIn::Account> AccountStandIn::account(const QString &name) const
{
    const qsizetype index = accountIndex(name);
    if (index < 0)
        return std::nullopt;
    return m_accounts.at(index);
}

// A scripted reply takes precedence over a scripted code for the same path. install checks both on
// every request, before the real handler. clearScriptedCode removes both.
void AccountStandIn::setScriptedReply(const QByteArray &path, const ScriptedReply &reply)
{
    m_scriptedReplies.insert(path, reply);
}

void AccountStandIn::setScriptedCode(const QByteArray &path, int code, const QString &msg)
{
    m_scripted.insert(path, {code, msg});
}

void AccountStandIn::clearScriptedCode(const QByteArray &path)
{
    m_scripted.remove(path);
    m_scriptedReplies.remove(path);
}

QString AccountStandIn::publicKeyBase64() const
{
    return QString::fromLatin1(m_spkiDer.toBase64());
}

// Decoding is strict base64, and the ciphertext must be a whole number of key-size blocks, 128
// bytes for a 1024-bit key. Each block is decrypted with PKCS#1 v1.5 padding and the plaintexts
// are joined, so 256 decoded bytes are read as two blocks. Any failure clears OpenSSL's error
// queue and returns nullopt.
std::optional<QByteArray> AccountStandIn::decrypt(const QString &base64) const
{
    if (!m_key)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const int blockSize = EVP_PKEY_get_size(m_key.get());
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % blockSize != 0)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, m_key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        ERR_clear_error();
        return std::nullopt;
    }
    QByteArray plain;
    // One output buffer is reused for all blocks. length is reset each round because the
    // decryption call overwrites it with the plaintext's length.
    QByteArray block(blockSize, Qt::Uninitialized);
    for (qsizetype offset = 0; offset < decoded.decoded.size(); offset += blockSize) {
        size_t length = size_t(block.size());
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(block.data()), &length,
                             reinterpret_cast<const unsigned char *>(decoded.decoded.constData() + offset),
                             size_t(blockSize))
            <= 0) {
            ERR_clear_error();
            return std::nullopt;
        }
        plain.append(block.constData(), qsizetype(length));
    }
    return plain;
}

// Values from the latest request to path, or an empty string if that key was absent or failed.
QString AccountStandIn::decryptedValue(const QByteArray &path, const QString &key) const
{
    return m_decrypted.value(path).value(key);
}

void AccountStandIn::install(const QString &role, const QByteArray &path, Handler handler)
{
    QPointer<AccountStandIn> self(this);
    m_server->setHandler(role, path, [self, path, handler](const RecordedRequest &request) {
        if (!self)
            return ScriptedReply::json(R"({"code":0,"msg":"unavailable"})", 503);
        // Decryption runs before the scripted checks, so m_decrypted records what the client sent
        // even when a scripted reply answers.
        const bool decrypted = self->decryptParameters(request);
        if (const auto scripted = self->m_scriptedReplies.constFind(path); scripted != self->m_scriptedReplies.cend())
            return *scripted;
        if (self->m_scripted.contains(path)) {
            const auto scripted = self->m_scripted.value(path);
            return envelope(scripted.first, scripted.second);
        }
        // A request with an undecryptable parameter is answered with -1 and never reaches its
        // handler.
        if (!decrypted)
            return envelope(-1, u("解密失败"));
        return handler(self.data(), request);
    });
}

// Absent keys are skipped. One failing key marks the whole request as failed, but the keys that
// did decrypt are still stored. Each request replaces the previous record for its path.
bool AccountStandIn::decryptParameters(const RecordedRequest &request)
{
    QHash<QString, QString> values;
    bool ok = true;
    for (const QString &key : kEncryptedKeys) {
        if (!request.queryKeys().contains(key))
            continue;
        const std::optional<QByteArray> plain = decrypt(request.queryValue(key));
        if (plain)
            values.insert(key, QString::fromUtf8(*plain));
        else
            ok = false;
    }
    m_decrypted.insert(request.path, values);
    m_decryptionFailed.insert(request.path, !ok);
    return ok;
}

bool AccountStandIn::knowsToken(const QString &token) const
{
    // An empty token is never known, whatever the set holds.
    return !token.isEmpty() && m_tokens.contains(token);
}

void AccountStandIn::spendToken(const QString &token)
{
    m_tokens.remove(token);
}

// Matches a non-empty phone or username equal to loginName, and the first such account wins.
qsizetype AccountStandIn::findAccount(const QString &loginName) const
{
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        const Account &a = m_accounts.at(i);
        if ((!a.phone.isEmpty() && a.phone == loginName) || (!a.username.isEmpty() && a.username == loginName))
            return i;
    }
    return -1;
}

// Compares usernames exactly. Callers reject an empty name before asking.
bool AccountStandIn::isNameTaken(const QString &name) const
{
    for (const Account &a : m_accounts) {
        if (a.username == name)
            return true;
    }
    return false;
}

// Starts a session for an existing account without a sign-in request, and also records it as
// m_lastSid. Returns empty if no account matches.
QString AccountStandIn::openSession(const QString &name)
{
    const qsizetype index = accountIndex(name);
    if (index < 0)
        return QString();
    const QString sid = randomText(26, "abcdefghijklmnopqrstuvwxyz0123456789");
    m_sessions.insert(sid, index);
    m_lastSid = sid;
    return sid;
}

bool AccountStandIn::updateAccount(const QString &name, const std::function<void(Account &)> &change)
{
    const qsizetype index = accountIndex(name);
    if (index < 0)
        return false;
    const QString key = m_accounts.at(index).key;
    change(m_accounts[index]);
    // The key is restored after change, so a change cannot move an account away from its key.
    m_accounts[index].key = key; // the other stand-ins keep their state under it
    return true;
}

// Candidates are collected in order: the sid query value, then the name of every header whose
// value is "Cookie:sid", both as sent and lower-cased, then each PHPSESSID cookie. For example, a
// header "AbC1: Cookie:sid" contributes "AbC1" and "abc1".
QStringList AccountStandIn::sessionCandidates(const RecordedRequest &request)
{
    QStringList candidates;
    candidates << request.queryValue(QStringLiteral("sid"));
    // The session header is named after the session id. Header names are not
    // case-sensitive on the way, and the ids handed out are lower case.
    for (const auto &header : request.headers) {
        if (header.second == "Cookie:sid")
            candidates << QString::fromLatin1(header.first) << QString::fromLatin1(header.first).toLower();
    }
    for (const QByteArray &cookie : request.header("Cookie").split(';')) {
        const QByteArray c = cookie.trimmed();
        if (c.startsWith("PHPSESSID="))
            candidates << QString::fromLatin1(c.mid(10));
    }
    candidates.removeAll(QString());
    candidates.removeAll(QStringLiteral(""));
    return candidates;
}

QString AccountStandIn::accountForRequest(const RecordedRequest &request) const
{
    // The first candidate that maps to an account key wins.
    for (const QString &sid : sessionCandidates(request)) {
        const QString key = accountForSession(sid);
        if (!key.isEmpty())
            return key;
    }
    return QString();
}

QJsonObject AccountStandIn::profileOf(const Account &account) const
{
    QString photo = account.photo;
    // Accounts without a photo get a default image address on the "image" role.
    if (photo.isEmpty())
        photo = m_server->baseAddress(QStringLiteral("image")) + QStringLiteral("/velko/user/2016/0722/default_2.jpg");
    return {
        {QStringLiteral("username"), account.username},
        {QStringLiteral("score"), account.score},
        {QStringLiteral("level"), account.level},
        {QStringLiteral("photo"), photo},
        {QStringLiteral("sign"), account.sign},
    };
}

ScriptedReply AccountStandIn::signedIn(qsizetype accountIndex, const QString &message, bool remember)
{
    // Every sign-in opens a new session, and older sessions of the same account remain valid.
    const QString sid = randomText(26, "abcdefghijklmnopqrstuvwxyz0123456789");
    m_sessions.insert(sid, accountIndex);
    m_lastSid = sid;
    ScriptedReply reply = envelope(1, message, profileOf(m_accounts.at(accountIndex)));
    // A remembered session is kept on the server for as long as its cookie lives; a
    // cookie without a lifetime ends with the client's process, as the user asked.
    QByteArray cookie = "PHPSESSID=" + sid.toLatin1();
    if (remember) {
        // N remembered days give Max-Age N × 86400 seconds. The C locale keeps day and month names
        // in English, as HTTP dates need, whatever the system locale.
        const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(kRememberedSessionDays);
        cookie += "; expires=" + QLocale::c().toString(expires, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1()
                  + "; Max-Age=" + QByteArray::number(qint64(kRememberedSessionDays) * 24 * 3600);
    }
    reply.headers.append({QByteArray("Set-Cookie"), cookie + "; path=/"});
    return reply;
}

QString AccountStandIn::sessionFromCookie(const RecordedRequest &request) const
{
    const QList<QByteArray> cookies = request.header("Cookie").split(';');
    for (const QByteArray &cookie : cookies) {
        const QByteArray c = cookie.trimmed();
        // Only the first PHPSESSID cookie counts, and mid(10) skips the ten characters of
        // "PHPSESSID=".
        if (c.startsWith("PHPSESSID="))
            return QString::fromLatin1(c.mid(10));
    }
    return QString();
}

ScriptedReply AccountStandIn::prepare(const RecordedRequest &request)
{
    const QString timestamp = request.queryValue(QStringLiteral("timestamp"));
    const QString rand = request.queryValue(QStringLiteral("rand"));
    // The sign must be the hex MD5 of timestamp, rand and the salt joined in that order. Exactly
    // one timestamp parameter and a non-empty rand are required, so a missing or repeated
    // timestamp is rejected. Each rejection is counted in m_rejectedSigns.
    const QByteArray expected =
        QCryptographicHash::hash((timestamp + rand + m_salt).toUtf8(), QCryptographicHash::Md5).toHex();
    if (request.queryKeys().count(QStringLiteral("timestamp")) != 1 || rand.isEmpty()
        || request.queryValue(QStringLiteral("sign")).toLatin1() != expected) {
        ++m_rejectedSigns;
        return envelope(-1, u("签名错误"));
    }
    // Each success adds a new token, and earlier tokens stay valid until spent.
    m_lastToken = randomText(32, "0123456789abcdef");
    m_tokens.insert(m_lastToken);
    return envelope(1, QString(), QJsonObject{{QStringLiteral("token"), m_lastToken}, {QStringLiteral("pub_key"), m_pem}});
}

ScriptedReply AccountStandIn::dologin(const RecordedRequest &request)
{
    const QString token = request.queryValue(QStringLiteral("token"));
    // The token is checked before the credentials, so a bad token gives -2 even with the right
    // password.
    if (!knowsToken(token))
        return envelope(-2, u("token无效"));
    const QString name = decryptedValue(request.path, QStringLiteral("loginname"));
    const QString password = decryptedValue(request.path, QStringLiteral("password"));
    const qsizetype index = findAccount(name);
    if (index < 0 || name.isEmpty() || m_accounts.at(index).password != password)
        return envelope(-1, u("用户名或密码错误"));
    // The token is spent only on success, so after a wrong password the same token can be used
    // again. remember=1 makes the cookie persistent.
    spendToken(token);
    return signedIn(index, u("登录成功"), request.queryValue(QStringLiteral("remember")) == QStringLiteral("1"));
}

ScriptedReply AccountStandIn::profile(const RecordedRequest &request)
{
    // Only the cookie identifies the session here, not a sid query value.
    const QString sid = sessionFromCookie(request);
    if (!m_sessions.contains(sid))
        return envelope(-1, u("请先登录"));
    return envelope(1, QString(), profileOf(m_accounts.at(m_sessions.value(sid))));
}

ScriptedReply AccountStandIn::getmobilecode(const RecordedRequest &request)
{
    // The token stays for the registration or the code check that follows.
    if (!knowsToken(request.queryValue(QStringLiteral("token"))))
        return envelope(-2, u("token无效"));
    const QString phone = decryptedValue(request.path, QStringLiteral("phone"));
    const bool registered = findAccount(phone) >= 0;
    // With find=1 (a password reset) the phone must be registered; otherwise (a registration) it
    // must not be.
    if (request.queryValue(QStringLiteral("find")) == QStringLiteral("1")) {
        if (!registered)
            return envelope(-4, u("该手机号未注册"));
    } else if (registered) {
        return envelope(-4, u("该手机号已注册"));
    }
    // The code is stored per phone and replaces any earlier one. The signal lets a test read the
    // code it has to enter.
    m_sentCodes.insert(phone, m_verificationCode);
    Q_EMIT verificationCodeSent(phone, m_verificationCode);
    return envelope(1, u("验证码已发送"));
}

ScriptedReply AccountStandIn::doregisterphone(const RecordedRequest &request)
{
    const QString token = request.queryValue(QStringLiteral("token"));
    if (!knowsToken(token))
        return envelope(-2, u("token无效"));
    const QString name = decryptedValue(request.path, QStringLiteral("username"));
    const QString phone = decryptedValue(request.path, QStringLiteral("phone"));
    const QString sent = m_sentCodes.value(phone);
    // The checks run in this order: token, code, name, phone. A wrong code is therefore reported
    // before a taken name.
    if (sent.isEmpty() || decryptedValue(request.path, QStringLiteral("verima")) != sent)
        return envelope(-3, u("验证码错误"));
    if (name.isEmpty() || isNameTaken(name))
        return envelope(-6, u("用户名已存在"));
    if (phone.isEmpty() || findAccount(phone) >= 0)
        return envelope(-4, u("该手机号已注册"));
    spendToken(token);
    // The code is removed once used, so it cannot register a second account.
    m_sentCodes.remove(phone);
    Account account;
    account.phone = phone;
    account.username = name;
    account.password = decryptedValue(request.path, QStringLiteral("password"));
    addAccount(account);
    return envelope(1, u("注册成功"));
}

namespace {
// 0 QQ, 1 Weibo, 2 WeChat; -1 for anything else.
int outsideTypeOf(const RecordedRequest &request)
{
    bool ok = false;
    const int type = request.queryValue(QStringLiteral("type")).toInt(&ok);
    // A type that is not a number, or is outside 0 to 2, becomes -1.
    return ok && type >= 0 && type <= 2 ? type : -1;
}
} // namespace

ScriptedReply AccountStandIn::callbackLogin(const RecordedRequest &request)
{
    // No token is needed here. An account is matched by both openid and type, and signing in
    // always gives a remembered session.
    const int type = outsideTypeOf(request);
    const QString openid = request.queryValue(QStringLiteral("openid"));
    if (type < 0 || openid.isEmpty())
        return envelope(-1, u("参数错误"));
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        const Account &a = m_accounts.at(i);
        if (a.openid == openid && a.outsideType == type)
            return signedIn(i, u("登录成功"), true);
    }
    return envelope(0, u("该账号未绑定"));
}

ScriptedReply AccountStandIn::callbackName(const RecordedRequest &request)
{
    const QString name = request.queryValue(QStringLiteral("name"));
    if (name.isEmpty())
        return envelope(-1, u("用户名不能为空"));
    if (!isNameTaken(name))
        return envelope(1, u("用户名可用"));
    QString suggestion;
    // Tries name1, name2 and so on until one is free. If "amy" and "amy1" are taken, the reply is
    // -6 with "amy2" as its message.
    for (int n = 1; suggestion.isEmpty() || isNameTaken(suggestion); ++n)
        suggestion = name + QString::number(n);
    return envelope(-6, suggestion);
}

ScriptedReply AccountStandIn::callbackReg(const RecordedRequest &request)
{
    const QString token = request.queryValue(QStringLiteral("token"));
    if (!knowsToken(token))
        return envelope(-2, u("token无效"));
    const QString name = request.queryValue(QStringLiteral("name"));
    const QString openid = request.queryValue(QStringLiteral("openid"));
    if (name.isEmpty() || isNameTaken(name))
        return envelope(-6, u("用户名已存在"));
    const int type = outsideTypeOf(request);
    if (openid.isEmpty() || type < 0)
        return envelope(-1, u("参数错误"));
    // The same openid under a different type counts as a different outside account.
    for (const Account &a : std::as_const(m_accounts)) {
        if (a.openid == openid && a.outsideType == type)
            return envelope(-5, u("该账号已绑定"));
    }
    spendToken(token);
    Account account;
    account.username = name;
    account.outsideType = type;
    account.openid = openid;
    addAccount(account);
    // The new account has no phone or password. It is the last one added, so its index is size() -
    // 1.
    return signedIn(m_accounts.size() - 1, u("注册成功"), true);
}

ScriptedReply AccountStandIn::logout(const RecordedRequest &request)
{
    // The session named by the sid query and the one named by the cookie are both removed, and
    // ending either one counts as success.
    const bool endedById = m_sessions.remove(request.queryValue(QStringLiteral("sid")));
    const bool endedByCookie = m_sessions.remove(sessionFromCookie(request));
    if (!endedById && !endedByCookie)
        return envelope(-1, u("请先登录"));
    ScriptedReply reply = envelope(1, u("退出成功"));
    // As PHP's session_destroy() pages commonly do: the cookie goes too.
    reply.headers.append({QByteArray("Set-Cookie"),
                          QByteArray("PHPSESSID=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/")});
    return reply;
}

ScriptedReply AccountStandIn::resetpasswordbyios(const RecordedRequest &request)
{
    const QString token = request.queryValue(QStringLiteral("token"));
    if (!knowsToken(token))
        return envelope(-2, u("token无效"));
    const QString phone = decryptedValue(request.path, QStringLiteral("phone"));
    const qsizetype index = phone.isEmpty() ? -1 : findAccount(phone);
    // findAccount also matches usernames, so this extra check makes sure the value really is the
    // account's phone.
    if (index < 0 || m_accounts.at(index).phone != phone)
        return envelope(-4, u("该手机号未注册"));
    const QString sent = m_sentCodes.value(phone);
    if (sent.isEmpty() || decryptedValue(request.path, QStringLiteral("code")) != sent)
        return envelope(-3, u("验证码错误"));
    spendToken(token);
    m_sentCodes.remove(phone);
    // A token of its own, good only for setting this phone's new password.
    const QString resetToken = randomText(32, "0123456789abcdef");
    // The reset token is tied to this phone and is separate from prepare's tokens, which
    // knowsToken checks.
    m_resetTokens.insert(resetToken, phone);
    m_lastResetToken = resetToken;
    return envelope(1, QString(), QJsonObject{{QStringLiteral("token"), resetToken}, {QStringLiteral("pub_key"), m_pem}});
}

ScriptedReply AccountStandIn::resetpassword(const RecordedRequest &request)
{
    const QString token = request.queryValue(QStringLiteral("token"));
    // Only a reset token from resetpasswordbyios is accepted here.
    if (token.isEmpty() || !m_resetTokens.contains(token))
        return envelope(-2, u("token无效"));
    const QString phone = m_resetTokens.value(token);
    const QString password = decryptedValue(request.path, QStringLiteral("password"));
    if (password.isEmpty())
        return envelope(-1, u("密码不能为空"));
    const qsizetype index = findAccount(phone);
    if (index < 0)
        return envelope(-4, u("该手机号未注册"));
    // The reset token stays valid when the password is empty or the phone has no account, so the
    // client can try again; it is removed only on success.
    m_resetTokens.remove(token);
    m_accounts[index].password = password;
    return envelope(1, u("密码修改成功"));
}
