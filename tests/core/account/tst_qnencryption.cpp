/*
 * A Qt Test suite for QNEncryption that checks its uppercase MD5 digests, RSA encryption of data
 * and strings in 117-byte pieces, importing public keys from several text forms into the Keychain,
 * rejecting keys it cannot use, and stripping the X.509 header from DER. One StandInServer and
 * AccountStandIn are built once in initTestCase and serve every test and data table, decrypting
 * whatever QNEncryption encrypts with their key. init and cleanup give each test a fresh TestHome.
 * QtTest runs initTestCase before any data function, which is what lets the tables read m_account.
 */
#include "core/account/QNEncryption.h"
#include "platform/foundation/Keychain.h"
#include "support/AccountStandIn.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {
const QString kTestSalt = QStringLiteral("TestSalt0123ab");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// "30 0D 06 09 <rsaEncryption> 05 00": the algorithm identifier the server's key must carry.
const QByteArray kAlgorithm = hex("300D06092A864886F70D0101010500");

// Wraps DER as PEM with Base64 lines of at most 64 characters. The line break can be chosen so
// that CRLF input can be tested, and empty DER gives the armour lines alone.
QString pemOf(const QByteArray &der, const QByteArray &lineBreak = "\n")
{
    const QByteArray body = der.toBase64();
    QByteArray pem = "-----BEGIN PUBLIC KEY-----" + lineBreak;
    for (qsizetype i = 0; i < body.size(); i += 64)
        pem += body.mid(i, 64) + lineBreak;
    pem += "-----END PUBLIC KEY-----" + lineBreak;
    return QString::fromLatin1(pem);
}

// Makes a fresh P-256 key on each call and returns its SubjectPublicKeyInfo DER. If generation
// fails, the result is an empty array, and qMax keeps a negative length from i2d_PUBKEY out of the
// QByteArray constructor.
QByteArray ecPublicKeyDer()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    unsigned char *buffer = nullptr;
    const int length = key ? i2d_PUBKEY(key, &buffer) : 0;
    QByteArray der(reinterpret_cast<const char *>(buffer), qMax(0, length));
    OPENSSL_free(buffer);
    EVP_PKEY_free(key);
    return der;
}

// Reads the Keychain item under the RSA key tag. Tests compare it with the PKCS#1 form, so an
// import must store the key with its X.509 header already stripped.
QByteArray storedKey()
{
    return Keychain::dataForKey(QString::fromLatin1(kQNRSAPublicKeyTag));
}
} // namespace

class tst_QNEncryption : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void encodeMD5For32_data();
    void encodeMD5For32();
    void blockBoundary_data();
    void blockBoundary();
    void encryptStringRoundTrip_data();
    void encryptStringRoundTrip();
    void keyFormsImportAlike_data();
    void keyFormsImportAlike();
    void importReplacesEarlierKey();
    void importServesTheRunWhileTheKeychainKeepsChangesInMemory();
    void unusableKeys_data();
    void unusableKeys();
    void stripPublicKeyHeader_data();
    void stripPublicKeyHeader();
    void failingBlockIsReported();

private:
    // Replaced in init and reset in cleanup, so no test sees another test's home.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<StandInServer> m_server;
    // Set once in initTestCase; its 1024-bit key pair is used by every encryption test and data
    // table.
    AccountStandIn *m_account = nullptr;
};

void tst_QNEncryption::initTestCase()
{
    // One key pair for the whole run: the data tables are built from it.
    m_server = std::make_unique<StandInServer>(QStringList{QStringLiteral("account"), QStringLiteral("main")});
    m_account = new AccountStandIn(m_server.get(), kTestSalt);
    QVERIFY(!m_account->publicKeyPKCS1().isEmpty());
    QVERIFY(m_account->publicKeyPem().startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----\n")));
}

void tst_QNEncryption::init()
{
    m_home = std::make_unique<TestHome>();
}

void tst_QNEncryption::cleanup()
{
    m_home.reset();
}

void tst_QNEncryption::encodeMD5For32_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QString() << QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
    QTest::newRow("ascii") << QStringLiteral("abc") << QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
    QTest::newRow("chinese as UTF-8") << QStringLiteral("中文") << QStringLiteral("A7BAC2239FCDCB3A067903D8077C4A07");
    QTest::newRow("sign text") << QStringLiteral("1469513109123.456000123456Vk7q2Lm9Xa4Rt1")
                               << QStringLiteral("C49231C3FD22D93742EC8DEDC56573C2");
}

