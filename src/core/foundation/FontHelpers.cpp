/*
 * Font factories by role. Each function passes a fixed PostScript name and a point size to
 * Fonts::fontWithName. The first group first asks pingFangOrSystem whether the system version is
 * new enough, and otherwise falls back to Fonts::systemFontOfSize. Nothing is cached, so every
 * call builds a new font and the version text is parsed again each time.
 */
#include "core/foundation/FontHelpers.h"

#include "platform/foundation/Device.h"
#include "platform/text/Fonts.h"

#include <QVersionNumber>

namespace qn {

namespace {
// PingFang SC came with system 9.0; compared numerically, so "16.0" is later.
bool systemHasPingFang() {
    // QVersionNumber reads the leading numeric segments, so "16.0" gives 16.0, which is at least
    // 9.0. A text with no leading number gives an empty version, which sorts below 9.0 and picks
    // the system font. A bare "9" reads as (9), which also sorts before 9.0.
    return QVersionNumber::fromString(Device::systemVersion()) >= QVersionNumber(9, 0);
}

// The name is a Latin-1 C string, so callers pass literals. The size goes through unchanged in
// both branches.
QFont pingFangOrSystem(const char *postScriptName, double size) {
    if (systemHasPingFang())
        return Fonts::fontWithName(QLatin1String(postScriptName), size);
    return Fonts::systemFontOfSize(size);
}
} // namespace

// Passes the same regular-weight name as pingFangSCRegularOrSystemFontOfSize, so the two return
// equal fonts.
QFont pingFangSCOrSystemFontOfSize(double size) {
    return pingFangOrSystem("PingFang-SC-Regular", size);
}

QFont pingFangSCRegularOrSystemFontOfSize(double size) {
    return pingFangOrSystem("PingFang-SC-Regular", size);
}

QFont pingFangSCMediumOrSystemFontOfSize(double size) {
    return pingFangOrSystem("PingFang-SC-Medium", size);
}

QFont pingFangSCSemiboldOrSystemFontOfSize(double size) {
    return pingFangOrSystem("PingFang-SC-Semibold", size);
}

QFont pingFangSCLightOrSystemFontOfSize(double size) {
    return pingFangOrSystem("PingFang-SC-Light", size);
}

QFont pingFangSCThinOrSystemFontOfSize(double size) {
    return pingFangOrSystem("PingFang-SC-Thin", size);
}

QFont pingFangSCUltraLightOrSystemFontOfSize(double size) {
    return pingFangOrSystem("PingFang-SC-UltraLight", size);
}

// Any size would do for reading the family. Building a font at 10 means the answer follows the
// same version check as the factories above.
QString pingFangSCOrSystemFontFamilyName() {
    return pingFangSCOrSystemFontOfSize(10).family();
}

// From here on there is no version check: the name goes straight to Fonts::fontWithName on every
// system.
QFont arialMTFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("ArialMT"), size);
}

QFont arialBoldMTFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Arial-BoldMT"), size);
}

QFont arialItalicMTFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Arial-ItalicMT"), size);
}

QFont arialBoldItalicMTFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Arial-BoldItalicMT"), size);
}

// The Hebrew-named factories differ only in the weight suffix of the PostScript name.
QFont arialHebrewFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("ArialHebrew"), size);
}

QFont arialHebrewBoldFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("ArialHebrew-Bold"), size);
}

QFont arialHebrewLightFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("ArialHebrew-Light"), size);
}

QFont arialRoundedMTBoldFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("ArialRoundedMTBold"), size);
}

// Each family follows one pattern: the base name, a weight, and an optional Oblique or Italic
// suffix. Adding a face means one more function carrying its exact PostScript name.
QFont avenirBlackFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-Black"), size);
}

QFont avenirBlackObliqueFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-BlackOblique"), size);
}

QFont avenirBookFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-Book"), size);
}

QFont avenirBookObliqueFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-BookOblique"), size);
}

QFont avenirHeavyFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-Heavy"), size);
}

QFont avenirHeavyObliqueFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-HeavyOblique"), size);
}

QFont avenirLightFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-Light"), size);
}

QFont avenirLightObliqueFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-LightOblique"), size);
}

QFont avenirMediumFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-Medium"), size);
}

QFont avenirMediumObliqueFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-MediumOblique"), size);
}

QFont avenirObliqueFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-Oblique"), size);
}

QFont avenirRomanFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Avenir-Roman"), size);
}

// Passes the same regular-weight name as avenirNextRegularFontOfSize, so the two return equal
// fonts.
QFont avenirNextFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-Regular"), size);
}

QFont avenirNextRegularFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-Regular"), size);
}

QFont avenirNextMediumFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-Medium"), size);
}

QFont avenirNextMediumItalicFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-MediumItalic"), size);
}

QFont avenirNextDemiBoldFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-DemiBold"), size);
}

QFont avenirNextDemiBoldItalicFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-DemiBoldItalic"), size);
}

QFont avenirNextBoldFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-Bold"), size);
}

QFont avenirNextBoldItalicFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-BoldItalic"), size);
}

QFont avenirNextHeavyFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-Heavy"), size);
}

QFont avenirNextHeavyItalicFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-HeavyItalic"), size);
}

QFont avenirNextItalicFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-Italic"), size);
}

QFont avenirNextUltraLightFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-UltraLight"), size);
}

QFont avenirNextUltraLightItalicFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("AvenirNext-UltraLightItalic"), size);
}

// None of these functions checks the font it gets back, so whatever Fonts::fontWithName returns
// for a name it cannot map is what the caller receives.
QFont futuraCondensedMediumFontOfSize(double size) {
    return Fonts::fontWithName(QStringLiteral("Futura-CondensedMedium"), size);
}

} // namespace qn
