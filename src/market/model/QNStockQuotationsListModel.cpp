/*
 * Asks the quotation server's "q.php" for short or detailed quotes of a list of codes, and keeps
 * the last readable answer for lookups by code. Both loaders build the comma-joined "l" parameter
 * from exchange-prefixed codes and hand it to requestQuotation, which tickets the request through
 * m_load and starts it. A parsed reply replaces m_quotations and m_prefixedCodes together, index
 * for index. quotationForStock finds a code in the second list and returns the entry at the same
 * index of the first.
 */
#include "market/model/QNStockQuotationsListModel.h"

#include "core/foundation/QNValidator.h"
#include "core/net/QNSessionManager.h"
#include "market/model/StockCodeHelpers.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Each code is prefixed first, then put into `format`: with "s_%1" a code becomes "s_" followed by
// its prefixed form.
QString joinedCodes(const QStringList &codes, const QString &format)
{
    QStringList parts;
    parts.reserve(codes.size());
    for (const QString &code : codes)
        parts << format.arg(qn::stockCodeByPrefixedWithExchangeName(code));
    return parts.join(QLatin1Char(','));
}

// "s_sh000001" → "sh000001"; a key without prefix takes its exchange by the rule.
QString prefixedCodeOfKey(const QString &key)
{
    // Only a leading "s_" is dropped, so the short-form and detail keys of one stock map to the
    // same prefixed code.
    const QString code = key.startsWith(QLatin1String("s_")) ? key.mid(2) : key;
    return qn::stockCodeByPrefixedWithExchangeName(code);
}

// Keeps ASCII digits only, so the quotation's code is bare: key "s_sh000001" gives "000001".
QString digitsOf(const QString &key)
{
    QString digits;
    digits.reserve(key.size());
    for (QChar c : key) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

} // namespace

QNStockQuotationsListModel::QNStockQuotationsListModel(QObject *parent)
    : QObject(parent)
{
}

QNStockQuotationsListModel::~QNStockQuotationsListModel() = default;

DataTask *QNStockQuotationsListModel::loadSimpleQuotations(const QStringList &codes, Success success, Failure failure)
{
    const QVariantMap parameters{{QStringLiteral("l"), joinedCodes(codes, QStringLiteral("s_%1"))},
                                 {QStringLiteral("f"), QStringLiteral("json")}};
    return requestQuotation(parameters, std::move(success), std::move(failure));
}

DataTask *QNStockQuotationsListModel::loadDetailQuotations(const QStringList &codes, Success success, Failure failure)
{
    const QVariantMap parameters{{QStringLiteral("l"), joinedCodes(codes, QStringLiteral("%1"))},
                                 {QStringLiteral("f"), QStringLiteral("json")}};
    return requestQuotation(parameters, std::move(success), std::move(failure));
}

DataTask *QNStockQuotationsListModel::requestQuotation(const QVariantMap &parameters, Success success, Failure failure)
{
    // The ticket is taken before the task exists and attached to it before the task is started.
    const LatestRequest::Ticket ticket = m_load.begin();
    DataTask *task = QNSessionManager::sharedHQSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("q.php"), parameters,
        m_load.answer(ticket, [this, success, failure](const HTTPURLResponse &, const QJsonValue &object,
                                                       const Error &error) {
            // A transport error reaches the failure callback and leaves the stored quotations
            // untouched.
            if (error) {
                if (failure)
                    failure(*this, error);
                return;
            }
            if (!parseJSONResponse(object)) {
                // An error page or a truncated reply: keep the quotations we have
                // rather than blanking every row until the next refresh.
                if (failure) {
                    failure(*this, Error(QString::fromLatin1(kURLErrorDomain), URLErrorBadServerResponse,
                                         {{QString::fromLatin1(kLocalizedDescriptionKey),
                                           QStringLiteral("The quotation reply could not be read.")}}));
                }
                return;
            }
            // Success fires only after the new quotations are stored, so the callback can read
            // them through quotationForStock.
            if (success)
                success(*this);
        }));
    m_load.attach(ticket, task);
    task->resume();
    return task;
}

bool QNStockQuotationsListModel::parseJSONResponse(const QJsonValue &response)
{
    // A reply that is not an object is refused before anything is cleared.
    if (!response.isObject())
        return false;
    const QJsonObject object = response.toObject();
    QList<QNStockQuotationPtr> quotations;
    QStringList prefixedCodes;
    quotations.reserve(object.size());
    prefixedCodes.reserve(object.size());
    // Keys come in QJsonObject order, sorted by key, not in the order the codes were asked; both
    // lists grow in step.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // A value that is not an array carries no quote.
        if (!it.value().isArray())
            continue;
        const QJsonArray values = it.value().toArray();
        QStringList info;
        info.reserve(values.size());
        for (const QJsonValue &value : values)
            info << QNValidator::validString(value);
        quotations << std::make_shared<const QNStockQuotation>(
            QNStockQuotation::quotationWithCode(digitsOf(it.key()), info));
        prefixedCodes << prefixedCodeOfKey(it.key());
    }
    // Both lists are replaced at once: an object without arrays still counts as received and
    // empties every lookup.
    m_quotations = quotations;
    m_prefixedCodes = prefixedCodes;
    m_hasReceived = true;
    return true;
}

QNStockQuotationPtr QNStockQuotationsListModel::quotationForStock(const QString &code) const
{
    // Bare or prefixed input both match, since the lookup prefixes it as the reply's keys were
    // prefixed; the first match wins, and an unknown code gives null.
    const QString prefixed = qn::stockCodeByPrefixedWithExchangeName(code);
    const qsizetype index = m_prefixedCodes.indexOf(prefixed);
    return index < 0 ? nullptr : m_quotations.at(index);
}
