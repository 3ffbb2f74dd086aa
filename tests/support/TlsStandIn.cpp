#include "support/TlsStandIn.h"

#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace {

// Stays default-constructed, with a null certificate and key, when any step of make fails.
struct Made {
    QSslCertificate certificate;
    QSslKey key;
};

// Deleter for unique_ptr that calls the given OpenSSL free function, so every early return in make
// releases what was made.
template <typename T, void (*Free)(T *)> struct Freer {
    void operator()(T *p) const { Free(p); }
};

// Runs write on a fresh memory BIO and returns what it wrote. Returns an empty array when the BIO
// cannot be made or write does not return 1.
QByteArray pemOf(const std::function<int(BIO *)> &write)
{
    std::unique_ptr<BIO, Freer<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // QByteArray copies the bytes here, before the BIO that owns them is freed on return.
    return QByteArray(data, int(length));
}

Made make()
{
    Made made;
    std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, Freer<X509, X509_free>> cert(X509_new());
    if (!key || !cert)
        return made;
    // Version value 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from one hour before now (-3600 s) to one day after (86400 s), so a small clock
    // difference does not make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 60 * 60);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equals subject, so the certificate is self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, so the extensions are resolved against
    // itself.
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    // CA:TRUE with keyCertSign lets Trust add it as an authority while the server also presents
    // it. The alt names carry the address and host name that the host-name check compares.
    const std::pair<int, const char *> extensions[] = {{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                                       {NID_basic_constraints, "critical,CA:TRUE"},
                                                       {NID_key_usage, "critical,digitalSignature,keyCertSign"}};
    for (const auto &[nid, value] : extensions) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension)
            return made;
        X509_add_ext(cert.get(), extension, -1);
        // X509_add_ext keeps its own copy, so the local extension is freed here.
        X509_EXTENSION_free(extension);
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return made;
    made.certificate = QSslCertificate(pemOf([&](BIO *bio) { return PEM_write_bio_X509(bio, cert.get()); }));
    made.key = QSslKey(pemOf([&](BIO *bio) {
                           return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                       }),
                       QSsl::Ec);
    return made;
}

const Made &made()
{
    // Built on the first call, thread-safely by the language's rule for local statics, and then
    // shared for the rest of the process.
    static const Made once = make();
    return once;
}

} // namespace

QSslConfiguration TlsStandIn::serverConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(made().certificate);
    configuration.setPrivateKey(made().key);
    // The server asks clients for no certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslCertificate TlsStandIn::certificate()
{
    return made().certificate;
}

TlsStandIn::Trust::Trust()
    : m_before(QSslConfiguration::defaultConfiguration())
{
    // Only the copy is changed, so m_before keeps the earlier default for the destructor.
    QSslConfiguration trusting = m_before;
    trusting.addCaCertificate(certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TlsStandIn::Trust::~Trust()
{
    // Restores what was default when this Trust was made, so nested Trusts must end in reverse
    // order.
    QSslConfiguration::setDefaultConfiguration(m_before);
}
