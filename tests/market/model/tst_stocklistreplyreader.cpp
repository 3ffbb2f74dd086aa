/*
 * Checks that StockListReplyReader::read, which reads a stock-list reply in one pass, agrees with
 * the model's decoding of the reply as a JSON document. Each row gives a reply body, whether the
 * one-pass reader must accept it, and optionally the item lines expected. For every row,
 * itemsFromReplyBody must match itemsFromReplyDocument in both its items and its list flag.
 * Whenever read accepts a body, its items must match the document's as well. Rows marked false
 * cover forms the one-pass reader declines, so the document path alone decides them.
 */
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/StockListReplyReader.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// "code|name|spell" per entry, "(null)" for a null field, so nullness is compared too.
QStringList describe(const std::optional<QNOptionalAddStocksItemList> &items)
{
    // A declined reply describes as a single marker line, so a missing list never compares equal
    // to an empty one.
    if (!items)
        return {QStringLiteral("(no list)")};
    // Null and empty texts stay distinct: an empty field prints as nothing between the bars, a
    // null one as (null).
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("(null)") : s; };
    QStringList lines;
    for (const QNOptionalAddStocksItem &item : *items)
        lines << text(item.code()) + QLatin1Char('|') + text(item.name()) + QLatin1Char('|') + text(item.spell());
    return lines;
}

} // namespace

class tst_StockListReplyReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAsTheDocumentDoes_data();
    void readsAsTheDocumentDoes();
};

