/*
 * Keeps the application's cookies in a file on disk, sealed with AES-256-GCM when a 32-byte key is
 * given and written in clear otherwise. The constructor loads the file, and every change to the
 * store goes through changing(). Under m_mutex it applies the change, prunes expired cookies and
 * takes a numbered Snapshot of the cookies that have an expiry date. After the lock is released,
 * write() seals the snapshot and replaces the file under m_fileMutex. A snapshot older than one
 * already tried is skipped. A failed write is retried through a single-shot timer that takes a
 * fresh snapshot.
 */
#include "platform/net/PersistentCookieJar.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkCookie>
#include <QRandomGenerator>
#include <QSaveFile>

#include <openssl/evp.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {
// Atomic because setRetryInterval() is static and may run on a different thread from the one where
// retryLater() reads the interval.
std::atomic<int> g_retryIntervalMs{5000};

// An encrypted file: this mark, a 12-byte nonce, the 16-byte tag, the ciphertext.
const QByteArray kEncryptedMark = QByteArrayLiteral("velko-cookies-aes256gcm-1\n");
// GCM's standard nonce length and its full tag length.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The cookies' lines sealed with `key`; empty when encryption failed.
QByteArray seal(const QByteArray &key, const QByteArray &plain)
{
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    // A 12-byte nonce is filled as three 32-bit words; a fresh random nonce for each write keeps a
    // single key from ever reusing a nonce.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), kNonceSize / 4);
    // GCM output is the same length as the input; the extra 16 bytes are spare room for the final
    // call, and the buffer is cut to the real length below.
    QByteArray cipherText(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(kTagSize, Qt::Uninitialized);
    Cipher ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    auto *out = reinterpret_cast<unsigned char *>(cipherText.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1
        || EVP_EncryptUpdate(ctx.get(), out, &length, reinterpret_cast<const unsigned char *>(plain.constData()),
                             int(plain.size()))
               != 1)
        return {};
    total = length;
    // The tag can only be read after the final call has completed the encryption.
    if (EVP_EncryptFinal_ex(ctx.get(), out + total, &length) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return {};
    total += length;
    cipherText.resize(total);
    // The mark lets load() tell a sealed file from one written in clear.
    return kEncryptedMark + nonce + tag + cipherText;
}

// The lines of a sealed file; none when the key does not open it (or it was changed).
std::optional<QByteArray> unseal(const QByteArray &key, const QByteArray &sealed)
{
    const QByteArray body = sealed.mid(kEncryptedMark.size());
    // A body shorter than 28 bytes cannot hold a nonce and a tag, so it is rejected before any
    // slicing.
    if (key.size() != PersistentCookieJar::kKeySize || body.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray nonce = body.left(kNonceSize);
    QByteArray tag = body.mid(kNonceSize, kTagSize);
    const QByteArray cipherText = body.mid(kNonceSize + kTagSize);
    QByteArray plain(cipherText.size() + 16, Qt::Uninitialized);
    Cipher ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int total = 0;
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    if (!ctx
        || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData()))
               != 1
        || EVP_DecryptUpdate(ctx.get(), out, &length, reinterpret_cast<const unsigned char *>(cipherText.constData()),
                             int(cipherText.size()))
               != 1)
        return std::nullopt;
    total = length;
    // The expected tag is set before the final call. If the key is wrong or any byte has changed,
    // EVP_DecryptFinal_ex fails, and no plaintext is returned even though the update step already
    // produced output.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), out + total, &length) != 1)
        return std::nullopt;
    total += length;
    plain.resize(total);
    return plain;
}

// A plain store holding a given list, for the standard matching of domains and paths.
class CookieList : public QNetworkCookieJar
{
public:
    // Filling a throwaway jar lets the base class's domain and path matching run over any list,
    // without touching the shared store or taking its lock.
    explicit CookieList(const QList<QNetworkCookie> &cookies) { setAllCookies(cookies); }
};

QList<QNetworkCookie> unexpired(const QList<QNetworkCookie> &cookies)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> out;
    for (const QNetworkCookie &c : cookies) {
        // A session cookie has no expiry date and is kept. A cookie whose expiry equals now is
        // dropped.
        if (c.isSessionCookie() || c.expirationDate() > now)
            out << c;
    }
    return out;
}
} // namespace

PersistentCookieJar::PersistentCookieJar(const QString &fileName, QObject *parent)
    : PersistentCookieJar(fileName, QByteArray(), FileUse::ReadAndWrite, parent)
{
}

PersistentCookieJar::PersistentCookieJar(const QString &fileName, const QByteArray &key, QObject *parent)
    : PersistentCookieJar(fileName, key, FileUse::ReadAndWrite, parent)
{
}

