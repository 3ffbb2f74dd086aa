/*
 * Checks that Pasteboard, running without a GUI application and so without the system clipboard,
 * returns the string set last.
 */
#include "platform/ui/Pasteboard.h"
#include "support/TestMain.h"

#include <QtTest>

// Runs without a GUI application: the pasteboard must still keep what is copied.
class tst_Pasteboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsTextWithoutClipboard_data();
    void keepsTextWithoutClipboard();
};

void tst_Pasteboard::keepsTextWithoutClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("link") << QStringLiteral("https://example.com/app?id=1");
    QTest::newRow("chinese") << QStringLiteral("复制完成");
    QTest::newRow("empty") << QString();
}

void tst_Pasteboard::keepsTextWithoutClipboard()
{
    QFETCH(QString, text);
    QVERIFY(!Pasteboard::usesSystemClipboard());
    // Setting "before" first means a read that missed the second set fails, even for the empty
    // row.
    Pasteboard::setString(QStringLiteral("before"));
    Pasteboard::setString(text);
    QCOMPARE(Pasteboard::string(), text);
}

VELKO_TEST_GUILESS_MAIN(tst_Pasteboard)
#include "tst_pasteboard.moc"
