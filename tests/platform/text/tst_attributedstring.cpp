/*
 * Checks how AttributedString keeps its text split into styled runs. Appending merges neighbours
 * of equal style, and each attachment stands alone as one placeholder character. applyStyle splits
 * runs at the clipped ends of its range and merges them again where styles become equal, chop
 * trims runs and attachments together, and runIndexAt/runAt map a position to its run. Every case
 * builds a fresh string, so no state passes between cases.
 */
#include "platform/text/AttributedString.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// A style whose weight is bold and every other field default, so it differs from TextStyle() in
// weight alone.
TextStyle bold()
{
    TextStyle s;
    s.fontWeight = QFont::Bold;
    return s;
}

// The characters a run covers, cut from text() by the run's start and length; index must be below
// runs().size().
QString runText(const AttributedString &s, int index)
{
    const TextRun &r = s.runs().at(index);
    return s.text().mid(r.start, r.length);
}

} // namespace

class tst_AttributedString : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void appendMergesEqualStyles();
    void attachmentIsARunOfItsOwn();
    void applyStyleSplitsAtTheRangeEnds_data();
    void applyStyleSplitsAtTheRangeEnds();
    void applyStyleOverEverythingMergesRuns();
    void applyStyleCarriesLinksToAttachments();
    void chopRemovesRunsAndAttachments();
    void runAt_data();
    void runAt();
};

// The two plain appends merge into one run "abcd". The empty bold append adds no run, so the bold
// "ef" forms only the second run; if empty text made a run, the count would be 3.
void tst_AttributedString::appendMergesEqualStyles()
{
    AttributedString s;
    s.append(QStringLiteral("ab"), TextStyle());
    s.append(QStringLiteral("cd"), TextStyle());
    s.append(QString(), bold());
    s.append(QStringLiteral("ef"), bold());
    QCOMPARE(s.text(), QStringLiteral("abcdef"));
    QCOMPARE(s.runs().size(), 2);
    QCOMPARE(runText(s, 0), QStringLiteral("abcd"));
    QCOMPARE(runText(s, 1), QStringLiteral("ef"));
}

// The text becomes "a", placeholder, placeholder, "b" at positions 0 to 3. appendAttachment
// returns the new index into attachments(). The two placeholders share a style yet still get runs
// 1 and 2 of their own, and the second record stores position 2.
void tst_AttributedString::attachmentIsARunOfItsOwn()
{
    AttributedString s;
    s.append(QStringLiteral("a"), TextStyle());
    TextAttachment a;
    a.source = QUrl(QStringLiteral("http://x/1.png"));
    QCOMPARE(s.appendAttachment(a, TextStyle()), 0);
    QCOMPARE(s.appendAttachment(a, TextStyle()), 1);
    s.append(QStringLiteral("b"), TextStyle());
    QCOMPARE(s.text(), QString(QStringLiteral("a") + AttributedString::kAttachmentCharacter
                               + AttributedString::kAttachmentCharacter + QStringLiteral("b")));
    QCOMPARE(s.runs().size(), 4);
    QCOMPARE(s.runs().at(1).attachment, 0);
    QCOMPARE(s.runs().at(2).attachment, 1);
    QCOMPARE(s.attachments().at(1).position, 2);
}

// Every row restyles part of "abcdefgh" (positions 0 to 7) with the range clipped to [0, 8). Start
// -3 with length 5 covers [0, 2), so "ab" turns bold; start 6 with length 100 covers [6, 8), so
// "gh" does. An empty range or one wholly outside leaves the single run.
void tst_AttributedString::applyStyleSplitsAtTheRangeEnds_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("middle") << 2 << 3 << QStringList{"ab", "cde", "fgh"};
    QTest::newRow("head") << 0 << 2 << QStringList{"ab", "cdefgh"};
    QTest::newRow("tail") << 6 << 2 << QStringList{"abcdef", "gh"};
    QTest::newRow("past the end is clipped") << 6 << 100 << QStringList{"abcdef", "gh"};
    QTest::newRow("negative start is clipped") << -3 << 5 << QStringList{"ab", "cdefgh"};
    QTest::newRow("empty range changes nothing") << 3 << 0 << QStringList{"abcdefgh"};
    QTest::newRow("outside changes nothing") << 20 << 3 << QStringList{"abcdefgh"};
}

