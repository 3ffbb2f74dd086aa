/*
 * Tests QNAuthorFilteredModel's author filter, a small unsigned code: 0 means no sender, and 1, 2
 * and 3 follow the table comment below. updateAuthorFilter is checked against a table covering
 * every start filter, kind and on/off status. Rows with a kind or start filter above 3 must leave
 * the filter as it was. Free functions map a filter to its request values: a live message type and
 * a comma-separated push author list, with null strings for out-of-range filters. A further free
 * function parses an author list back into a filter, accepting only the exact forms that the
 * mapping produces.
 */
#include "core/services/QNAuthorFilteredModel.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QNAuthorFilteredModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsWithBothSenders();
    void baseListModelLoadCallsNothing();
    void updateAuthorFilter_data();
    void updateAuthorFilter();
    void setAuthorFilterTakesAnyValue();
    void requestValues_data();
    void requestValues();
    void pushAuthorsBackToFilter_data();
    void pushAuthorsBackToFilter();
};

void tst_QNAuthorFilteredModel::startsWithBothSenders()
{
    QNAuthorFilteredModel model;
    // A fresh model starts with filter 1, both senders on, and with no items.
    QCOMPARE(model.authorFilter(), 1u);
    QVERIFY(model.items().isEmpty());
}

void tst_QNAuthorFilteredModel::baseListModelLoadCallsNothing()
{
    QNBaseListModel model;
    int calls = 0;
    // Both callbacks bump the same counter, so a zero right after the call shows that neither the
    // success nor the failure callback ran before loadOnSuccess returned.
    model.loadOnSuccess([&](QNBaseListModel &) { ++calls; }, [&](QNBaseListModel &, const Error &) { ++calls; });
    QCOMPARE(calls, 0);
}

// Every (filter, kind, status) and what the filter becomes: the filter is the set
// of senders switched on (1 both, 2 only sender 1, 3 only sender 2).
void tst_QNAuthorFilteredModel::updateAuthorFilter_data()
{
    QTest::addColumn<unsigned>("filter");
    QTest::addColumn<unsigned>("kind");
    QTest::addColumn<bool>("status");
    QTest::addColumn<unsigned>("expected");

    // {kind, status, result for f = 0, 1, 2, 3}
    struct Row {
        unsigned kind;
        bool status;
        // results is indexed by the starting filter f, so results[2] is the filter after the
        // change when only sender 1 was on.
        unsigned results[4];
    };
    // Worked row {2, false, {0, 3, 0, 3}}: kind 2 off turns both senders (1) into only sender 2
    // (3) and only sender 1 (2) into none (0), while 0 and 3 stay. Kind 0 always gives 0, and kind
    // 1 on gives 1.
    const Row rows[] = {
        {0, true, {0, 0, 0, 0}},  {0, false, {0, 0, 0, 0}}, {1, true, {1, 1, 1, 1}},  {1, false, {0, 0, 0, 0}},
        {2, true, {2, 1, 2, 1}},  {2, false, {0, 3, 0, 3}}, {3, true, {3, 1, 1, 3}},  {3, false, {0, 2, 2, 0}},
    };
    for (const Row &row : rows) {
        for (unsigned f = 0; f < 4; ++f) {
            const unsigned expected = row.results[f];
            const QByteArray name = QStringLiteral("f=%1 kind=%2 %3 -> %4%5")
                                        .arg(f)
                                        .arg(row.kind)
                                        .arg(row.status ? QStringLiteral("on") : QStringLiteral("off"))
                                        .arg(expected)
                                        .arg(expected == f ? QStringLiteral(" (no-op)") : QString())
                                        .toLatin1();
            QTest::newRow(name.constData()) << f << row.kind << row.status << expected;
        }
    }
    // Out of range: nothing changes.
    QTest::newRow("kind 4 on at f=1 (no-op)") << 1u << 4u << true << 1u;
    QTest::newRow("kind 4 off at f=2 (no-op)") << 2u << 4u << false << 2u;
    QTest::newRow("kind 99 clear-like at f=3 (no-op)") << 3u << 99u << false << 3u;
    // An out-of-range filter such as 4 is kept even by kind 0, which clears any filter from 0 to 3
    // to 0.
    QTest::newRow("f=4 kind 0 (no-op)") << 4u << 0u << true << 4u;
    QTest::newRow("f=7 kind 2 on (no-op)") << 7u << 2u << true << 7u;
}

