#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>

// What a stand-in server needs to speak TLS on 127.0.0.1: a key and a self-signed
// certificate for "127.0.0.1" and "localhost", made once per process (nothing is read
// from or left on disk), and a way for the test to have its clients trust it.
namespace TlsStandIn {

// The server side: the key and the certificate (give it to StandInServer).
QSslConfiguration serverConfiguration();
QSslCertificate certificate();

// While one lives, every TLS connection made (its request built) from then on trusts
// the certificate as the system's authorities are trusted; the host name is checked
// as for any other. The default configuration comes back when it goes.
class Trust
{
public:
    Trust();
    ~Trust();
    Trust(const Trust &) = delete;
    Trust &operator=(const Trust &) = delete;

private:
    QSslConfiguration m_before;
};

} // namespace TlsStandIn
