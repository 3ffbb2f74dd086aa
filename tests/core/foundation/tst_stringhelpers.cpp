/*
 * Checks the qn string helpers. These split a query into a map, percent-encode and decode text as
 * UTF-8, and pull a value between '=' and ';'. They also match mobile numbers, e-mail addresses
 * and letter-or-digit strings, count a GBK-style length, build a timestamp string and format a
 * seconds string as local time. Most tests pair a *_data slot with a slot that fetches its rows.
 * initTestCase fixes the zone before any test runs, so every expected clock time assumes UTC+8.
 */
#include "core/foundation/StringHelpers.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QtTest>
#include <ctime>

using StringMap = QMap<QString, QString>;

class tst_StringHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void queryDictionary_data();
    void queryDictionary();
    void stringByURLEncoding_data();
    void stringByURLEncoding();
    void URLDecodedString_data();
    void URLDecodedString();
    void encodingRoundTrips();
    void searchCharStart_data();
    void searchCharStart();
    void mobileNumber_data();
    void mobileNumber();
    void emailString_data();
    void emailString();
    void letterOrNumberString_data();
    void letterOrNumberString();
    void lengthOfString_data();
    void lengthOfString();
    void currentTimeStamp();
    void dateAndTimeWithTimeString_data();
    void dateAndTimeWithTimeString();
};

void tst_StringHelpers::initTestCase() {
    // China Standard Time without the zone database: UTC+8, no daylight saving.
    qputenv("TZ", "CST-8");
    // tzset makes the C time functions pick up the TZ just set.
    tzset();
}

void tst_StringHelpers::queryDictionary_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<StringMap>("expected");

    // The query is split on '&' and each piece on '='. Only a piece with exactly one '=' is kept.
    // "title" keeps its value still percent-encoded, and "z=" keeps an empty value. "x", the empty
    // piece and "y=1=2" are dropped.
    QTest::newRow("pieces kept encoded, odd ones dropped")
        << QUrl(QStringLiteral("http://example.com/p?title=%E4%B8%AD&x&&y=1=2&z="))
        << StringMap{{QStringLiteral("title"), QStringLiteral("%E4%B8%AD")},
                     {QStringLiteral("z"), QString()}};
    QTest::newRow("no query") << QUrl(QStringLiteral("http://example.com/p")) << StringMap{};
    QTest::newRow("empty query") << QUrl(QStringLiteral("http://example.com/p?")) << StringMap{};
    // A repeated key is overwritten by its later value.
    QTest::newRow("later key wins") << QUrl(QStringLiteral("http://example.com/?a=1&b=2&a=3"))
                                    << StringMap{{QStringLiteral("a"), QStringLiteral("3")},
                                                 {QStringLiteral("b"), QStringLiteral("2")}};
    // The part after '#' is not treated as query.
    QTest::newRow("fragment is not query") << QUrl(QStringLiteral("http://example.com/?a=1#b=2"))
                                           << StringMap{{QStringLiteral("a"), QStringLiteral("1")}};
    // For ordinary URLs '+' is not turned into a blank.
    QTest::newRow("plus stays") << QUrl(QStringLiteral("http://example.com/?q=a+b"))
                                << StringMap{{QStringLiteral("q"), QStringLiteral("a+b")}};
    QTest::newRow("leading and trailing ampersands") << QUrl(QStringLiteral("http://example.com/?&&a=1&&"))
                                                     << StringMap{{QStringLiteral("a"), QStringLiteral("1")}};
    QTest::newRow("web page share")
        << QUrl(QStringLiteral("webviewapp://share?title=T&desc=D&shareUrl=http%3A%2F%2Fx.com%2Fa%3Fb%3D1"))
        << StringMap{{QStringLiteral("title"), QStringLiteral("T")},
                     {QStringLiteral("desc"), QStringLiteral("D")},
                     {QStringLiteral("shareUrl"), QStringLiteral("http%3A%2F%2Fx.com%2Fa%3Fb%3D1")}};
    // The unencoded shareUrl splits into three parts on '=', so the whole pair is dropped and only
    // "title" remains.
    QTest::newRow("unencoded equals sign loses the pair")
        << QUrl(QStringLiteral("webviewapp://share?title=T&shareUrl=http://x.com/?a=b"))
        << StringMap{{QStringLiteral("title"), QStringLiteral("T")}};
    // For mailto the address becomes "recipient" and pair values are percent-decoded. In "body",
    // '+' stays and %20 becomes a blank. "cc" has no '=' and is dropped.
    QTest::newRow("mailto decodes pairs")
        << QUrl(QStringLiteral("mailto:someone@example.com?subject=%E4%BD%A0%E5%A5%BD&body=a+b%20c&cc"))
        << StringMap{{QStringLiteral("recipient"), QStringLiteral("someone@example.com")},
                     {QStringLiteral("subject"), QStringLiteral("你好")},
                     {QStringLiteral("body"), QStringLiteral("a+b c")}};
    QTest::newRow("mailto without query")
        << QUrl(QStringLiteral("mailto:a@b.cn"))
        << StringMap{{QStringLiteral("recipient"), QStringLiteral("a@b.cn")}};
    // "%E4%BD" is incomplete UTF-8, so "subject" is dropped while "x" is kept.
    QTest::newRow("mailto pair that does not decode")
        << QUrl(QStringLiteral("mailto:a@b.cn?subject=%E4%BD&x=1"))
        << StringMap{{QStringLiteral("recipient"), QStringLiteral("a@b.cn")},
                     {QStringLiteral("x"), QStringLiteral("1")}};
}

