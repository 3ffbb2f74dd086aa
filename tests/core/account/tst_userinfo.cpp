/*
 * Checks how QNUserInfo reads a JSON dictionary. Text fields come out as non-null strings whatever
 * JSON type they hold, and sign is kept as the raw JSON value. The photo is rewritten to its
 * size-1 avatar URL, and description() renders all fields on one line. Data rows parse a JSON
 * literal through a helper that aborts the run on bad JSON, build a record from it, and compare
 * its accessors. A default-built record and the description of one fixed record are checked on
 * their own.
 */
#include "core/account/QNUserInfo.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

class tst_UserInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fieldsFromDictionary_data();
    void fieldsFromDictionary();
    void signKeptAsItCame_data();
    void signKeptAsItCame();
    void avatarUrl_data();
    void avatarUrl();
    void emptyRecord();
    void description();
};

namespace {
// Parses a test literal into an object. qFatal stops the whole run, so a typo in a row cannot pass
// as an empty dictionary.
QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json);
    return doc.object();
}
} // namespace

void tst_UserInfo::fieldsFromDictionary_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("nickName");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("level");

    QTest::newRow("texts") << QByteArray(R"({"username":"张三","score":"120","level":"3"})")
                           << QStringLiteral("张三") << QStringLiteral("120") << QStringLiteral("3");
    // Numbers become decimal text (120 gives "120", 2.5 gives "2.5"). Null, missing, array and
    // object values all give empty text.
    QTest::newRow("numbers give decimal text") << QByteArray(R"({"username":8,"score":120,"level":2.5})")
                                               << QStringLiteral("8") << QStringLiteral("120") << QStringLiteral("2.5");
    QTest::newRow("nulls give empty text") << QByteArray(R"({"username":null,"score":null,"level":null})")
                                           << QString() << QString() << QString();
    QTest::newRow("missing keys give empty text") << QByteArray("{}") << QString() << QString() << QString();
    QTest::newRow("arrays and objects give empty text")
        << QByteArray(R"({"username":[1],"score":{"a":1},"level":"L"})") << QString() << QString()
        << QStringLiteral("L");
}

void tst_UserInfo::fieldsFromDictionary()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, nickName);
    QFETCH(QString, score);
    QFETCH(QString, level);

    const QNUserInfo info(object(json.constData()));
    QCOMPARE(info.nickName(), nickName);
    QCOMPARE(info.score(), score);
    QCOMPARE(info.level(), level);
    // Texts are always present, never null.
    QVERIFY(!info.nickName().isNull());
    QVERIFY(!info.score().isNull());
    QVERIFY(!info.level().isNull());
    // No row here has a photo key, so avatarUrl must also give non-null text when the photo is
    // missing.
    QVERIFY(!info.avatarUrl().isNull());
}

void tst_UserInfo::signKeptAsItCame_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown");

    // sign is not converted: its JSON type is kept. The description shows true as 1, null as
    // <null> and a missing key as (null).
    QTest::newRow("one") << QByteArray(R"({"sign":1})") << int(QJsonValue::Double) << QStringLiteral("1");
    QTest::newRow("zero") << QByteArray(R"({"sign":0})") << int(QJsonValue::Double) << QStringLiteral("0");
    QTest::newRow("null") << QByteArray(R"({"sign":null})") << int(QJsonValue::Null) << QStringLiteral("<null>");
    QTest::newRow("text") << QByteArray(R"({"sign":"1"})") << int(QJsonValue::String) << QStringLiteral("1");
    QTest::newRow("bool") << QByteArray(R"({"sign":true})") << int(QJsonValue::Bool) << QStringLiteral("1");
    QTest::newRow("missing") << QByteArray("{}") << int(QJsonValue::Undefined) << QStringLiteral("(null)");
}

void tst_UserInfo::signKeptAsItCame()
{
    QFETCH(QByteArray, json);
    QFETCH(int, type);
    QFETCH(QString, shown);

    const QJsonObject dictionary = object(json.constData());
    const QNUserInfo info(dictionary);
    QCOMPARE(int(info.sign().type()), type);
    QCOMPARE(info.sign(), dictionary.value(QLatin1String("sign")));
    // Sign is the last field of the description, so its text sits right before the closing '>'.
    QVERIFY(info.description().endsWith(QStringLiteral("; sign = ") + shown + QLatin1Char('>')));
}