void tst_QNEncryption::encodeMD5For32()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    // Digests are compared as uppercase hex; the "chinese" row hashes the string's UTF-8 bytes,
    // and the null QString hashes zero bytes.
    QCOMPARE(QNEncryption::encodeMD5For32(text), digest);
}

void tst_QNEncryption::blockBoundary_data()
{
    // A 1024-bit key: 128-byte blocks, 117 bytes of input each.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("blocks");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte") << 1 << 1;
    QTest::newRow("one full piece") << 117 << 1;
    QTest::newRow("one byte over") << 118 << 2;
    QTest::newRow("two full pieces") << 234 << 2;
    QTest::newRow("two pieces and a byte") << 235 << 3;
}

void tst_QNEncryption::blockBoundary()
{
    QFETCH(int, length);
    QFETCH(int, blocks);
    QByteArray input;
    for (int i = 0; i < length; ++i)
        input.append(char('a' + i % 26));

    // encryptData returns the raw blocks joined together, so the size is the block count times
    // 128. The empty row gives an empty value rather than nullopt.
    const std::optional<QByteArray> encrypted = QNEncryption::encryptData(input, m_account->publicKeyPem());
    QVERIFY(encrypted.has_value());
    QCOMPARE(encrypted->size(), qsizetype(blocks) * 128);
    if (blocks > 0)
        QCOMPARE(m_account->decrypt(QString::fromLatin1(encrypted->toBase64())), std::optional<QByteArray>(input));

    const QString text = QNEncryption::encryptString(QString::fromLatin1(input), m_account->publicKeyPem());
    QVERIFY(!text.isNull());
    // One padded Base64 line over the concatenated blocks.
    QCOMPARE(text.size(), (qsizetype(blocks) * 128 + 2) / 3 * 4);
    if (blocks > 0)
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$")).match(text).hasMatch());
}

void tst_QNEncryption::encryptStringRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("password") << QStringLiteral("p@ss w0rd/+=");
    // U+4E2D takes 3 bytes in UTF-8, so 39 of them are exactly 117 bytes and 40 of them are 120
    // bytes, one piece too many.
    QTest::newRow("39 chinese characters fill one block") << QString(39, QChar(0x4E2D));
    QTest::newRow("40 chinese characters spill into two") << QString(40, QChar(0x4E2D));
    // This is 1 + 60 * 3 = 181 bytes, and the cut at byte 117 falls inside the 39th character.
    // Decoding after all blocks are joined, not per block, is what makes the round trip succeed.
    QTest::newRow("split inside a character") << (QStringLiteral("a") + QString(60, QChar(0x6587)));
}

void tst_QNEncryption::encryptStringRoundTrip()
{
    QFETCH(QString, text);
    const QString encrypted = QNEncryption::encryptString(text, m_account->publicKeyPem());
    QVERIFY(!encrypted.isEmpty());
    // Encrypted strings must stay on one Base64 line with no breaks, even when they span several
    // blocks.
    QVERIFY(!encrypted.contains(QLatin1Char('\n')));
    const std::optional<QByteArray> plain = m_account->decrypt(encrypted);
    QVERIFY(plain.has_value());
    QCOMPARE(QString::fromUtf8(*plain), text);
    // PKCS#1 v1.5 padding is random: the same text never encrypts the same twice.
    QVERIFY(QNEncryption::encryptString(text, m_account->publicKeyPem()) != encrypted);
}

void tst_QNEncryption::keyFormsImportAlike_data()
{
    QTest::addColumn<QString>("key");
    const QByteArray der = m_account->publicKeyDer();
    QTest::newRow("PEM as served") << m_account->publicKeyPem();
    QTest::newRow("bare Base64") << m_account->publicKeyBase64();
    QTest::newRow("PEM with CRLF") << pemOf(der, "\r\n");
    QTest::newRow("bare Base64 with blanks, tabs and breaks")
        << QString::fromLatin1(der.toBase64()).replace(QStringLiteral("A"), QStringLiteral("A \t\r\n"));
    // The PEM armour is expected to be found even with text before and after it.
    QTest::newRow("PEM inside other text") << (QStringLiteral("key: ") + pemOf(der) + QStringLiteral("(end)"));
    // The test expects the importer to ignore characters outside the set it reads, so this row
    // still yields the same key.
    QTest::newRow("bare Base64 with stray characters") << QString::fromLatin1(der.toBase64()).replace(
        QStringLiteral("B"), QStringLiteral("B*-_"));
}