void tst_StringHelpers::queryDictionary() {
    QFETCH(QUrl, url);
    QFETCH(StringMap, expected);
    // This guards the row's own URL, so a parse failure points at the data rather than the helper.
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    QCOMPARE(qn::queryDictionary(url), expected);
}

void tst_StringHelpers::stringByURLEncoding_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Letters, digits and "-._~" pass through unchanged.
    QTest::newRow("unreserved kept") << QStringLiteral("AZaz09-._~") << QStringLiteral("AZaz09-._~");
    // Every other ASCII character here becomes %XX in upper-case hex, '%' itself as %25.
    QTest::newRow("listed characters")
        << QStringLiteral("!*'();:@&=+$,/?%#[]")
        << QStringLiteral("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    QTest::newRow("characters not legal in a URL")
        << QStringLiteral(" \"<>\\^`{|}") << QStringLiteral("%20%22%3C%3E%5C%5E%60%7B%7C%7D");
    // Each character is encoded as its UTF-8 bytes, three per character here.
    QTest::newRow("chinese as UTF-8") << QStringLiteral("中文") << QStringLiteral("%E4%B8%AD%E6%96%87");
    // The surrogate pair becomes one four-byte UTF-8 sequence, not two encoded halves.
    QTest::newRow("supplementary character") << QStringLiteral("😀") << QStringLiteral("%F0%9F%98%80");
    QTest::newRow("empty") << QString() << QString();
}

void tst_StringHelpers::stringByURLEncoding() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(qn::stringByURLEncoding(input), expected);
}

void tst_StringHelpers::URLDecodedString_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");
    QTest::newRow("chinese") << QStringLiteral("%E4%B8%AD%E6%96%87") << true << QStringLiteral("中文");
    QTest::newRow("lower-case hex") << QStringLiteral("%e4%b8%ad") << true << QStringLiteral("中");
    // Unlike form decoding, '+' stays a plus sign; only %2B also decodes to one.
    QTest::newRow("plus stays plus") << QStringLiteral("a+b") << true << QStringLiteral("a+b");
    QTest::newRow("escaped plus") << QStringLiteral("a%2Bb") << true << QStringLiteral("a+b");
    QTest::newRow("plain text") << QStringLiteral("plain") << true << QStringLiteral("plain");
    // Characters that are not escapes, such as 中, pass through unchanged.
    QTest::newRow("raw characters kept") << QStringLiteral("中%20文") << true << QStringLiteral("中 文");
    QTest::newRow("link") << QStringLiteral("http%3A%2F%2Fx.com%2Fa%3Fb%3D1") << true
                          << QStringLiteral("http://x.com/a?b=1");
    QTest::newRow("empty") << QStringLiteral("") << true << QStringLiteral("");
    // Every failure row expects a null string. That makes failure distinct from the empty,
    // non-null result of the "empty" row.
    QTest::newRow("truncated sequence") << QStringLiteral("%E4%B8") << false << QString();
    QTest::newRow("invalid byte") << QStringLiteral("a%FFb") << false << QString();
    QTest::newRow("encoded surrogate") << QStringLiteral("%ED%A0%80") << false << QString();
    QTest::newRow("lone percent") << QStringLiteral("100%") << false << QString();
    QTest::newRow("one hex digit") << QStringLiteral("%4") << false << QString();
    QTest::newRow("not hex") << QStringLiteral("%zz") << false << QString();
}