// A key of any length other than 32 bytes is thrown away, so the file is read and written in clear
// rather than run through the cipher with a key of the wrong length.
PersistentCookieJar::PersistentCookieJar(const QString &fileName, const QByteArray &key, FileUse use, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_fileName(fileName)
    , m_key(key.size() == kKeySize ? key : QByteArray())
    , m_writesFile(use == FileUse::ReadAndWrite)
{
    if (!key.isEmpty() && m_key.isEmpty())
        qWarning("PersistentCookieJar: a key of the wrong size; the cookie file is written in clear");
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PersistentCookieJar::writeNow);
    // A file of an earlier version holds the session id in clear until it is sealed,
    // and a remembered session may change no cookie for a long time.
    if (load() && !m_key.isEmpty())
        writeNow();
}

void PersistentCookieJar::setRetryInterval(int milliseconds)
{
    // A negative interval is clamped to 0, which means retry on the next event-loop pass.
    g_retryIntervalMs = std::max(0, milliseconds);
}

int PersistentCookieJar::fileWrites() const
{
    QMutexLocker lock(&m_fileMutex);
    return m_fileWrites;
}

bool PersistentCookieJar::writesFile() const
{
    QMutexLocker lock(&m_mutex);
    return m_writesFile;
}

void PersistentCookieJar::startWritingFile()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_writesFile)
            return;
        m_writesFile = true;
    }
    // Called after the lock is released, because writeNow() takes m_mutex itself and then writes
    // without it.
    writeNow();
}

void PersistentCookieJar::openWithKey(const QByteArray &key)
{
    // A key of the wrong size leaves the store exactly as it was.
    if (key.size() != kKeySize)
        return;
    {
        QMutexLocker lock(&m_mutex);
        // What this run was given since it started is newer than what the file holds.
        const QList<QNetworkCookie> given = allCookies();
        {
            QMutexLocker fileLock(&m_fileMutex);
            // m_key and m_unopened are read by write() under m_fileMutex, so they are changed
            // under that lock too, and a write that is already running finishes with the old key.
            m_key = key;
            m_unopened = false;
        }
        m_writesFile = true;
        // The raised depth marks this block as one change in progress; the single file write is
        // the writeNow() call after the block.
        ++m_changeDepth; // one write, below
        // The file's cookies are loaded first. Re-inserting the cookies this run was given then
        // overrides any cookie with the same name, domain and path, so the run's cookies win.
        load();
        for (const QNetworkCookie &cookie : given)
            QNetworkCookieJar::insertCookie(cookie);
        --m_changeDepth;
    }
    writeNow();
}

void PersistentCookieJar::writeNow()
{
    std::optional<Snapshot> state;
    {
        QMutexLocker lock(&m_mutex);
        // Only taking the snapshot needs the store's lock; sealing and disk I/O happen outside it.
        state = snapshot();
    }
    if (state && !write(*state))
        retryLater();
}

void PersistentCookieJar::retryLater()
{
    // Queued onto this object's thread because QTimer must be started from the thread it lives in,
    // and write failures can happen on the network thread. Restarting a running single-shot timer
    // only pushes its timeout back.
    QMetaObject::invokeMethod(
        this, [this] { m_retry.start(g_retryIntervalMs.load()); }, Qt::QueuedConnection);
}

template <typename Change>
bool PersistentCookieJar::changing(Change change)
{
    std::optional<Snapshot> state;
    bool result = false;
    {
        QMutexLocker lock(&m_mutex);
        ++m_changeDepth;
        result = change();
        // A change inside counts too: the base store reports a cookie that a Set-Cookie
        // of the past removed as not added.
        m_changedInside = m_changedInside || result;
        --m_changeDepth;
        // Example: setCookiesFromUrl runs at depth 1, and its inner insertCookie runs at depth 2
        // and sets m_changedInside. Even if the outer call then returns false, the file is written
        // once, when the depth drops back to 0.
        if (m_changeDepth == 0 && std::exchange(m_changedInside, false)) {
            pruneExpired();
            state = snapshot();
        }
    }
    if (state && !write(*state))
        retryLater();
    return result;
}

QString PersistentCookieJar::unopenedFileName(const QString &fileName)
{
    // The name is derived from the file's own name, so a later run with the right key can still
    // find the file that was moved aside.
    return fileName + QStringLiteral(".unopened");
}

QList<QNetworkCookie> PersistentCookieJar::allStoredCookies() const
{
    QMutexLocker lock(&m_mutex);
    return allCookies();
}

bool PersistentCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    return changing([&] { return QNetworkCookieJar::insertCookie(cookie); });
}

bool PersistentCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    return changing([&] { return QNetworkCookieJar::updateCookie(cookie); });
}

