/*
 * Checks QNStockSearchIndex, which matches a search text against each entry's code, name and spell
 * after folding case and accents, and returns the matches in list order. By default, a code that
 * appears more than once is returned once, from its first entry, and the results stop at
 * kDefaultLimit distinct codes. Duplicates::Keep returns every matching entry instead. A text must
 * match within a single field, never across two. setEntries replaces the whole list, and
 * foldedText exposes the folding that matching relies on.
 */
#include "market/model/QNStockSearchIndex.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

QNOptionalAddStocksItem entry(const QString &code, const QString &name, const QString &spell)
{
    QNOptionalAddStocksItem item;
    item.setCode(code);
    item.setName(name);
    item.setSpell(spell);
    return item;
}

QStringList codesOf(const QNOptionalAddStocksItemList &items)
{
    QStringList codes;
    for (const QNOptionalAddStocksItem &item : items)
        codes << item.code();
    return codes;
}

// A small list in the order the server sends it, with a duplicate code, an index
// whose digits are shared with a stock, accents in one name and mixed-case initials.
QNOptionalAddStocksItemList sampleList()
{
    // Results follow this order, which is why sz000001, at index 1, comes before sh000001, at
    // index 3.
    return {
        entry("sh600519", "贵州茅台", "GZMT"),
        entry("sz000001", "平安银行", "PAYH"),
        entry("sh601318", "中国平安", "zgpa"),
        entry("sh000001", "上证指数", "SZZS"),
        entry("sz000001", "平安银行(旧)", "PAYHJ"),
        entry("sz300059", "东方财富", "DFCF"),
        entry("sh600036", "Café Holdings", "CAFE"),
        entry("sz000002", QString(), QString()),
    };
}

} // namespace

class tst_QNStockSearchIndex : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matches_data();
    void matches();
    void capsAtThirtyDistinctCodesInListOrder();
    void keepingDuplicates();
    void emptyListAndReplacedList();
    void foldedText_data();
    void foldedText();
};

void tst_QNStockSearchIndex::matches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");

    // Empty text returns nothing, not every entry.
    QTest::newRow("empty text matches nothing") << QString() << QStringList();
    QTest::newRow("code digits") << "600519" << QStringList{"sh600519"};
    QTest::newRow("code with its prefix") << "sz300" << QStringList{"sz300059"};
    QTest::newRow("upper-case prefix") << "SZ300" << QStringList{"sz300059"};
    // A code matches by substring after case folding, so "sh" alone hits all four sh codes, in
    // list order.
    QTest::newRow("prefix alone matches every code of the exchange")
        << "sh" << QStringList{"sh600519", "sh601318", "sh000001", "sh600036"};
    // sz000001 sits at indexes 1 and 4, and only the first is kept; sh000001, at index 3, falls
    // between them.
    QTest::newRow("digits shared by an index and a stock: one row each, the duplicate dropped")
        << "000001" << QStringList{"sz000001", "sh000001"};
    // The dropped second sz000001 name also contains the text, yet it is not returned.
    QTest::newRow("name fragment") << "平安" << QStringList{"sz000001", "sh601318"};
    QTest::newRow("lower-case input, upper-case initials") << "gzmt" << QStringList{"sh600519"};
    QTest::newRow("upper-case input, lower-case initials") << "ZGP" << QStringList{"sh601318"};
    // "ay" lies inside PAYH, not at its start.
    QTest::newRow("initials inside the string") << "ay" << QStringList{"sz000001"};
    QTest::newRow("accent-insensitive: plain letters find accented name") << "cafe h" << QStringList{"sh600036"};
    QTest::newRow("accent-insensitive: accented input finds plain initials") << "CAFÉ" << QStringList{"sh600036"};
    // 台 ends one name and sh begins a code, and a text spanning both must not match.
    QTest::newRow("text spanning two fields matches nothing") << "台sh" << QStringList();
    QTest::newRow("no match") << "xyz" << QStringList();
    QTest::newRow("a lone NUL character does not match field ends") << QString(QChar(0)) << QStringList();
}

void tst_QNStockSearchIndex::matches()
{
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    const QNStockSearchIndex index(sampleList());
    QCOMPARE(codesOf(index.search(text)), codes);
}

