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
    // Not of that numbering, our own: a request sent once was written and no answer
    // came back (the link broke, or its time ran out), so the server may have done
    // the work, or not. Its underlying error says what happened to the link.
    URLErrorOutcomeUnknown = -1990,
};

// Whether `error`, or an error it wraps, is a URLErrorOutcomeUnknown: what was asked
// may have been done, so nothing must say that it failed, nor offer to ask again.
bool isOutcomeUnknown(const Error &error);
