/*
 * Tests QNUploadAvatarModel's upload of an avatar picture to the image host of a scripted local
 * server. upload runs one upload from a short-lived model and waits until exactly one callback has
 * fired, recording the returned URL or the error in an Outcome. The tests cover the time-based
 * file name, the multipart body as the server receives it, the dropping of image text metadata,
 * and how each reply shape maps to success or failure.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "personal/model/QNUploadAvatarModel.h"
#include "support/AccountStandIn.h"
#include "support/PersonalStandIn.h"
#include "support/PersonalStandInEnvironment.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QtTest>

namespace {
// A reply that drops the connection without answering; replies uses it for its empty-body row.
ScriptedReply closedConnection()
{
    ScriptedReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

const QString kImage = QStringLiteral("image");

// Builds a gradient so the image is not uniform. For example, at width 120, x = 60 gives red 60 *
// 255 / 120 = 127 by integer division.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

struct Outcome {
    int successes = 0;
    int failures = 0;
    QString url;
    // Set only by the failure callback; a null error marks a refusal rather than a transport
    // failure.
    Error error;
    int total() const { return successes + failures; }
};
} // namespace

class tst_QNUploadAvatarModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fileName();
    void bodyOnTheWire();
    void pictureTextsStayOnTheDevice();
    void replies_data();
    void replies();

private:
    void upload(Outcome &out, const QImage &image);
    std::unique_ptr<PersonalStandInEnvironment> m_env;
};

void tst_QNUploadAvatarModel::init()
{
    m_env = std::make_unique<PersonalStandInEnvironment>();
    QVERIFY(m_env->isListening());
}

void tst_QNUploadAvatarModel::cleanup()
{
    m_env.reset();
}

// The model lives only in this function. QTRY_COMPARE spins the event loop until a callback fires,
// so the model still exists when its reply arrives.
void tst_QNUploadAvatarModel::upload(Outcome &out, const QImage &image)
{
    QNUploadAvatarModel model;
    model.uploadAvatarInfo(
        image,
        [&out](const QString &url) {
            ++out.successes;
            out.url = url;
        },
        [&out](const Error &error) {
            ++out.failures;
            out.error = error;
        });
    QTRY_COMPARE(out.total(), 1);
}

void tst_QNUploadAvatarModel::fileName()
{
    // Year, month, day, hour, minute and second, each zero-padded with no separators, then ".jpg".
    // For example, hour 9 becomes 09.
    QCOMPARE(QNUploadAvatarModel::fileName(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2))),
             QStringLiteral("20260307090502.jpg"));
}

// The stand-in takes the body apart as a server would: the form field, then the
// file part with its name, type and JPEG bytes; nothing else rides along.
void tst_QNUploadAvatarModel::bodyOnTheWire()
{
    const QString sid = m_env->signInDemo();
    // Widened by a second each way because the file name has only whole-second resolution.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Outcome out;
    upload(out, picture(120, 120));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(out.successes, 1);

    // value(0) yields a default request if none was recorded, so the checks below fail rather than
    // crash.
    const RecordedRequest request = m_env->server().requests(kImage, "/img/uploadapp").value(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/img/uploadapp"));
    QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
    // The multipart body is sent gzip-compressed.
    QCOMPARE(request.header("Content-Encoding"), QByteArray("gzip"));
    // The session travels only as a form field, not as a header named by the sid.
    QVERIFY(!request.hasHeader(sid.toLatin1()));

    const QList<PersonalStandIn::Part> parts = m_env->personal()->lastUploadParts();
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].name, QByteArray("sid"));
    // The sid part is a plain form value with no file name.
    QVERIFY(!parts[0].hasFileName);
    QCOMPARE(QString::fromUtf8(parts[0].data), sid);
    QCOMPARE(parts[1].name, QByteArray("userfile"));
    QCOMPARE(parts[1].contentType, QByteArray("image/jpg"));
    // Parsing the name back with the same pattern fails if the name has any other form.
    const QDateTime named = QDateTime::fromString(QString::fromLatin1(parts[1].fileName), QStringLiteral("yyyyMMddHHmmss'.jpg'"));
    QVERIFY2(named.isValid() && named >= before && named <= after, parts[1].fileName.constData());
    // FF D8 is the JPEG start-of-image marker, so the bytes are JPEG even though the part's type
    // reads image/jpg.
    QVERIFY(parts[1].data.startsWith("\xff\xd8"));
    const QImage sent = QImage::fromData(parts[1].data, "JPEG");
    QCOMPARE(sent.size(), QSize(120, 120));

    QVERIFY(out.url.startsWith(m_env->server().baseAddress(kImage) + QStringLiteral("/velko/user/upload/")));
    // The server stores the file under the returned URL plus "_1.jpg", and the stored bytes must
    // equal the uploaded ones.
    QCOMPARE(m_env->personal()->storedImage(out.url + QStringLiteral("_1.jpg")), parts[1].data);
}

// A picked file's texts (here as a PNG's text chunks, read back with the picture)
// do not reach the server: the upload carries the pixels alone.
void tst_QNUploadAvatarModel::pictureTextsStayOnTheDevice()
{
    m_env->signInDemo();
    QImage picked = picture(80, 60);
    picked.setText(QStringLiteral("Author"), QStringLiteral("张三的手机"));
    picked.setText(QStringLiteral("Comment"), QStringLiteral("上海市徐汇区 31.19N 121.44E"));
    QByteArray png;
    QBuffer file(&png);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(picked.save(&file, "PNG"));
    const QImage read = QImage::fromData(png, "PNG");
    // Confirms the text survived the PNG round trip, so the checks below test the upload and not
    // the save.
    QCOMPARE(read.text(QStringLiteral("Author")), QStringLiteral("张三的手机"));

    Outcome out;
    upload(out, read);
    QCOMPARE(out.successes, 1);
    // Part 1 is the file part; value(1) gives an empty part if it is missing.
    const QByteArray sent = m_env->personal()->lastUploadParts().value(1).data;
    QVERIFY(!sent.contains(QStringLiteral("张三").toUtf8()));
    QVERIFY(!sent.contains("31.19N"));
    QVERIFY(!sent.contains("Author"));
    const QImage arrived = QImage::fromData(sent, "JPEG");
    QCOMPARE(arrived.size(), QSize(80, 60));
    // The failure message lists any text keys that reached the server.
    QVERIFY2(arrived.textKeys().isEmpty(), qPrintable(arrived.textKeys().join(QLatin1Char(','))));
}

void tst_QNUploadAvatarModel::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("hasError");
    QTest::newRow("accepted") << QByteArray(R"({"code":1,"data":{"url":"http://img.example/u/a7"}})") << true << false;
    // Success needs code 1 and a non-empty url inside data. Each shorter reply here fails with a
    // null error.
    QTest::newRow("accepted without url") << QByteArray(R"({"code":1,"data":{}})") << false << false;
    QTest::newRow("accepted with empty url") << QByteArray(R"({"code":1,"data":{"url":""}})") << false << false;
    QTest::newRow("accepted without data") << QByteArray(R"({"code":1})") << false << false;
    QTest::newRow("refused") << QByteArray(R"({"code":0,"msg":"no"})") << false << false;
    // Empty bytes stand for a closed connection, the only row expected to carry an error.
    QTest::newRow("connection reset") << QByteArray() << false << true;
}

void tst_QNUploadAvatarModel::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(bool, hasError);
    m_env->signInDemo();
    m_env->server().setReply(kImage, "/img/uploadapp",
                             reply.isEmpty() ? closedConnection() : ScriptedReply::json(reply));
    Outcome out;
    upload(out, picture(40, 40));
    QCOMPARE(out.successes, accepted ? 1 : 0);
    QCOMPARE(out.failures, accepted ? 0 : 1);
    // An Error converts to bool as set or not set.
    QCOMPARE(bool(out.error), hasError);
    if (accepted)
        QCOMPARE(out.url, QStringLiteral("http://img.example/u/a7"));
}

VELKO_TEST_GUILESS_MAIN(tst_QNUploadAvatarModel)
#include "tst_qnuploadavatarmodel.moc"
