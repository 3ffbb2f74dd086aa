#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QString>
#include <functional>

// Adds one stock to the watchlist for the leading-stocks rows' add buttons, under
// the logged-in account's session ("sid" and the session header). It reports
// what it sees: an empty code (7474), no login (the not-logged-in error),
// and the server's answer: code 1 reaches the success callback, and so does 2 (the
// stock is in the watchlist already), -1 the not-logged-in error, any other reply
// or a failed transfer error 747475.
// The callbacks come on the main thread, and not at all once the model is gone.
class QNOptionalStocksActionModel : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void()>;
    using Failure = std::function<void(const Error &error)>;

    explicit QNOptionalStocksActionModel(QObject *parent = nullptr);
    ~QNOptionalStocksActionModel() override;

    void addOptionalStock(const QString &code, Success success = Success(), Failure failure = Failure());
};