void tst_AttributedString::applyStyleSplitsAtTheRangeEnds()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QStringList, runs);
    AttributedString s(QStringLiteral("abcdefgh"));
    s.applyStyle(start, length, [](TextStyle &st) { st.fontWeight = QFont::Bold; });
    QStringList actual;
    for (int i = 0; i < s.runs().size(); ++i)
        actual << runText(s, i);
    QCOMPARE(actual, runs);
    // A run counts as inside when it starts at or after the clipped start and ends by start +
    // length. In row "middle" only "cde" at [2, 5) passes; in row "outside" the single run fails 0
    // >= 20, so no run may be bold.
    for (const TextRun &r : s.runs()) {
        const bool inside = r.start >= std::max(0, start) && r.end() <= start + length;
        QCOMPARE(r.style.isBold(), inside);
    }
}

void tst_AttributedString::applyStyleOverEverythingMergesRuns()
{
    AttributedString s;
    s.append(QStringLiteral("a"), TextStyle());
    s.append(QStringLiteral("b"), bold());
    s.append(QStringLiteral("c"), TextStyle());
    QCOMPARE(s.runs().size(), 3);
    // One font over the whole text, as the feed sets it: the runs become one.
    s.applyStyle(0, s.length(), [](TextStyle &st) {
        st.fontWeight = QFont::Light;
        st.fontSize = 16;
    });
    // Light and size 16 overwrite the bold run too, so all three styles become equal and the runs
    // merge into one covering the three characters.
    QCOMPARE(s.runs().size(), 1);
    QCOMPARE(s.runs().first().length, 3);
    QCOMPARE(s.runs().first().style.fontWeight, int(QFont::Light));
}

void tst_AttributedString::applyStyleCarriesLinksToAttachments()
{
    AttributedString s(QStringLiteral("x"));
    s.appendAttachment(TextAttachment(), TextStyle());
    s.applyStyle(0, 2, [](TextStyle &st) {
        st.link = QUrl(QStringLiteral("s://1"));
        st.linkId = 7;
    });
    QCOMPARE(s.runs().size(), 2);   // attachments never merge with text
    // The link fields set over the range reach the attachment record as well, not only the run's
    // style.
    QCOMPARE(s.attachments().first().linkId, 7);
    QCOMPARE(s.attachments().first().link, QUrl(QStringLiteral("s://1")));
}

// "ab", a placeholder and bold "cd" make 5 characters. chop(3) removes the placeholder, its
// attachment record and the bold run. chop(1) leaves a run of length 1, and chop(10) asks for more
// than remains and leaves an empty string with no runs.
void tst_AttributedString::chopRemovesRunsAndAttachments()
{
    AttributedString s(QStringLiteral("ab"));
    s.appendAttachment(TextAttachment(), TextStyle());
    s.append(QStringLiteral("cd"), bold());
    s.chop(3);
    QCOMPARE(s.text(), QStringLiteral("ab"));
    QCOMPARE(s.runs().size(), 1);
    QVERIFY(s.attachments().isEmpty());
    s.chop(1);
    QCOMPARE(s.runs().first().length, 1);
    s.chop(10);
    QVERIFY(s.isEmpty());
    QVERIFY(s.runs().isEmpty());
}

// The runs are "ab" [0, 2), "cd" [2, 4) and "ef" [4, 6). Position 1 still lies in run 0, 2 starts
// run 1, and 6 equals the length, so it gives -1 like a negative position.
void tst_AttributedString::runAt_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("run");
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("end of first") << 1 << 0;
    QTest::newRow("start of second") << 2 << 1;
    QTest::newRow("last") << 5 << 2;
    QTest::newRow("past the end") << 6 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void tst_AttributedString::runAt()
{
    QFETCH(int, position);
    QFETCH(int, run);
    AttributedString s;
    s.append(QStringLiteral("ab"), TextStyle());
    s.append(QStringLiteral("cd"), bold());
    s.append(QStringLiteral("ef"), TextStyle());
    QCOMPARE(s.runIndexAt(position), run);
    // runAt yields null in exactly the cases where runIndexAt yields -1.
    QCOMPARE(s.runAt(position) == nullptr, run < 0);
}

VELKO_TEST_GUILESS_MAIN(tst_AttributedString)
#include "tst_attributedstring.moc"
