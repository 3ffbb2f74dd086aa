/*
 * Checks how QNJSONResponseSerializer turns an HTTP status, a Content-Type and a body into a
 * decoded value plus an Error, how it keeps its acceptable content types, how QNReplyEnvelope
 * reads code and msg from a decoded value, and what qn::invalidLoginStateErrorWithUserInfo builds.
 * Each data-driven slot pairs a *_data table of rows with a body that fetches every column and
 * compares one outcome per row. Decoded values are compared as the strings describeDecodedReply
 * renders. That lets JSON, text and nothing-decoded outcomes share one column.
 */
#include "core/net/QNJSONResponseSerializer.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/InvalidLoginState.h"
#include "support/DecodedReply.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
// Builds a response for a fixed loopback URL with the given status. An empty contentType adds no
// Content-Type header at all, and the "missing content type is refused" row relies on that.
HTTPURLResponse response(int status, const QByteArray &contentType)
{
    HTTPURLResponse r;
    r.url = QUrl(QStringLiteral("http://127.0.0.1/x"));
    r.statusCode = status;
    if (!contentType.isEmpty())
        r.headers.append({"Content-Type", contentType});
    return r;
}

} // namespace

class tst_QNJSONResponseSerializer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decoding_data();
    void decoding();
    void htmlIsAlwaysAcceptable();
    void nullValuesAreKept();
    void envelope_data();
    void envelope();
    void invalidLoginStateMergesCallerEntries();
};

void tst_QNJSONResponseSerializer::decoding_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("errorDomain");
    QTest::addColumn<int>("errorCode");

    const QString none;
    QTest::newRow("plain object") << 200 << QByteArray("application/json") << QByteArray(R"({"code":1})")
                                  << QStringLiteral(R"({"code":1})") << none << 0;
    // Junk around an object is recovered here. "abc" and "xyz" are three characters each, and the
    // next rows show that the cut is three characters from each end, whatever those characters
    // are.
    QTest::newRow("three junk characters around an object")
        << 200 << QByteArray("text/html") << QByteArray(R"(abc{"code":1,"msg":"ok"}xyz)")
        << QStringLiteral(R"({"code":1,"msg":"ok"})") << none << 0;
    // With only "xy" after the object, cutting three characters from the end also takes the
    // closing brace. What is left is no valid JSON, so an invalid-JSON error comes back with no
    // value.
    QTest::newRow("two junk characters lose the closing brace")
        << 200 << QByteArray("text/html") << QByteArray(R"(abc{"code":1}xy)") << QStringLiteral("<none>")
        << QString::fromLatin1(kJSONErrorDomain) << kJSONErrorCodeInvalidJSON;
    // An HTML body with no brace in it is handed back as text, with no error, even with a charset
    // parameter on the Content-Type.
    QTest::newRow("html page without a brace is text")
        << 200 << QByteArray("text/html; charset=utf-8") << QByteArray("<html>busy</html>")
        << QStringLiteral("text:<html>busy</html>") << none << 0;
    // The status is judged apart from the body. A 502 still yields the page as text, and the error
    // carries the bad-server-response code.
    QTest::newRow("502 page is text with the status error")
        << 502 << QByteArray("text/html") << QByteArray("<html>Bad Gateway</html>")
        << QStringLiteral("text:<html>Bad Gateway</html>") << QString::fromLatin1(kResponseSerializationErrorDomain)
        << int(URLErrorBadServerResponse);
    // A JSON body on a 500 is decoded and returned together with the status error, so the envelope
    // of a failed reply is still readable.
    QTest::newRow("500 with an envelope keeps both")
        << 500 << QByteArray("application/json") << QByteArray(R"({"code":0})") << QStringLiteral(R"({"code":0})")
        << QString::fromLatin1(kResponseSerializationErrorDomain) << int(URLErrorBadServerResponse);
    // text/plain is not acceptable, so even a valid JSON body is not decoded and the error is
    // cannot-decode.
    QTest::newRow("text/plain is refused") << 200 << QByteArray("text/plain") << QByteArray(R"({"code":1})")
                                           << QStringLiteral("<none>")
                                           << QString::fromLatin1(kResponseSerializationErrorDomain)
                                           << int(URLErrorCannotDecodeContentData);
    QTest::newRow("missing content type is refused")
        << 200 << QByteArray() << QByteArray(R"({"code":1})") << QStringLiteral("<none>")
        << QString::fromLatin1(kResponseSerializationErrorDomain) << int(URLErrorCannotDecodeContentData);
    // An empty body and a body of a single blank both give no value and no error, unlike a
    // truncated body.
    QTest::newRow("empty body") << 200 << QByteArray("application/json") << QByteArray() << QStringLiteral("<none>")
                                << none << 0;
    QTest::newRow("single space") << 200 << QByteArray("application/json") << QByteArray(" ")
                                  << QStringLiteral("<none>") << none << 0;
    // Arrays are decoded as well as objects, here under text/javascript.
    QTest::newRow("array") << 200 << QByteArray("text/javascript") << QByteArray("[1,2]") << QStringLiteral("[1,2]")
                           << none << 0;
    // "abc{}" is five characters, so cutting three from each end leaves no braces at all. The
    // result is an invalid-JSON error, not an empty object.
    QTest::newRow("brace among the last three characters") << 200 << QByteArray("text/html") << QByteArray("abc{}")
                                                           << QStringLiteral("<none>")
                                                           << QString::fromLatin1(kJSONErrorDomain)
                                                           << kJSONErrorCodeInvalidJSON;
    // Leading bytes that are not valid UTF-8 give an invalid-JSON error, rather than a text value
    // or a recovered object.
    QTest::newRow("not UTF-8 is undecodable") << 200 << QByteArray("text/html") << QByteArray("\xff\xfe{\"a\":1}xyz")
                                              << QStringLiteral("<none>") << QString::fromLatin1(kJSONErrorDomain)
                                              << kJSONErrorCodeInvalidJSON;
    // A body cut off inside an object fails as invalid JSON, even under application/json.
    QTest::newRow("truncated object") << 200 << QByteArray("application/json") << QByteArray(R"({"code":1,"da)")
                                      << QStringLiteral("<none>") << QString::fromLatin1(kJSONErrorDomain)
                                      << kJSONErrorCodeInvalidJSON;
    // The non-ASCII message is UTF-8 and must survive recovery intact. "ok:" and the three
    // trailing newlines are the three characters cut from each end.
    QTest::newRow("chinese text survives recovery")
        << 200 << QByteArray("text/html") << QByteArray("ok:{\"msg\":\"\xe6\x88\x90\xe5\x8a\x9f\"}\n\n\n")
        << QStringLiteral(R"({"msg":"成功"})") << none << 0;
}

