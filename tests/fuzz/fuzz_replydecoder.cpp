// Every reply's road: the tolerant decoder as the shared clients run it (status 200,
// "text/html", which they always accept), for a request that reads an object and one
// that takes any reply, the envelope, and the validators' readings of the payload's
// fields.
#include "FuzzTarget.h"

#include "core/foundation/QNValidator.h"
#include "core/net/QNJSONResponseSerializer.h"
#include "core/net/QNReplyEnvelope.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>

namespace {
void readFields(const QJsonValue &value)
{
    QNValidator::validString(value);
    QNValidator::validBool(value);
    QNValidator::validNumber(value);
    QNValidator::validInteger(value);
    QNValidator::validTimestamp(value);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HTTPURLResponse response;
    response.url = QUrl(QStringLiteral("http://127.0.0.1/live/getnew2/"));
    response.statusCode = 200;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    const QByteArray body = fuzzInput(data, size);
    QNJSONResponseSerializer anyReply;
    Error anyReplyError;
    const QJsonValue any = anyReply.responseObjectForResponse(response, body, &anyReplyError);
    QNJSONResponseSerializer serializer;
    serializer.setRequiresObject(true);
    Error error;
    const QJsonValue object = serializer.responseObjectForResponse(response, body, &error);
    // Both decode alike; only a reply that is no object is an error where one is asked for.
    if (any != object || (anyReplyError.isNull() && error.isNull() != object.isObject()))
        std::abort();

    const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
    (void)envelope.isSuccess();
    const QJsonObject fields = QNValidator::validDictionary(envelope.data);
    for (auto it = fields.begin(); it != fields.end(); ++it)
        readFields(it.value());
    for (const QJsonValue &element : QNValidator::validArray(envelope.data))
        readFields(element);
    return 0;
}