bool PersistentCookieJar::load()
{
    QMutexLocker lock(&m_mutex);
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = file.readAll();
    // A file counts as sealed only if it starts with the mark; anything else, including an empty
    // file, is read as lines in clear.
    const bool inClear = !content.startsWith(kEncryptedMark);
    if (!inClear) {
        const std::optional<QByteArray> plain = unseal(m_key, content);
        if (!plain) {
            QMutexLocker fileLock(&m_fileMutex);
            m_unopened = true;
            if (m_writesFile)
                qWarning("PersistentCookieJar: %s cannot be opened with this key; starting without its cookies, and "
                         "it goes to %s before the file is written again",
                         qPrintable(m_fileName), qPrintable(unopenedFileName(m_fileName)));
            else
                qWarning("PersistentCookieJar: %s cannot be opened %s; starting without its cookies, and the file is "
                         "left as it is",
                         qPrintable(m_fileName), m_key.isEmpty() ? "without its key" : "with this key");
        }
        // A file that cannot be opened is read as empty, so the store starts with no cookies
        // rather than failing.
        content = plain.value_or(QByteArray());
    }
    QList<QNetworkCookie> cookies;
    // Each non-blank line is parsed as a Set-Cookie header, the same form that snapshot() writes
    // one cookie per line.
    for (const QByteArray &line : content.split('\n')) {
        if (!line.trimmed().isEmpty())
            cookies += QNetworkCookie::parseCookies(line.trimmed());
    }
    setAllCookies(cookies);
    pruneExpired();
    // Returns true only for a non-empty file in clear. This is what makes the constructor seal
    // such a file at once when a key is present.
    return inClear && !content.trimmed().isEmpty();
}

std::optional<PersistentCookieJar::Snapshot> PersistentCookieJar::snapshot()
{
    // A store opened read-only never takes snapshots, so nothing reaches disk until
    // startWritingFile() or openWithKey() is called.
    if (!m_writesFile)
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Snapshot taken;
    for (const QNetworkCookie &c : allCookies()) {
        // Session cookies and cookies that have already expired are never written to the file.
        if (c.isSessionCookie() || c.expirationDate() <= now)
            continue;
        taken.lines += c.toRawForm(QNetworkCookie::Full) + '\n';
    }
    // Generations rise in the order the state changes, which lets write() tell which snapshot is
    // newest.
    taken.generation = ++m_generation;
    return taken;
}

bool PersistentCookieJar::write(const Snapshot &snapshot)
{
    QMutexLocker lock(&m_fileMutex);
    // A later state is written, or being written, by another thread: an older one
    // must not follow it, nor be tried again (the later one's retry carries it).
    if (snapshot.generation <= m_attempted)
        return true;
    // Recorded before any step that can fail, so an older snapshot that arrives later is dropped.
    // The retry then takes a fresh snapshot with a higher number.
    m_attempted = snapshot.generation;
    QByteArray content = snapshot.lines;
    if (!m_key.isEmpty()) {
        content = seal(m_key, content);
        if (content.isEmpty()) {
            qWarning("PersistentCookieJar: the cookies could not be encrypted; %s is left as it was", qPrintable(m_fileName));
            return false;
        }
    }
    // A file the key did not open is moved aside only when it is about to be overwritten, so it is
    // kept for a run that has the right key.
    if (m_unopened && QFile::exists(m_fileName)) {
        const QString aside = unopenedFileName(m_fileName);
        // Removed first, so that the rename below does not fail because a file from an earlier
        // move is already there.
        QFile::remove(aside);
        if (!QFile::rename(m_fileName, aside)) {
            qWarning("PersistentCookieJar: %s could not be moved to %s; it is left as it was, and the cookies are "
                     "written later",
                     qPrintable(m_fileName), qPrintable(aside));
            return false;
        }
    }
    m_unopened = false;
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves the previous file untouched.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("PersistentCookieJar: %s could not be written (%s); it is left as it was and written later",
                 qPrintable(m_fileName), qPrintable(file.errorString()));
        return false;
    }
    // Session identifiers live in here: keep the file private to the user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(content);
    if (!file.commit()) {
        qWarning("PersistentCookieJar: %s could not be written (%s); it is left as it was and written later",
                 qPrintable(m_fileName), qPrintable(file.errorString()));
        return false;
    }
    ++m_fileWrites;
    return true;
}

void PersistentCookieJar::pruneExpired()
{
    QMutexLocker lock(&m_mutex);
    // The store is reset only when some cookie has actually expired.
    const QList<QNetworkCookie> kept = unexpired(allCookies());
    if (kept.size() != allCookies().size())
        setAllCookies(kept);
}

bool PersistentCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    return changing([&] { return QNetworkCookieJar::setCookiesFromUrl(cookieList, url); });
}

bool PersistentCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    return changing([&] { return QNetworkCookieJar::deleteCookie(cookie); });
}

QList<QNetworkCookie> PersistentCookieJar::cookiesForUrl(const QUrl &url) const
{
    QMutexLocker lock(&m_mutex);
    // The base class returns cookies by domain and path only; expired ones are filtered out here.
    return unexpired(QNetworkCookieJar::cookiesForUrl(url));
}

QList<QNetworkCookie> PersistentCookieJar::matchingCookies(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    return unexpired(CookieList(cookies).cookiesForUrl(url));
}

void PersistentCookieJar::removeAllCookies()
{
    changing([this] {
        // Reports a change even when the store was already empty, so the file is rewritten, as
        // empty or as a sealed empty list, whenever the file is written.
        setAllCookies({});
        return true;
    });
}
