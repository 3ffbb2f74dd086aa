/*
 * Turns a server public key, given as PEM or bare Base64 SubjectPublicKeyInfo, into an OpenSSL RSA
 * key, encrypts bytes with it in PKCS#1 v1.5 blocks, and also computes an MD5 hex digest. Key text
 * goes through addPublicKey: the markers and whitespace are stripped, the Base64 is decoded
 * leniently, and stripPublicKeyHeader cuts the X.509 wrapper down to the PKCS#1 key. That key is
 * written to the keychain and read back before keyFromPKCS1 parses it. encryptData then splits the
 * input into pieces that each fit one RSA block and concatenates the blocks, reading and clearing
 * OpenSSL errors through openSSLStatus.
 */
#include "core/account/QNEncryption.h"

#include "platform/foundation/Keychain.h"

#include <QCryptographicHash>
#include <QtGlobal>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace {
constexpr char kPemBegin[] = "-----BEGIN PUBLIC KEY-----";
constexpr char kPemEnd[] = "-----END PUBLIC KEY-----";

// SEQUENCE { OID 1.2.840.113549.1.1.1 (rsaEncryption), NULL }
constexpr unsigned char kRSAAlgorithmIdentifier[15] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                       0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

// PKCS#1 v1.5 padding takes 11 bytes of every block.
constexpr int kPKCS1PaddingOverhead = 11;

// Deleter for the unique_ptr in encryptData, so the context is freed on each of its return paths.
struct CtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// Value of one character of the standard Base64 alphabet (A–Z 0–25, a–z 26–51, 0–9 52–61, '+' 62,
// '/' 63), or -1 for anything else, which the decoder then skips.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The reason of the newest OpenSSL error, or the call's own result when the queue
// is empty; the queue is emptied so that later calls do not report stale errors.
int openSSLStatus(int callResult)
{
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    return error ? int(ERR_GET_REASON(error)) : callResult;
}
} // namespace

QNEncryption::KeyRef::KeyRef(evp_pkey_st *key)
    : m_key(key)
{
}

void QNEncryption::KeyRef::Free::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

int QNEncryption::KeyRef::blockSize() const
{
    return m_key ? EVP_PKEY_get_size(m_key.get()) : 0;
}

