#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The failure value every asynchronous callback receives. An Error with an
// empty domain means "no error".
struct Error {
    QString domain;
    int code = 0;
    QVariantMap userInfo;

    Error() = default;
    Error(QString d, int c, QVariantMap info = {}) : domain(std::move(d)), code(c), userInfo(std::move(info)) {}

    bool isNull() const { return domain.isEmpty(); }
    explicit operator bool() const { return !domain.isEmpty(); }

    QString localizedDescription() const;
    // The error this one wraps, if any (userInfo[kUnderlyingErrorKey]).
    Error underlyingError() const;
    void setUnderlyingError(const Error &e);

    bool operator==(const Error &o) const { return domain == o.domain && code == o.code; }
};
Q_DECLARE_METATYPE(Error)

inline constexpr char kLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr char kUnderlyingErrorKey[] = "NSUnderlyingError";

// Transport failures (codes follow the usual URL-loading numbering).
inline constexpr char kURLErrorDomain[] = "NSURLErrorDomain";
enum URLErrorCode {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorBadServerResponse = -1011,
    URLErrorCannotDecodeContentData = -1016,
};