void tst_StringHelpers::URLDecodedString() {
    QFETCH(QString, input);
    QFETCH(bool, valid);
    QFETCH(QString, expected);
    const QString decoded = qn::URLDecodedString(input);
    // Non-null means success, so an empty result can still be valid.
    QCOMPARE(!decoded.isNull(), valid);
    QCOMPARE(decoded, expected);
}

void tst_StringHelpers::encodingRoundTrips() {
    for (const QString &s :
         {QStringLiteral("有新消息哦 & more=1"), QStringLiteral("a+b/c?d#e"), QStringLiteral("😀%")})
        QCOMPARE(qn::URLDecodedString(qn::stringByURLEncoding(s)), s);
    // A null input gives a null output.
    QVERIFY(qn::URLDecodedString(QString()).isNull());
}

void tst_StringHelpers::searchCharStart_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no start, no end") << QStringLiteral("abc") << QString();
    // The value runs from after an '=' to the first ';'. Text without a ';' gives an empty result.
    QTest::newRow("simple pair") << QStringLiteral("k=v;") << QStringLiteral("v");
    QTest::newRow("cookie header") << QStringLiteral("sid=abc; path=/") << QStringLiteral("abc");
    QTest::newRow("empty value") << QStringLiteral("k=;") << QString();
    // An '=' directly after the start counts as part of the value, so "a==b;" gives "=b".
    QTest::newRow("start after start belongs to value") << QStringLiteral("a==b;") << QStringLiteral("=b");
    QTest::newRow("no end") << QStringLiteral("k=v") << QString();
    QTest::newRow("start at the end") << QStringLiteral("k=") << QString();
    QTest::newRow("empty string") << QString() << QString();
    // With no '=' before the first ';', the text from the start of the string is returned.
    QTest::newRow("end before any start") << QStringLiteral("ab;c=d;") << QStringLiteral("ab");
    // A later '=' before the ';' moves the start, so "1" is taken rather than "abc, other=1".
    QTest::newRow("last start before the end")
        << QStringLiteral("sid=abc, other=1; path=/") << QStringLiteral("1");
    QTest::newRow("end only") << QStringLiteral(";") << QString();
}

void tst_StringHelpers::searchCharStart() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(qn::searchCharStart(input, QLatin1Char('='), QLatin1Char(';')), expected);
    // Both helpers must agree on every row.
    QCOMPARE(qn::searchInString(input, QLatin1Char('='), QLatin1Char(';')), expected);
}

void tst_StringHelpers::mobileNumber_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("matches");
    // Each prefix plus "812345678" makes 11 digits. Only these five prefixes are accepted.
    for (const char *prefix : {"13", "14", "15", "17", "18"})
        QTest::addRow("begins with %s", prefix)
            << QString::fromLatin1(prefix) + QStringLiteral("812345678") << true;
    for (const char *prefix : {"12", "16", "19", "10", "23"})
        QTest::addRow("rejects %s", prefix)
            << QString::fromLatin1(prefix) + QStringLiteral("812345678") << false;
    QTest::newRow("ten digits") << QStringLiteral("1381234567") << false;
    QTest::newRow("twelve digits") << QStringLiteral("138123456789") << false;
    QTest::newRow("country prefix") << QStringLiteral("+8613812345678") << false;
    QTest::newRow("blank inside") << QStringLiteral("138 12345678") << false;
    // The match must cover the whole string, so even a trailing line break fails.
    QTest::newRow("trailing line break") << QStringLiteral("13812345678\n") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_StringHelpers::mobileNumber() {
    QFETCH(QString, input);
    QFETCH(bool, matches);
    QCOMPARE(qn::qn_isMobileNumber(input), matches);
}

void tst_StringHelpers::emailString_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("matches");
    // The rows fix the top-level part at 2 to 4 letters. The local part may hold letters, digits,
    // '.', '_', '%', '+' and '-'.
    QTest::newRow("point, one-letter domain, two-letter top") << QStringLiteral("a.b@c.de") << true;
    QTest::newRow("one-letter top") << QStringLiteral("a.b@c.d") << false;
    QTest::newRow("five-letter top") << QStringLiteral("a.b@c.defgh") << false;
    QTest::newRow("four-letter top") << QStringLiteral("a.b@c.defg") << true;
    QTest::newRow("all local characters") << QStringLiteral("User_1%x+y-z@mail.qq.com") << true;
    QTest::newRow("no at sign") << QStringLiteral("user.example.com") << false;
    QTest::newRow("two at signs") << QStringLiteral("a@b@c.com") << false;
    // Only ASCII is allowed in the local part. Surrounding blanks are not trimmed.
    QTest::newRow("chinese local part") << QStringLiteral("张三@qq.com") << false;
    QTest::newRow("blank around") << QStringLiteral(" a@b.com") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_StringHelpers::emailString() {
    QFETCH(QString, input);
    QFETCH(bool, matches);
    QCOMPARE(qn::qn_isEmailString(input), matches);
}

