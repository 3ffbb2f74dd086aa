// Cost of one keystroke in the add-stock search: the match on name, code and
// initials over a 5,000-entry stock list (folded once when the list arrives),
// beside a plain case-insensitive QString::contains scan of the same entries.
#include "market/model/QNStockSearchIndex.h"

#include <QRandomGenerator>
#include <QtTest>

class bench_StockSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void buildIndex();
    void search_data();
    void search();
    void plainContainsScan_data();
    void plainContainsScan();

private:
    QNOptionalAddStocksItemList m_entries;
    QNStockSearchIndex m_index;
};

void bench_StockSearch::initTestCase()
{
    // Names of four characters from a pool of common ones, initials to match, and
    // Shanghai, Shenzhen main board and growth board codes in prefixed form.
    const QString characters = QStringLiteral("中国平安银行科技电子医药东方华兴金山长江电力能源股份集团通信材料");
    const QString initials = QStringLiteral("ZGPAYHKJDZYYDFHXJSCJDLNYGFJTTXCL");
    QRandomGenerator random(2016);
    for (int i = 0; i < 5000; ++i) {
        QString name;
        QString spell;
        for (int c = 0; c < 4; ++c) {
            const int at = int(random.bounded(characters.size()));
            name += characters.at(at);
            spell += initials.at(at);
        }
        const int base = i % 3 == 0 ? 600000 : (i % 3 == 1 ? 0 : 300000);
        QNOptionalAddStocksItem entry;
        entry.setCode((i % 3 == 0 ? QStringLiteral("sh") : QStringLiteral("sz"))
                      + QStringLiteral("%1").arg(base + i, 6, 10, QLatin1Char('0')));
        entry.setName(name);
        entry.setSpell(spell);
        m_entries << entry;
    }
    m_index.setEntries(m_entries);
}

void bench_StockSearch::buildIndex()
{
    QBENCHMARK {
        QNStockSearchIndex index(m_entries);
        Q_UNUSED(index);
    }
}

static void addQueries()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one code, whole list scanned") << QStringLiteral("603000");
    QTest::newRow("no match, whole list scanned") << QStringLiteral("xq");
    QTest::newRow("initials, lower case") << QStringLiteral("zgpa");
    QTest::newRow("name fragment") << QStringLiteral("平安银");
    QTest::newRow("first letter, many matches") << QStringLiteral("z");
}

void bench_StockSearch::search_data()
{
    addQueries();
}

void bench_StockSearch::search()
{
    QFETCH(QString, text);
    QBENCHMARK {
        const QNOptionalAddStocksItemList results = m_index.search(text);
        Q_UNUSED(results);
    }
}

void bench_StockSearch::plainContainsScan_data()
{
    addQueries();
}

void bench_StockSearch::plainContainsScan()
{
    QFETCH(QString, text);
    QBENCHMARK {
        QNOptionalAddStocksItemList matches;
        for (const QNOptionalAddStocksItem &entry : std::as_const(m_entries)) {
            if (entry.name().contains(text, Qt::CaseInsensitive) || entry.code().contains(text, Qt::CaseInsensitive)
                || entry.spell().contains(text, Qt::CaseInsensitive))
                matches << entry;
        }
        Q_UNUSED(matches);
    }
}

QTEST_GUILESS_MAIN(bench_StockSearch)
#include "bench_stocksearch.moc"