void tst_StockListReplyReader::readsAsTheDocumentDoes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readInOnePass");
    QTest::addColumn<QStringList>("expected"); // empty: only the agreement with the document is checked

    // Rows without expected lines default to an empty list, which means only agreement is checked,
    // unless the one-pass reader returns an empty list.
    const auto row = [](const char *name, const QByteArray &body, bool onePass, const QStringList &expected = {}) {
        QTest::newRow(name) << body << onePass << expected;
    };

    // Bare codes gain their exchange prefix, 600519 becoming sh600519 and 000002 becoming
    // sz000002, while sh000001 is kept as given.
    row("usual list",
        R"({"code":1,"msg":"","data":[{"data":{"c":"600519","n":"贵州茅台","p":"GZMT"}},{"data":{"c":"000002","n":"万科A","p":"WKA"}},{"data":{"c":"sh000001","n":"上证指数","p":"SZZS"}}]})",
        true,
        {QString::fromUtf8("sh600519|贵州茅台|GZMT"), QString::fromUtf8("sz000002|万科A|WKA"),
         QString::fromUtf8("sh000001|上证指数|SZZS")});
    // White space around every token is tolerated, and an entry holding only a code gives a null
    // name and spell.
    row("white space everywhere", " \r\n{ \"code\" : 1 ,\t\"data\" : [ { \"data\" : { \"c\" : \"600000\" } } ] } \n", true,
        {"sh600000|(null)|(null)"});
    row("empty list", R"({"code":1,"data":[]})", true, {});
    row("list before the code", R"({"data":[{"data":{"c":"1"}}],"code":1})", true, {"sz1|(null)|(null)"});
    row("code as text", R"({"code":"1","data":[{"data":{"c":"1"}}]})", true, {"sz1|(null)|(null)"});
    row("other members nest anything", R"({"code":1,"x":{"a":[1,{"b":"]\"}"}],"c":[]},"msg":"ok","data":[{"data":{"c":"1"}}]})",
        true, {"sz1|(null)|(null)"});
    row("plain values beside the fields",
        R"({"code":1,"data":[{"id":7,"ok":true,"data":{"c":"600000","x":-1.25,"y":null,"z":false,"n":"A"}}]})", true,
        {"sh600000|A|(null)"});
    // A numeric code such as 600000 yields a null code rather than sh600000: only JSON strings
    // become fields.
    row("values that are not text are null", R"({"code":1,"data":[{"data":{"c":600000,"n":null,"p":true}}]})", true,
        {"(null)|(null)|(null)"});
    row("entries without a data object",
        R"({"code":1,"data":[7,"x",null,{},{"c":"600000"},{"data":"600000"},{"data":null}]})", true);
    row("empty texts", R"({"code":1,"data":[{"data":{"c":"","n":"","p":""}}]})", true);
    row("short and odd codes", R"({"code":1,"data":[{"data":{"c":"6"}},{"data":{"c":"sh"}},{"data":{"c":"SH600000"}},{"data":{"c":"sz1"}},{"data":{"c":"华"}}]})",
        true, {"sh6|(null)|(null)", "sh|(null)|(null)", "szSH600000|(null)|(null)", "sz1|(null)|(null)", QString::fromUtf8("sz华|(null)|(null)")});
    row("escapes", R"({"code":1,"data":[{"data":{"c":"\u0036\/0","n":"\u4e07\u79d1A\n\"\\","p":"a\tb"}}]})", true,
        {QString::fromUtf8("sh6/0|万科A\n\"\\|a\tb")});
    row("numbers of every plain form", R"({"code":1,"data":[0,-0,12,-3.5,0.25,{"data":{"c":"1","n":1.0}}]})", true);

    // Left to the document, with the same outcome.
    row("escaped surrogates", R"({"code":1,"data":[{"data":{"c":"1","n":"\ud83d\ude00"}}]})", false);
    row("lone escaped surrogate", R"({"code":1,"data":[{"data":{"n":"\udc00"}}]})", false);
    row("repeated list", R"({"code":1,"data":[{"data":{"c":"1"}}],"data":[]})", false);
    row("repeated field", R"({"code":1,"data":[{"data":{"c":"1","c":"2"}}]})", false);
    row("repeated data in an entry", R"({"code":1,"data":[{"data":{"c":"1"},"data":{"c":"2"}}]})", false);
    row("escaped key", R"({"code":1,"data":[{"data":{"\u0063":"1"}}]})", false);
    row("escaped list key", R"({"code":1,"d\u0061ta":[{"data":{"c":"1"}}]})", false);
    row("nested value in an entry", R"({"code":1,"data":[{"tags":[1],"data":{"c":"1"}}]})", false);
    row("nested value in the fields", R"({"code":1,"data":[{"data":{"c":"1","more":{}}}]})", false);
    row("list in the list", R"({"code":1,"data":[[1]]})", false);
    row("exponent", R"({"code":1,"data":[{"data":{"c":1e999}}]})", false);
    row("long number", R"({"code":1,"data":[12345678901234567890]})", false);
    row("data not a list", R"({"code":1,"data":{"c":"1"}})", false);
    row("data null", R"({"code":1,"data":null})", false);
    row("byte order mark", "\xEF\xBB\xBF" R"({"code":1,"data":[]})", false);
    // A code other than 1, a missing code, a top-level array or a malformed envelope gives no list
    // at all on both paths.
    row("refused", R"({"code":0,"data":[{"data":{"c":"1"}}]})", false, {"(no list)"});
    row("no code", R"({"data":[{"data":{"c":"1"}}]})", false, {"(no list)"});
    row("not an object", R"([{"data":{"c":"1"}}])", false, {"(no list)"});
    row("broken envelope", R"({"code":1,"x":[}],"data":[]})", false, {"(no list)"});
    row("invalid UTF-8", "{\"code\":1,\"data\":[{\"data\":{\"n\":\"\xC3\x28\"}}]}", false);
    row("overlong UTF-8", "{\"code\":1,\"data\":[{\"data\":{\"n\":\"\xC0\xAF\"}}]}", false);
    row("encoded surrogate", "{\"code\":1,\"data\":[{\"data\":{\"n\":\"\xED\xA0\x80\"}}]}", false);
    row("cut UTF-8", "{\"code\":1,\"data\":[{\"data\":{\"n\":\"\xE4\xB8\"}}]}", false);
    row("raw control character", "{\"code\":1,\"data\":[{\"data\":{\"n\":\"a\x01\"}}]}", false);
    row("bad escape", R"({"code":1,"data":[{"data":{"n":"\x"}}]})", false);
    row("trailing comma", R"({"code":1,"data":[{"data":{"c":"1"}},]})", false);
    row("leading zero", R"({"code":1,"data":[01]})", false);
    row("bare minus", R"({"code":1,"data":[-]})", false);
    row("half a literal", R"({"code":1,"data":[nul]})", false);
    row("cut short", R"({"code":1,"data":[{"data":{"c":"1"})", false);
    row("matter after the end", R"({"code":1,"data":[]}x)", false);
}

// Whatever the reader takes it reads exactly as the decoded document does, null fields
// included; the usual reply is taken, and what it leaves reads as before.
void tst_StockListReplyReader::readsAsTheDocumentDoes()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readInOnePass);
    QFETCH(QStringList, expected);

    // read must accept exactly the rows marked for one pass and decline every other row.
    const std::optional<QNOptionalAddStocksItemList> read = StockListReplyReader::read(body);
    QCOMPARE(read.has_value(), readInOnePass);

    bool documentIsList = false;
    // The decoded document is the reference that both other paths are measured against.
    const QStringList byDocument = describe(QNOptionalAddStocksListModel::itemsFromReplyDocument(body, &documentIsList));
    bool isList = false;
    // The body path must give the same items and the same list flag as the document path for every
    // row, whether read accepted it or not.
    const QStringList got = describe(QNOptionalAddStocksListModel::itemsFromReplyBody(body, &isList));
    QCOMPARE(got, byDocument);
    QCOMPARE(isList, documentIsList);
    if (read)
        QCOMPARE(describe(read), byDocument);
    // An empty expected list is still checked when read returns an empty list, so the empty list
    // row proves an empty result instead of skipping the comparison.
    if (!expected.isEmpty() || (read && read->isEmpty()))
        QCOMPARE(got, expected);
}

VELKO_TEST_GUILESS_MAIN(tst_StockListReplyReader)
#include "tst_stocklistreplyreader.moc"