void tst_QNAuthorFilteredModel::updateAuthorFilter()
{
    QFETCH(unsigned, filter);
    QFETCH(unsigned, kind);
    QFETCH(bool, status);
    QFETCH(unsigned, expected);

    QNAuthorFilteredModel model;
    // The filter is set first so each row starts from its own f rather than the default 1.
    model.setAuthorFilter(filter);
    model.updateAuthorFilter(kind, status);
    QCOMPARE(model.authorFilter(), expected);
}

void tst_QNAuthorFilteredModel::setAuthorFilterTakesAnyValue()
{
    QNAuthorFilteredModel model;
    // setAuthorFilter stores values outside 0 to 3 as they are, 9 included; only
    // updateAuthorFilter leaves such values alone.
    model.setAuthorFilter(0);
    QCOMPARE(model.authorFilter(), 0u);
    model.setAuthorFilter(9);
    QCOMPARE(model.authorFilter(), 9u);
}

void tst_QNAuthorFilteredModel::requestValues_data()
{
    QTest::addColumn<unsigned>("filter");
    QTest::addColumn<QString>("liveType");
    QTest::addColumn<QString>("pushTags");

    // No sender maps to the live type "4" and the push tags "0", not to empty strings.
    QTest::newRow("no sender") << 0u << "4" << "0";
    QTest::newRow("both senders") << 1u << "1" << "1,2";
    QTest::newRow("only sender 1") << 2u << "2" << "1";
    QTest::newRow("only sender 2") << 3u << "3" << "2";
    QTest::newRow("out of range") << 4u << QString() << QString();
}

void tst_QNAuthorFilteredModel::requestValues()
{
    QFETCH(unsigned, filter);
    QFETCH(QString, liveType);
    QFETCH(QString, pushTags);
    QCOMPARE(QNLiveMessageTypeForAuthorFilter(filter), liveType);
    // QCOMPARE treats a null and an empty QString as equal, so the isNull checks are what prove
    // filter 4 yields null strings.
    QCOMPARE(QNLiveMessageTypeForAuthorFilter(filter).isNull(), liveType.isNull());
    QCOMPARE(QNPushAuthorsForAuthorFilter(filter), pushTags);
    QCOMPARE(QNPushAuthorsForAuthorFilter(filter).isNull(), pushTags.isNull());
}

void tst_QNAuthorFilteredModel::pushAuthorsBackToFilter_data()
{
    QTest::addColumn<QString>("authors");
    QTest::addColumn<unsigned>("filter");

    QTest::newRow("\"0\"") << "0" << 0u;
    QTest::newRow("\"1,2\"") << "1,2" << 1u;
    QTest::newRow("\"1\"") << "1" << 2u;
    QTest::newRow("\"2\"") << "2" << 3u;
    // Only the exact strings QNPushAuthorsForAuthorFilter produces parse back; empty, reordered,
    // unknown or spaced lists all give 0.
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("unsorted \"2,1\"") << "2,1" << 0u;
    QTest::newRow("unknown sender \"3\"") << "3" << 0u;
    QTest::newRow("blank inside \"1, 2\"") << "1, 2" << 0u;
}

void tst_QNAuthorFilteredModel::pushAuthorsBackToFilter()
{
    QFETCH(QString, authors);
    QFETCH(unsigned, filter);
    QCOMPARE(QNAuthorFilterForPushAuthors(authors), filter);
}

VELKO_TEST_GUILESS_MAIN(tst_QNAuthorFilteredModel)
#include "tst_authorfilteredmodel.moc"