void tst_QNStockSearchIndex::capsAtThirtyDistinctCodesInListOrder()
{
    QNOptionalAddStocksItemList list;
    // i / 2 gives each code to two consecutive entries: i = 0 and 1 give sh600000, i = 2 and 3
    // give sh600001, so the 80 entries hold 40 codes.
    for (int i = 0; i < 80; ++i) {
        // Every code comes twice in a row; only its first entry counts.
        const QString code = QStringLiteral("sh6%1").arg(i / 2, 5, 10, QLatin1Char('0'));
        list << entry(code, QStringLiteral("股票%1").arg(i), QStringLiteral("GP"));
    }
    const QNStockSearchIndex index(list);
    const QNOptionalAddStocksItemList results = index.search(QStringLiteral("gp"));
    // All 40 codes match "gp", folded from GP, so the result is cut at the default limit.
    QCOMPARE(results.size(), QNStockSearchIndex::kDefaultLimit);
    for (int i = 0; i < results.size(); ++i) {
        QCOMPARE(results.at(i).code(), QStringLiteral("sh6%1").arg(i, 5, 10, QLatin1Char('0')));
        // Result i has code i and the name of entry 2i, the first of its pair, which shows that
        // the first entry wins.
        QCOMPARE(results.at(i).name(), QStringLiteral("股票%1").arg(2 * i));
    }
    // An explicit limit overrides the default, and a limit of 0 returns nothing.
    QCOMPARE(index.search(QStringLiteral("gp"), 3).size(), 3);
    QVERIFY(index.search(QStringLiteral("gp"), 0).isEmpty());
}

void tst_QNStockSearchIndex::keepingDuplicates()
{
    const QNStockSearchIndex index(sampleList());
    // Each matching entry once, in list order, the second sz000001 included.
    QCOMPARE(codesOf(index.search(QStringLiteral("平安"), 30, QNStockSearchIndex::Duplicates::Keep)),
             (QStringList{"sz000001", "sh601318", "sz000001"}));
    QCOMPARE(codesOf(index.search(QStringLiteral("000001"), 30, QNStockSearchIndex::Duplicates::Keep)),
             (QStringList{"sz000001", "sh000001", "sz000001"}));
    // In Keep mode the limit counts entries, so a limit of 2 stops after sh000001.
    QCOMPARE(codesOf(index.search(QStringLiteral("000001"), 2, QNStockSearchIndex::Duplicates::Keep)),
             (QStringList{"sz000001", "sh000001"}));

    QNOptionalAddStocksItemList list;
    for (int i = 0; i < 80; ++i)
        list << entry(QStringLiteral("sh6%1").arg(i / 2, 5, 10, QLatin1Char('0')), QStringLiteral("股票%1").arg(i), "GP");
    const QNOptionalAddStocksItemList results =
        QNStockSearchIndex(list).search(QStringLiteral("gp"), 30, QNStockSearchIndex::Duplicates::Keep);
    // With duplicates kept, the 30 results are entries 0 to 29: each consecutive pair shares a
    // code, and the last name is entry 29's.
    QCOMPARE(results.size(), 30);
    QCOMPARE(results.at(1).code(), results.at(0).code());
    QCOMPARE(results.last().name(), QStringLiteral("股票29"));
}

void tst_QNStockSearchIndex::emptyListAndReplacedList()
{
    QNStockSearchIndex index;
    // A default-built index is empty and finds nothing.
    QVERIFY(index.isEmpty());
    QVERIFY(index.search(QStringLiteral("600519")).isEmpty());
    index.setEntries(sampleList());
    QCOMPARE(codesOf(index.search(QStringLiteral("600519"))), QStringList{"sh600519"});
    // setEntries replaces rather than appends, so the earlier 600519 entry is no longer found.
    index.setEntries({entry("sz002415", "海康威视", "HKWS")});
    QVERIFY(index.search(QStringLiteral("600519")).isEmpty());
    QCOMPARE(codesOf(index.search(QStringLiteral("hk"))), QStringList{"sz002415"});
}

void tst_QNStockSearchIndex::foldedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("ascii") << "SH600519" << "sh600519";
    QTest::newRow("accents") << "ÉcoLE" << "ecole";
    QTest::newRow("han characters unchanged") << "平安银行" << "平安银行";
    // Full-width letters are lower-cased but stay full-width rather than becoming ASCII.
    QTest::newRow("full-width letters fold their case") << "ＡＢ" << "ａｂ";
}

void tst_QNStockSearchIndex::foldedText()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(QNStockSearchIndex::foldedText(text), folded);
}

VELKO_TEST_GUILESS_MAIN(tst_QNStockSearchIndex)
#include "tst_qnstocksearchindex.moc"
