/*
 * Checks the qn font helpers and the Fonts platform layer against the fonts installed on the
 * machine running the tests. Each helper takes a size and returns a QFont. The tests check its
 * pixel size, weight and italic flag, and that the family it resolves to is installed and can draw
 * a needed glyph. They also check that Latin faces list the Chinese family as a fallback and that
 * unknown names give the system font. FontOperation lets one data-driven test call every helper
 * through the same function pointer, and Q_DECLARE_METATYPE makes that pointer storable in a test
 * data column.
 */
#include "core/foundation/FontHelpers.h"
#include "platform/text/Fonts.h"
#include "support/TestMain.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>

using FontOperation = QFont (*)(double);
Q_DECLARE_METATYPE(FontOperation)

class tst_FontHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pingFangIsChinese_data();
    void pingFangIsChinese();
    void familyName();
    void namedFonts_data();
    void namedFonts();
    void latinFontsFallBackToChinese();
    void sizesArePixels();
    void unknownNameIsSystemFont();
};

// True when the family lists Simplified Chinese among its writing systems; this is how these tests
// tell a usable Chinese face from a Latin one.
static bool supportsSimplifiedChinese(const QString &family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

void tst_FontHelpers::pingFangIsChinese_data() {
    QTest::addColumn<FontOperation>("operation");
    QTest::addColumn<int>("weight");
    // Each row pairs a Chinese-face helper with the QFont weight it must set: semibold maps to
    // DemiBold and ultralight to ExtraLight.
    QTest::newRow("or system") << FontOperation(&qn::pingFangSCOrSystemFontOfSize) << int(QFont::Normal);
    QTest::newRow("regular") << FontOperation(&qn::pingFangSCRegularOrSystemFontOfSize) << int(QFont::Normal);
    QTest::newRow("medium") << FontOperation(&qn::pingFangSCMediumOrSystemFontOfSize) << int(QFont::Medium);
    QTest::newRow("semibold") << FontOperation(&qn::pingFangSCSemiboldOrSystemFontOfSize)
                              << int(QFont::DemiBold);
    QTest::newRow("light") << FontOperation(&qn::pingFangSCLightOrSystemFontOfSize) << int(QFont::Light);
    QTest::newRow("thin") << FontOperation(&qn::pingFangSCThinOrSystemFontOfSize) << int(QFont::Thin);
    QTest::newRow("ultralight") << FontOperation(&qn::pingFangSCUltraLightOrSystemFontOfSize)
                                << int(QFont::ExtraLight);
}

void tst_FontHelpers::pingFangIsChinese() {
    QFETCH(FontOperation, operation);
    QFETCH(int, weight);
    // 15 is passed as a double and must come back as a 15-pixel size.
    const QFont font = operation(15);
    QCOMPARE(font.weight(), QFont::Weight(weight));
    QCOMPARE(font.pixelSize(), 15);
    // QFontInfo gives the family actually matched on this machine, which can differ from the
    // requested one, so the check is on what will really be drawn.
    const QString matched = QFontInfo(font).family();
    QVERIFY2(supportsSimplifiedChinese(matched), qPrintable(matched));
    // Besides listing the writing system, the matched font must actually contain the glyph.
    QVERIFY2(QFontMetrics(font).inFont(QChar(0x4E2D)), qPrintable(matched)); // 中
}

void tst_FontHelpers::familyName() {
    const QString family = qn::pingFangSCOrSystemFontFamilyName();
    // The family-name helper, the font helper and the Chinese role in Fonts must all agree on one
    // family.
    QCOMPARE(family, qn::pingFangSCOrSystemFontOfSize(10).family());
    QCOMPARE(family, Fonts::resolvedFamily(Fonts::Role::Chinese));
    QVERIFY2(supportsSimplifiedChinese(family), qPrintable(family));
    // When this family is installed it must be the one chosen; otherwise any Chinese-capable
    // family passes.
    if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        QCOMPARE(family, QStringLiteral("Noto Sans CJK SC"));
}

void tst_FontHelpers::namedFonts_data() {
    QTest::addColumn<FontOperation>("operation");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    // Each row gives the weight and italic flag the face must carry. Oblique faces count as
    // italic, Heavy maps to ExtraBold and Black to Black.
    QTest::newRow("ArialMT") << FontOperation(&qn::arialMTFontOfSize) << int(QFont::Normal) << false;
    QTest::newRow("Arial-BoldMT") << FontOperation(&qn::arialBoldMTFontOfSize) << int(QFont::Bold) << false;
    QTest::newRow("Arial-ItalicMT") << FontOperation(&qn::arialItalicMTFontOfSize) << int(QFont::Normal)
                                    << true;
    QTest::newRow("Arial-BoldItalicMT")
        << FontOperation(&qn::arialBoldItalicMTFontOfSize) << int(QFont::Bold) << true;
    QTest::newRow("ArialHebrew") << FontOperation(&qn::arialHebrewFontOfSize) << int(QFont::Normal) << false;
    QTest::newRow("ArialHebrew-Bold")
        << FontOperation(&qn::arialHebrewBoldFontOfSize) << int(QFont::Bold) << false;
    QTest::newRow("ArialHebrew-Light")
        << FontOperation(&qn::arialHebrewLightFontOfSize) << int(QFont::Light) << false;
    QTest::newRow("ArialRoundedMTBold")
        << FontOperation(&qn::arialRoundedMTBoldFontOfSize) << int(QFont::Bold) << false;
    QTest::newRow("Avenir-Black") << FontOperation(&qn::avenirBlackFontOfSize) << int(QFont::Black) << false;
    QTest::newRow("Avenir-BlackOblique")
        << FontOperation(&qn::avenirBlackObliqueFontOfSize) << int(QFont::Black) << true;
    QTest::newRow("Avenir-Book") << FontOperation(&qn::avenirBookFontOfSize) << int(QFont::Normal) << false;
    QTest::newRow("Avenir-BookOblique")
        << FontOperation(&qn::avenirBookObliqueFontOfSize) << int(QFont::Normal) << true;
    QTest::newRow("Avenir-Heavy") << FontOperation(&qn::avenirHeavyFontOfSize) << int(QFont::ExtraBold)
                                  << false;
    QTest::newRow("Avenir-HeavyOblique")
        << FontOperation(&qn::avenirHeavyObliqueFontOfSize) << int(QFont::ExtraBold) << true;
    QTest::newRow("Avenir-Light") << FontOperation(&qn::avenirLightFontOfSize) << int(QFont::Light) << false;
    QTest::newRow("Avenir-LightOblique")
        << FontOperation(&qn::avenirLightObliqueFontOfSize) << int(QFont::Light) << true;
    QTest::newRow("Avenir-Medium") << FontOperation(&qn::avenirMediumFontOfSize) << int(QFont::Medium)
                                   << false;
    QTest::newRow("Avenir-MediumOblique")
        << FontOperation(&qn::avenirMediumObliqueFontOfSize) << int(QFont::Medium) << true;
    QTest::newRow("Avenir-Oblique") << FontOperation(&qn::avenirObliqueFontOfSize) << int(QFont::Normal)
                                    << true;
    QTest::newRow("Avenir-Roman") << FontOperation(&qn::avenirRomanFontOfSize) << int(QFont::Normal) << false;
    QTest::newRow("AvenirNext (regular)")
        << FontOperation(&qn::avenirNextFontOfSize) << int(QFont::Normal) << false;
    QTest::newRow("AvenirNext-Regular")
        << FontOperation(&qn::avenirNextRegularFontOfSize) << int(QFont::Normal) << false;
    QTest::newRow("AvenirNext-Medium")
        << FontOperation(&qn::avenirNextMediumFontOfSize) << int(QFont::Medium) << false;
    QTest::newRow("AvenirNext-MediumItalic")
        << FontOperation(&qn::avenirNextMediumItalicFontOfSize) << int(QFont::Medium) << true;
    QTest::newRow("AvenirNext-DemiBold")
        << FontOperation(&qn::avenirNextDemiBoldFontOfSize) << int(QFont::DemiBold) << false;
    QTest::newRow("AvenirNext-DemiBoldItalic")
        << FontOperation(&qn::avenirNextDemiBoldItalicFontOfSize) << int(QFont::DemiBold) << true;
    QTest::newRow("AvenirNext-Bold") << FontOperation(&qn::avenirNextBoldFontOfSize) << int(QFont::Bold)
                                     << false;
    QTest::newRow("AvenirNext-BoldItalic")
        << FontOperation(&qn::avenirNextBoldItalicFontOfSize) << int(QFont::Bold) << true;
    QTest::newRow("AvenirNext-Heavy")
        << FontOperation(&qn::avenirNextHeavyFontOfSize) << int(QFont::ExtraBold) << false;
    QTest::newRow("AvenirNext-HeavyItalic")
        << FontOperation(&qn::avenirNextHeavyItalicFontOfSize) << int(QFont::ExtraBold) << true;
    QTest::newRow("AvenirNext-Italic")
        << FontOperation(&qn::avenirNextItalicFontOfSize) << int(QFont::Normal) << true;
    QTest::newRow("AvenirNext-UltraLight")
        << FontOperation(&qn::avenirNextUltraLightFontOfSize) << int(QFont::ExtraLight) << false;
    QTest::newRow("AvenirNext-UltraLightItalic")
        << FontOperation(&qn::avenirNextUltraLightItalicFontOfSize) << int(QFont::ExtraLight) << true;
    QTest::newRow("Futura-CondensedMedium")
        << FontOperation(&qn::futuraCondensedMediumFontOfSize) << int(QFont::Medium) << false;
}

void tst_FontHelpers::namedFonts() {
    QFETCH(FontOperation, operation);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    const QFont font = operation(12);
    QCOMPARE(font.pixelSize(), 12);
    QCOMPARE(font.weight(), QFont::Weight(weight));
    QCOMPARE(font.italic(), italic);
    // The family on the returned font must be installed, so a helper cannot return a name the
    // database does not know.
    QVERIFY(QFontDatabase::hasFamily(font.family()));
    // Latin faces only have to draw a digit here; their Chinese coverage through fallback is
    // checked in the next test.
    QVERIFY2(QFontMetrics(font).inFont(QLatin1Char('8')), qPrintable(font.family()));
}

void tst_FontHelpers::latinFontsFallBackToChinese() {
    const QFont font = qn::avenirNextMediumFontOfSize(14);
    // A Latin face keeps its own resolved family first and carries the Chinese family among its
    // families as a fallback.
    QVERIFY(font.families().contains(Fonts::resolvedFamily(Fonts::Role::Chinese)));
    QCOMPARE(font.family(), Fonts::resolvedFamily(Fonts::Role::LatinSans));
    // The condensed face is set through stretch, not through a separate family.
    QCOMPARE(qn::futuraCondensedMediumFontOfSize(14).stretch(), int(QFont::Condensed));
    const QFont system = Fonts::systemFontOfSize(14);
    // The system font lists the Chinese fallback too.
    QVERIFY(system.families().contains(Fonts::resolvedFamily(Fonts::Role::Chinese)));
}

void tst_FontHelpers::sizesArePixels() {
    QCOMPARE(qn::pingFangSCRegularOrSystemFontOfSize(16).pixelSize(), 16);
    // Fractional sizes round to the nearest pixel (14.4 gives 14, 14.6 gives 15). A size below one
    // still gives at least 1 pixel, as 0.2 shows.
    QCOMPARE(qn::pingFangSCRegularOrSystemFontOfSize(14.4).pixelSize(), 14);
    QCOMPARE(qn::pingFangSCRegularOrSystemFontOfSize(14.6).pixelSize(), 15);
    QCOMPARE(qn::pingFangSCRegularOrSystemFontOfSize(0.2).pixelSize(), 1);
    QCOMPARE(Fonts::systemFontOfSize(11).pixelSize(), 11);
}

void tst_FontHelpers::unknownNameIsSystemFont() {
    // Lookup by name knows the Chinese regular face but not an unlisted name. An unlisted name
    // yields the system font's family list at the requested size.
    QVERIFY(Fonts::hasFontWithName(QStringLiteral("PingFang-SC-Regular")));
    QVERIFY(!Fonts::hasFontWithName(QStringLiteral("Zapfino")));
    const QFont font = Fonts::fontWithName(QStringLiteral("Zapfino"), 13);
    QCOMPARE(font.families(), Fonts::systemFontOfSize(13).families());
    QCOMPARE(font.pixelSize(), 13);
}

// Runs under the GUI test main rather than the guiless one, because QFontDatabase and QFontMetrics
// need a QGuiApplication.
VELKO_TEST_MAIN(tst_FontHelpers)
#include "tst_fonthelpers.moc"