// Starts from a default Error, so anything the serializer leaves unset compares as an empty domain
// and code 0.
void tst_QNJSONResponseSerializer::decoding()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, object);
    QFETCH(QString, errorDomain);
    QFETCH(int, errorCode);

    QNJSONResponseSerializer serializer;
    Error error;
    const QJsonValue result = serializer.responseObjectForResponse(response(status, contentType), body, &error);
    QCOMPARE(describeDecodedReply(result), object);
    QCOMPARE(error.domain, errorDomain);
    QCOMPARE(error.code, errorCode);
}

// Setting the acceptable types to application/json alone still leaves text/html in the set. The
// setter adds it back to whatever set it is given.
void tst_QNJSONResponseSerializer::htmlIsAlwaysAcceptable()
{
    QNJSONResponseSerializer serializer;
    QVERIFY(serializer.acceptableContentTypes().contains(QStringLiteral("text/html")));
    QVERIFY(serializer.acceptableContentTypes().contains(QStringLiteral("application/json")));
    serializer.setAcceptableContentTypes({QStringLiteral("application/json")});
    QCOMPARE(serializer.acceptableContentTypes(),
             (QSet<QString>{QStringLiteral("application/json"), QStringLiteral("text/html")}));
}

// A key whose value is JSON null must stay in the decoded object and read as null, not be dropped.
// The error must stay null too.
void tst_QNJSONResponseSerializer::nullValuesAreKept()
{
    QNJSONResponseSerializer serializer;
    Error error;
    const QJsonValue v = serializer.responseObjectForResponse(response(200, "application/json"),
                                                              R"({"code":1,"data":null})", &error);
    QVERIFY(error.isNull());
    QVERIFY(v.toObject().contains(QStringLiteral("data")));
    QVERIFY(v.toObject().value(QStringLiteral("data")).isNull());
}