void tst_UserInfo::avatarUrl_data()
{
    QTest::addColumn<QJsonValue>("photo");
    QTest::addColumn<QString>("avatarUrl");

    // Wraps UTF-8 text as a JSON string value for the photo column.
    const auto s = [](const char *text) { return QJsonValue(QString::fromUtf8(text)); };
    // When the path's file name has an underscore, everything after its last underscore, and any
    // query or fragment, is replaced by "1.jpg". For example, 123_2.jpg?v=a_b/c gives 123_1.jpg.
    // Underscores in the folder or host do not count.
    QTest::newRow("size suffix replaced") << s("http://img.x/u/123_2.jpg") << QStringLiteral("http://img.x/u/123_1.jpg");
    QTest::newRow("already size 1") << s("http://img.x/u/123_1.jpg") << QStringLiteral("http://img.x/u/123_1.jpg");
    QTest::newRow("underscore in folder")
        << s("http://img.x/a_b/u/123_2.jpg") << QStringLiteral("http://img.x/a_b/u/123_1.jpg");
    QTest::newRow("underscore in host")
        << s("http://img_x.com/u/123_2.jpg") << QStringLiteral("http://img_x.com/u/123_1.jpg");
    // Only the size suffix after the file name's last "_" is replaced; the rest of the name stays.
    QTest::newRow("two underscores in name")
        << s("http://img.x/u/a_b_2.jpg") << QStringLiteral("http://img.x/u/a_b_1.jpg");
    // With no underscore in the file name, "_1.jpg" is appended to the whole text, extension
    // included.
    QTest::newRow("no underscore in name")
        << s("http://img.x/u/123.jpg") << QStringLiteral("http://img.x/u/123.jpg_1.jpg");
    QTest::newRow("underscore only in folder")
        << s("http://img.x/a_b/123.jpg") << QStringLiteral("http://img.x/a_b/123.jpg_1.jpg");
    // The path is empty here, so the underscore in the host is ignored and the suffix is appended.
    QTest::newRow("host only, underscore in host") << s("http://img_x") << QStringLiteral("http://img_x_1.jpg");
    QTest::newRow("query with slash and underscore")
        << s("http://img.x/u/123_2.jpg?v=a_b/c") << QStringLiteral("http://img.x/u/123_1.jpg");
    QTest::newRow("fragment") << s("http://img.x/u/123_2.jpg#a_b") << QStringLiteral("http://img.x/u/123_1.jpg");
    QTest::newRow("scheme-relative") << s("//img_x/u/9_2.png") << QStringLiteral("//img_x/u/9_1.jpg");
    QTest::newRow("bare name") << s("123_2.jpg") << QStringLiteral("123_1.jpg");
    QTest::newRow("name ends in underscore") << s("http://img.x/u/123_") << QStringLiteral("http://img.x/u/123_1.jpg");
    QTest::newRow("default avatar")
        << s("http://img.x/velko/user/2016/0722/default_1.jpg")
        << QStringLiteral("http://img.x/velko/user/2016/0722/default_1.jpg");
    // Empty, null and missing photos all read as empty text, so only the suffix remains.
    QTest::newRow("empty") << s("") << QStringLiteral("_1.jpg");
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QStringLiteral("_1.jpg");
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("_1.jpg");
    // A number photo becomes its decimal text 123, which has no underscore, so the suffix is
    // appended.
    QTest::newRow("number") << QJsonValue(123) << QStringLiteral("123_1.jpg");
}

void tst_UserInfo::avatarUrl()
{
    QFETCH(QJsonValue, photo);
    QFETCH(QString, avatarUrl);

    QJsonObject dictionary;
    // In the missing row the photo key is left out of the dictionary entirely.
    if (!photo.isUndefined())
        dictionary.insert(QStringLiteral("photo"), photo);
    QCOMPARE(QNUserInfo(dictionary).avatarUrl(), avatarUrl);
}

void tst_UserInfo::emptyRecord()
{
    // A default-built record has empty texts and an undefined sign. Unlike a record built from {},
    // its avatarUrl is empty rather than "_1.jpg".
    const QNUserInfo info;
    QCOMPARE(info.nickName(), QString());
    QCOMPARE(info.avatarUrl(), QString());
    QVERIFY(info.sign().isUndefined());
}

void tst_UserInfo::description()
{
    const QNUserInfo info(object(R"({"username":"张三","score":120,"level":"3","photo":"http://img.x/u/7_2.jpg","sign":1})"));
    // The description begins with the object's own address as %p prints it, so the expected text
    // is built from &info at run time. The photo shown is already rewritten to size 1.
    const QString address = QString::asprintf("%p", static_cast<const void *>(&info));
    QCOMPARE(info.description(),
             QStringLiteral("<QNUserInfo:") + address
                 + QStringLiteral(" username = 张三; score = 120; level = 3; photo = http://img.x/u/7_1.jpg; sign = 1>"));
    QVERIFY(address.startsWith(QLatin1String("0x")));
}

VELKO_TEST_GUILESS_MAIN(tst_UserInfo)
#include "tst_userinfo.moc"