void tst_QNEncryption::keyFormsImportAlike()
{
    QFETCH(QString, key);
    QNEncryption::KeyRef ref = QNEncryption::addPublicKey(key);
    QVERIFY(!ref.isNull());
    QCOMPARE(ref.blockSize(), 128);
    // Every form must end up as the same stored PKCS#1 bytes, not as the text it was given in.
    QCOMPARE(storedKey(), m_account->publicKeyPKCS1());
    // encryptString takes the key text itself, so each form must also work directly as an
    // encryption key.
    const QString encrypted = QNEncryption::encryptString(QStringLiteral("13800138000"), key);
    QCOMPARE(m_account->decrypt(encrypted), std::optional<QByteArray>("13800138000"));
}

void tst_QNEncryption::importReplacesEarlierKey()
{
    auto *other = new AccountStandIn(m_server.get(), kTestSalt);
    QVERIFY(other->publicKeyPKCS1() != m_account->publicKeyPKCS1());

    QVERIFY(!QNEncryption::addPublicKey(m_account->publicKeyPem()).isNull());
    QCOMPARE(storedKey(), m_account->publicKeyPKCS1());
    // Encrypting with a different key text imports that key too, and it replaces the stored item.
    const QString encrypted = QNEncryption::encryptString(QStringLiteral("secret"), other->publicKeyPem());
    QCOMPARE(storedKey(), other->publicKeyPKCS1());
    QCOMPARE(other->decrypt(encrypted), std::optional<QByteArray>("secret"));
    QCOMPARE(m_account->decrypt(encrypted), std::nullopt);
    // The key item is the only key kept: the file holds one item under the tag.
    QFile file(Keychain::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The tag must appear exactly once, so a replacement overwrites the item rather than adding a
    // second one.
    QCOMPARE(file.readAll().count(kQNRSAPublicKeyTag), 1);
}

// A start whose keychain cannot keep a change (its store holds the secrets but did
// not give them): the key is held for the run, and signing in still works.
void tst_QNEncryption::importServesTheRunWhileTheKeychainKeepsChangesInMemory()
{
    Keychain::useFileForReadingOnly();
    // The guard puts Keychain back into file-only mode even when a QCOMPARE below returns early,
    // so later tests are not run in read-only mode.
    const auto fileOnly = qScopeGuard([] { Keychain::useFileOnly(); });
    const QString encrypted = QNEncryption::encryptString(QStringLiteral("13800138000"), m_account->publicKeyPem());
    QCOMPARE(m_account->decrypt(encrypted), std::optional<QByteArray>("13800138000"));
    // The key is read back from memory while no Keychain file is ever written.
    QCOMPARE(storedKey(), m_account->publicKeyPKCS1());
    QVERIFY(!QFile::exists(Keychain::fileName()));
}

void tst_QNEncryption::unusableKeys_data()
{
    QTest::addColumn<QString>("key");
    const QByteArray spki = m_account->publicKeyDer();
    QTest::newRow("elliptic-curve key") << pemOf(ecPublicKeyDer());
    // The RSA key without its SubjectPublicKeyInfo wrapper must be refused, so the header is
    // required.
    QTest::newRow("bare PKCS#1 without the X.509 header") << pemOf(m_account->publicKeyPKCS1());
    QTest::newRow("empty text") << QString();
    QTest::newRow("junk text") << QStringLiteral("not a key at all");
    QTest::newRow("armour only") << QStringLiteral("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n");
    // The first 40 bytes keep the header but lose most of the key.
    QTest::newRow("header but the key cut short") << pemOf(spki.left(40));
    QTest::newRow("key with trailing bytes") << pemOf(spki + QByteArray("\x00\x01", 2));
}

void tst_QNEncryption::unusableKeys()
{
    QFETCH(QString, key);
    // Each of the three entry points must reject the same input: a null KeyRef, a null QString and
    // nullopt.
    QVERIFY(QNEncryption::addPublicKey(key).isNull());
    QVERIFY(QNEncryption::encryptString(QStringLiteral("13800138000"), key).isNull());
    QVERIFY(!QNEncryption::encryptData(QByteArray("13800138000"), key).has_value());
}

void tst_QNEncryption::stripPublicKeyHeader_data()
{
    QTest::addColumn<QByteArray>("der");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("key");
    const QByteArray payload = "KEY";
    // The length byte counts the payload plus the leading zero byte of unused bits.
    const QByteArray bitString = hex("03") + char(payload.size() + 1) + '\0' + payload;

    // Rows expecting success must return exactly the payload bytes that follow the unused-bits
    // byte.
    QTest::newRow("short lengths") << hex("3016") + kAlgorithm + bitString << true << payload;
    QTest::newRow("long length of one byte")
        << hex("308116") + kAlgorithm + hex("038104") + '\0' + payload << true << payload;
    QTest::newRow("long length of two bytes")
        << hex("30820016") + kAlgorithm + hex("03820004") + '\0' + payload << true << payload;
    // The parser is expected to accept 0x80 here rather than treat it as an indefinite length.
    QTest::newRow("0x80 read as a short length") << hex("3080") + kAlgorithm + bitString << true << payload;
    QTest::newRow("1024-bit key") << m_account->publicKeyDer() << true << m_account->publicKeyPKCS1();

    // Each row from here on must return nullopt, whether the input is truncated, has the wrong tag
    // or algorithm, has nonzero unused bits, or declares a length past the end.
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("a lone sequence tag") << hex("30") << false << QByteArray();
    QTest::newRow("not a sequence") << hex("3116") + kAlgorithm + bitString << false << QByteArray();
    QTest::newRow("RSASSA-PSS identifier")
        << hex("3016300D06092A864886F70D01010A0500") + bitString << false << QByteArray();
    QTest::newRow("no NULL parameters") << hex("3014300B06092A864886F70D010101") + bitString << false << QByteArray();
    QTest::newRow("octet string in place of the bit string")
        << hex("3016") + kAlgorithm + hex("04") + char(payload.size() + 1) + '\0' + payload << false << QByteArray();
    QTest::newRow("unused bits") << hex("3016") + kAlgorithm + hex("0304") + '\x01' + payload << false << QByteArray();
    QTest::newRow("cut inside the identifier") << hex("3016") + kAlgorithm.left(9) << false << QByteArray();
    QTest::newRow("cut before the unused-bits byte") << hex("3016") + kAlgorithm + hex("0304") << false << QByteArray();
    QTest::newRow("long length past the end") << hex("30FF") + kAlgorithm + bitString << false << QByteArray();
    QTest::newRow("bit-string length past the end")
        << hex("3016") + kAlgorithm + hex("03FF") << false << QByteArray();
}

void tst_QNEncryption::stripPublicKeyHeader()
{
    QFETCH(QByteArray, der);
    QFETCH(bool, present);
    QFETCH(QByteArray, key);
    const std::optional<QByteArray> stripped = QNEncryption::stripPublicKeyHeader(der);
    QCOMPARE(stripped.has_value(), present);
    if (present)
        QCOMPARE(*stripped, key);
}

void tst_QNEncryption::failingBlockIsReported()
{
    // A default KeyRef is null, and encryptData must give nullopt rather than attempt a block.
    QVERIFY(!QNEncryption::encryptData(QByteArray("x"), QNEncryption::KeyRef()).has_value());

    // A key that cannot encrypt (an elliptic-curve key) makes the first block fail.
    QByteArray der = ecPublicKeyDer();
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    // d2i_PUBKEY moves cursor forward as it parses. The resulting key is wrapped directly in
    // KeyRef, so it reaches encryptData without going through addPublicKey's RSA checks.
    QNEncryption::KeyRef ecKey(d2i_PUBKEY(nullptr, &cursor, long(der.size())));
    QVERIFY(!ecKey.isNull());
    // QtTest fails the test if no warning matches, so this also asserts that the failing block is
    // logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SecKeyEncrypt fail\\. Error Code: -?\\d+$")));
    QVERIFY(!QNEncryption::encryptData(QByteArray("13800138000"), std::move(ecKey)).has_value());
}

VELKO_TEST_GUILESS_MAIN(tst_QNEncryption)
#include "tst_qnencryption.moc"