// Each row is a JSON text and the envelope read from it: whether it counts as an envelope, the int
// code, isSuccess and msg. In these rows isSuccess is true exactly where the code is 1. A value
// that is not an object is no envelope, and reads as code 0, not successful, with an empty msg.
void tst_QNJSONResponseSerializer::envelope_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isEnvelope");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("msg");

    QTest::newRow("success") << QByteArray(R"({"code":1,"data":{},"msg":"ok"})") << true << 1 << true << "ok";
    // A code given as a numeric string is read as its number, and a missing msg reads as empty.
    // The next row does the same with a negative code.
    QTest::newRow("numeric string code") << QByteArray(R"({"code":"1"})") << true << 1 << true << "";
    QTest::newRow("negative string code") << QByteArray(R"({"code":"-6","msg":"taken"})") << true << -6 << false
                                          << "taken";
    // An object without a code still counts as an envelope, with code 0 and no success.
    QTest::newRow("missing code") << QByteArray(R"({"data":1})") << true << 0 << false << "";
    // A null msg reads as an empty string, the same as a missing one.
    QTest::newRow("null msg") << QByteArray(R"({"code":0,"msg":null})") << true << 0 << false << "";
    // Codes no int holds read as missing: never a wrapped value that might be 1.
    QTest::newRow("code 3000000000") << QByteArray(R"({"code":3000000000})") << true << 0 << false << "";
    // 4294967297 is 2^32 + 1, whose low 32 bits are 1. A wrapping conversion would make it a
    // successful code, so the expected 0 shows that the value is treated as missing.
    QTest::newRow("code 2^32 + 1") << QByteArray(R"({"code":4294967297})") << true << 0 << false << "";
    QTest::newRow("code 2^32 + 1 as text") << QByteArray(R"({"code":"4294967297"})") << true << 0 << false << "";
    QTest::newRow("code -3000000000") << QByteArray(R"({"code":-3000000000})") << true << 0 << false << "";
    QTest::newRow("code 1e300") << QByteArray(R"({"code":1e300})") << true << 0 << false << "";
    QTest::newRow("code of 30 digits as text") << QByteArray(R"({"code":"100000000000000000000000000001"})") << true
                                                << 0 << false << "";
    // A fractional code is cut toward zero, so 1.9 reads as 1 and counts as success, rather than
    // being rounded or refused.
    QTest::newRow("code 1.9 truncates") << QByteArray(R"({"code":1.9})") << true << 1 << true << "";
    // A boolean true reads as code 1, and therefore as success.
    QTest::newRow("code true") << QByteArray(R"({"code":true})") << true << 1 << true << "";
    // A top-level string or array is no envelope, even when it holds "code" or an object with a
    // code.
    QTest::newRow("text is no envelope") << QByteArray(R"("code")") << false << 0 << false << "";
    QTest::newRow("array is no envelope") << QByteArray(R"([{"code":1}])") << false << 0 << false << "";
}

// Wraps the row's text in brackets before parsing, then reads element 0, because a QJsonDocument
// holds only an array or an object at its top. That is how the bare-string row reaches fromObject
// as a string value.
void tst_QNJSONResponseSerializer::envelope()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, isEnvelope);
    QFETCH(int, code);
    QFETCH(bool, success);
    QFETCH(QString, msg);

    QJsonParseError err;
    QJsonValue object;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]", &err);
    object = doc.array().at(0);
    const QNReplyEnvelope e = QNReplyEnvelope::fromObject(object);
    QCOMPARE(e.isEnvelope, isEnvelope);
    QCOMPARE(e.code, code);
    QCOMPARE(e.isSuccess(), success);
    QCOMPARE(e.msg, msg);
}

// Called with no argument, it carries the fixed domain and code and the two default userInfo
// entries. Caller entries are merged over the defaults: the caller's "message" replaces the
// default, "name" stays, and new keys such as "extra" are added.
void tst_QNJSONResponseSerializer::invalidLoginStateMergesCallerEntries()
{
    const Error plain = qn::invalidLoginStateErrorWithUserInfo();
    QCOMPARE(plain.domain, QStringLiteral("com.marlo.finance.tamrin"));
    QCOMPARE(plain.code, 747474);
    QCOMPARE(plain.userInfo.value(QStringLiteral("name")).toString(), QStringLiteral("non-login status"));
    QCOMPARE(plain.userInfo.value(QStringLiteral("message")).toString(),
             QStringLiteral("Please make sure you have logined."));

    const Error merged = qn::invalidLoginStateErrorWithUserInfo(
        {{QStringLiteral("message"), QStringLiteral("mine")}, {QStringLiteral("extra"), 3}});
    QCOMPARE(merged.userInfo.value(QStringLiteral("message")).toString(), QStringLiteral("mine"));
    QCOMPARE(merged.userInfo.value(QStringLiteral("name")).toString(), QStringLiteral("non-login status"));
    QCOMPARE(merged.userInfo.value(QStringLiteral("extra")).toInt(), 3);
}

VELKO_TEST_GUILESS_MAIN(tst_QNJSONResponseSerializer)
#include "tst_qnjsonresponseserializer.moc"