void tst_StringHelpers::letterOrNumberString_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("matches");
    QTest::newRow("letters and digits") << QStringLiteral("abcXYZ019") << true;
    QTest::newRow("one digit") << QStringLiteral("7") << true;
    // Only ASCII letters and digits count, and at least one character is required. The underscore,
    // blank, CJK and full-width digit rows all fail.
    QTest::newRow("underscore") << QStringLiteral("abc_1") << false;
    QTest::newRow("blank") << QStringLiteral("a b") << false;
    QTest::newRow("chinese") << QStringLiteral("中文") << false;
    QTest::newRow("full-width digit") << QStringLiteral("１") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_StringHelpers::letterOrNumberString() {
    QFETCH(QString, input);
    QFETCH(bool, matches);
    QCOMPARE(qn::qn_isLetterOrNumberString(input), matches);
}

void tst_StringHelpers::lengthOfString_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("length");
    // ASCII counts 1 and a character GBK encodes in two bytes counts 2, so "ab中文" gives 1 + 1 + 2
    // + 2 = 6.
    QTest::newRow("ascii and chinese") << QStringLiteral("ab中文") << 6;
    QTest::newRow("ascii") << QStringLiteral("abc") << 3;
    QTest::newRow("one chinese") << QStringLiteral("中") << 2;
    QTest::newRow("full-width comma") << QStringLiteral("，") << 2;
    QTest::newRow("pinyin letter in GBK") << QStringLiteral("é") << 2;
    // Characters outside GBK, such as À and the emoji, count 4 each.
    QTest::newRow("latin letter outside GBK") << QStringLiteral("À") << 4;
    QTest::newRow("supplementary") << QStringLiteral("😀") << 4;
    QTest::newRow("empty") << QStringLiteral("") << 0;
    // A null string counts as empty.
    QTest::newRow("null") << QString() << 0;
}

void tst_StringHelpers::lengthOfString() {
    QFETCH(QString, input);
    QFETCH(int, length);
    QCOMPARE(qn::qn_getLengthOfString(input), length);
}

void tst_StringHelpers::currentTimeStamp() {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString stamp = qn::qn_getCurrentTimeStamp();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // The stamp is milliseconds since the epoch with six fractional digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{13}\\.\\d{6}$")).match(stamp).hasMatch(),
             qPrintable(stamp));
    const double value = stamp.toDouble();
    // The stamp is taken before the last reading, but its fraction can pass that whole
    // millisecond. For example, a stamp of N.999 with an end reading of N must still pass, so the
    // bound is after + 1.
    QVERIFY(value >= double(before) && value < double(after + 1));
}

void tst_StringHelpers::dateAndTimeWithTimeString_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // 1469513109 seconds is 06:05:09 UTC, which shows as 14:05:09 at UTC+8.
    QTest::newRow("seconds") << QStringLiteral("1469513109") << QStringLiteral("2016-07-26 14:05:09");
    QTest::newRow("leading blanks, trailing text")
        << QStringLiteral("  1469513109.9xyz") << QStringLiteral("2016-07-26 14:05:09");
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("1970-01-01 08:00:00");
    // Text with no number, or no text at all, reads as 0, the epoch shown at 08:00 local time.
    QTest::newRow("no number") << QStringLiteral("abc") << QStringLiteral("1970-01-01 08:00:00");
    QTest::newRow("empty") << QString() << QStringLiteral("1970-01-01 08:00:00");
    // -1 is one second before the epoch.
    QTest::newRow("negative") << QStringLiteral("-1") << QStringLiteral("1970-01-01 07:59:59");
    // 99999999999 is clamped to 2^31 - 1 = 2147483647, which is 03:14:07 UTC, or 11:14:07 at
    // UTC+8.
    QTest::newRow("beyond 32 bits saturates")
        << QStringLiteral("99999999999") << QStringLiteral("2038-01-19 11:14:07");
}

void tst_StringHelpers::dateAndTimeWithTimeString() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(qn::qn_time_getCurrentDateAndTimeWithTimeString(input), expected);
}

VELKO_TEST_GUILESS_MAIN(tst_StringHelpers)
#include "tst_stringhelpers.moc"
