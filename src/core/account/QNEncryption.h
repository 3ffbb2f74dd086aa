#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

struct evp_pkey_st;

// Name of the Keychain item that holds the last imported account-server key (the
// PKCS#1 RSAPublicKey bytes). There is one such item; every import replaces it.
inline constexpr char kQNRSAPublicKeyTag[] = "RSAUtil_PubKey";

// MD5 for the request signature and RSA (PKCS#1 v1.5) encryption of user secrets
// with the account server's public key. Class operations only.
//
// The server hands its key out as an X.509 SubjectPublicKeyInfo (PEM or bare
// Base64). The key is imported again for every encryption: the server may rotate
// it between two "mobile/prepare" calls, and the stored copy is only ever the last.
class QNEncryption
{
public:
    // An imported public key. Owns the key; moving hands the ownership on, and the
    // key is released when the last owner goes.
    class KeyRef
    {
    public:
        KeyRef() = default;
        // Adopts a key made elsewhere (tests, other key sources).
        explicit KeyRef(evp_pkey_st *key);
        bool isNull() const { return !m_key; }
        explicit operator bool() const { return bool(m_key); }
        evp_pkey_st *get() const { return m_key.get(); }
        // The key's block size in bytes (128 for a 1024-bit key); 0 for none.
        int blockSize() const;

    private:
        struct Free {
            void operator()(evp_pkey_st *key) const;
        };
        std::unique_ptr<evp_pkey_st, Free> m_key;
    };

    // MD5 of the UTF-8 bytes as 32 upper-case hexadecimal digits.
    static QString encodeMD5For32(const QString &text);

    // Base64 (standard alphabet, padded, one line) of the encrypted UTF-8 bytes of
    // `text`. A null QString when the key is missing or unusable or a block fails;
    // an empty text gives an empty (not null) result. Callers treat an empty
    // result as "nothing to send".
    static QString encryptString(const QString &text, const QString &publicKey);
    // The encrypted bytes; none when the key text is empty or cannot be imported,
    // or when a block fails.
    static std::optional<QByteArray> encryptData(const QByteArray &data, const QString &publicKey);
    // Imports a PEM or bare Base64 SubjectPublicKeyInfo into the Keychain under
    // kQNRSAPublicKeyTag and returns the key read back from there; a null KeyRef
    // when the text holds no RSA public key or the Keychain cannot store it.
    static KeyRef addPublicKey(const QString &key);
    // The PKCS#1 RSAPublicKey inside an X.509 SubjectPublicKeyInfo whose algorithm
    // is rsaEncryption with NULL parameters; none for anything else.
    static std::optional<QByteArray> stripPublicKeyHeader(const QByteArray &der);
    // RSA PKCS#1 v1.5 in pieces of (block size − 11) bytes, one block per piece,
    // concatenated. Empty input gives empty output. Consumes the key.
    static std::optional<QByteArray> encryptData(const QByteArray &data, KeyRef keyRef);

    QNEncryption() = delete;

private:
    // Base64 decoding that skips every character outside the standard alphabet.
    static QByteArray decodeBase64IgnoringUnknownCharacters(const QByteArray &text);
    // An RSA key from PKCS#1 RSAPublicKey DER.
    static KeyRef keyFromPKCS1(const QByteArray &der);
};