QString QNEncryption::encodeMD5For32(const QString &text)
{
    // toHex gives lower-case digits, hence toUpper; the 16 digest bytes become 32 characters.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString QNEncryption::encryptString(const QString &text, const QString &publicKey)
{
    const std::optional<QByteArray> encrypted = encryptData(text.toUtf8(), publicKey);
    if (!encrypted)
        return QString();
    // encryptData gives an empty array only for empty input, and returning a non-null empty string
    // keeps that case apart from the null that means failure.
    if (encrypted->isEmpty())
        return QStringLiteral("");
    return QString::fromLatin1(encrypted->toBase64());
}

std::optional<QByteArray> QNEncryption::encryptData(const QByteArray &data, const QString &publicKey)
{
    // Checked before addPublicKey, so an empty key text leaves the stored keychain item untouched.
    if (publicKey.isEmpty())
        return std::nullopt;
    KeyRef key = addPublicKey(publicKey);
    if (!key)
        return std::nullopt;
    return encryptData(data, std::move(key));
}

QNEncryption::KeyRef QNEncryption::addPublicKey(const QString &key)
{
    QString text = key;
    const qsizetype begin = text.indexOf(QLatin1String(kPemBegin));
    if (begin >= 0) {
        // from points just past the begin marker; sizeof counts the terminating NUL, hence the -1.
        const qsizetype from = begin + qsizetype(sizeof(kPemBegin) - 1);
        const qsizetype end = text.indexOf(QLatin1String(kPemEnd), from);
        if (end >= 0)
            text = text.mid(from, end - from);
    }
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t')).remove(QLatin1Char(' '));

    const QByteArray der = decodeBase64IgnoringUnknownCharacters(text.toLatin1());
    const std::optional<QByteArray> pkcs1 = stripPublicKeyHeader(der);
    if (!pkcs1)
        return KeyRef();

    // The stored copy is what the key is read from, so a key that the keychain does
    // not hold is not used either. One it holds for this run only (its store did not
    // give the stored secrets) still serves the run's sign-in.
    const QString tag = QString::fromLatin1(kQNRSAPublicKeyTag);
    // Removing first means a failed write reads back as empty and fails the comparison, instead of
    // handing back the key of an earlier import.
    Keychain::removeItemForKey(tag);
    Keychain::setData(*pkcs1, tag);
    const QByteArray stored = Keychain::dataForKey(tag);
    if (stored != *pkcs1)
        return KeyRef();
    return keyFromPKCS1(stored);
}

std::optional<QByteArray> QNEncryption::stripPublicKeyHeader(const QByteArray &der)
{
    const qsizetype size = der.size();
    const auto byteAt = [&der](qsizetype index) { return uchar(der.at(index)); };
    if (size < 2 || byteAt(0) != 0x30)
        return std::nullopt;

    // i is the offset of the AlgorithmIdentifier: 2 after a short-form length, otherwise the tag,
    // the 0x8N byte and N length bytes. For 30 82 01 22 it is 0x82 − 0x80 + 2 = 4.
    const qsizetype i = byteAt(1) <= 0x80 ? 2 : qsizetype(byteAt(1)) - 0x80 + 2;
    // Requires enough bytes for the 15-byte identifier, the BIT STRING tag and its first length
    // byte.
    if (i + 17 > size)
        return std::nullopt;
    if (memcmp(der.constData() + i, kRSAAlgorithmIdentifier, sizeof(kRSAAlgorithmIdentifier)) != 0)
        return std::nullopt;
    if (byteAt(i + 15) != 0x03)
        return std::nullopt;

    const uchar bitStringLength = byteAt(i + 16);
    // j is the BIT STRING's first content byte, its unused-bits count, which must be 0. With i = 4
    // and a length of 82 01 0F, j = 4 + 16 + 2 + 1 = 23, and the PKCS#1 key starts at 24.
    const qsizetype j = bitStringLength <= 0x80 ? i + 17 : i + 16 + (qsizetype(bitStringLength) - 0x80) + 1;
    if (j >= size || byteAt(j) != 0x00)
        return std::nullopt;
    return der.mid(j + 1);
}

std::optional<QByteArray> QNEncryption::encryptData(const QByteArray &data, KeyRef keyRef)
{
    if (!keyRef)
        return std::nullopt;
    const int blockSize = keyRef.blockSize();
    if (data.isEmpty())
        return QByteArray();

    // Each piece leaves room for the padding. A 128-byte block takes 117 input bytes, so 300 bytes
    // go out as pieces of 117, 117 and 66 and come back as 384 bytes, which is also what the
    // reserve below computes ((2 + 1) × 128).
    const int pieceSize = blockSize - kPKCS1PaddingOverhead;
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, keyRef.get(), nullptr));
    int result = ctx ? EVP_PKEY_encrypt_init(ctx.get()) : 0;
    if (result > 0)
        result = EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    // A key of 11 bytes or fewer leaves no room for data and fails the same way as a failed
    // context setup.
    if (result <= 0 || pieceSize <= 0) {
        qWarning("SecKeyEncrypt fail. Error Code: %d", openSSLStatus(result));
        return std::nullopt;
    }

    QByteArray encrypted;
    encrypted.reserve((data.size() / pieceSize + 1) * blockSize);
    // One output buffer serves every block. outLength is reset to the buffer's full size before
    // each call because EVP_PKEY_encrypt overwrites it with the number of bytes written.
    QByteArray block(blockSize, Qt::Uninitialized);
    for (qsizetype offset = 0; offset < data.size(); offset += pieceSize) {
        const qsizetype length = qMin<qsizetype>(pieceSize, data.size() - offset);
        size_t outLength = size_t(block.size());
        result = EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(block.data()), &outLength,
                                  reinterpret_cast<const unsigned char *>(data.constData() + offset), size_t(length));
        if (result <= 0) {
            qWarning("SecKeyEncrypt fail. Error Code: %d", openSSLStatus(result));
            return std::nullopt;
        }
        encrypted.append(block.constData(), qsizetype(outLength));
    }
    return encrypted;
}

QByteArray QNEncryption::decodeBase64IgnoringUnknownCharacters(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = base64Value(c);
        if (value < 0)
            continue; // padding and anything outside the alphabet
        buffer = (buffer << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

QNEncryption::KeyRef QNEncryption::keyFromPKCS1(const QByteArray &der)
{
    if (der.isEmpty())
        return KeyRef();
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    const auto *end = cursor + der.size();
    EVP_PKEY *key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, long(der.size()));
    if (!key || cursor != end) {
        // Trailing bytes mean the server sent something other than one key.
        EVP_PKEY_free(key);
        // Drops what the failed parse queued, so a later openSSLStatus reports its own error and
        // not this one.
        ERR_clear_error();
        return KeyRef();
    }
    return KeyRef(key);
}
