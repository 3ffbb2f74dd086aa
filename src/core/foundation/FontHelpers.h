#pragma once

#include <QFont>
#include <QString>

// The application's fonts by role (the phone code's UIFont(QNFonts)). Sizes are
// points at the 375 × 667 reference; Fonts (src/platform) maps the PostScript names
// onto installed families and turns points into pixels. Needs a QGuiApplication.
namespace qn {

// PingFang SC of that weight when the system version (Device::systemVersion(),
// "16.0" in this build) is 9.0 or later, the system font of that size before.
QFont pingFangSCOrSystemFontOfSize(double size);           // "PingFang-SC-Regular"
QFont pingFangSCRegularOrSystemFontOfSize(double size);    // "PingFang-SC-Regular"
QFont pingFangSCMediumOrSystemFontOfSize(double size);     // "PingFang-SC-Medium"
QFont pingFangSCSemiboldOrSystemFontOfSize(double size);   // "PingFang-SC-Semibold"
QFont pingFangSCLightOrSystemFontOfSize(double size);      // "PingFang-SC-Light"
QFont pingFangSCThinOrSystemFontOfSize(double size);       // "PingFang-SC-Thin"
QFont pingFangSCUltraLightOrSystemFontOfSize(double size); // "PingFang-SC-UltraLight"

// The family of pingFangSCOrSystemFontOfSize(10): the installed family that
// stands in for PingFang SC (e.g. "Noto Sans CJK SC"), else the system font's.
QString pingFangSCOrSystemFontFamilyName();

// Always the named font.
QFont arialMTFontOfSize(double size);                    // "ArialMT"
QFont arialBoldMTFontOfSize(double size);                // "Arial-BoldMT"
QFont arialItalicMTFontOfSize(double size);              // "Arial-ItalicMT"
QFont arialBoldItalicMTFontOfSize(double size);          // "Arial-BoldItalicMT"
QFont arialHebrewFontOfSize(double size);                // "ArialHebrew"
QFont arialHebrewBoldFontOfSize(double size);            // "ArialHebrew-Bold"
QFont arialHebrewLightFontOfSize(double size);           // "ArialHebrew-Light"
QFont arialRoundedMTBoldFontOfSize(double size);         // "ArialRoundedMTBold"
QFont avenirBlackFontOfSize(double size);                // "Avenir-Black"
QFont avenirBlackObliqueFontOfSize(double size);         // "Avenir-BlackOblique"
QFont avenirBookFontOfSize(double size);                 // "Avenir-Book"
QFont avenirBookObliqueFontOfSize(double size);          // "Avenir-BookOblique"
QFont avenirHeavyFontOfSize(double size);                // "Avenir-Heavy"
QFont avenirHeavyObliqueFontOfSize(double size);         // "Avenir-HeavyOblique"
QFont avenirLightFontOfSize(double size);                // "Avenir-Light"
QFont avenirLightObliqueFontOfSize(double size);         // "Avenir-LightOblique"
QFont avenirMediumFontOfSize(double size);               // "Avenir-Medium"
QFont avenirMediumObliqueFontOfSize(double size);        // "Avenir-MediumOblique"
QFont avenirObliqueFontOfSize(double size);              // "Avenir-Oblique"
QFont avenirRomanFontOfSize(double size);                // "Avenir-Roman"
QFont avenirNextFontOfSize(double size);                 // "AvenirNext-Regular"
QFont avenirNextRegularFontOfSize(double size);          // "AvenirNext-Regular"
QFont avenirNextMediumFontOfSize(double size);           // "AvenirNext-Medium"
QFont avenirNextMediumItalicFontOfSize(double size);     // "AvenirNext-MediumItalic"
QFont avenirNextDemiBoldFontOfSize(double size);         // "AvenirNext-DemiBold"
QFont avenirNextDemiBoldItalicFontOfSize(double size);   // "AvenirNext-DemiBoldItalic"
QFont avenirNextBoldFontOfSize(double size);             // "AvenirNext-Bold"
QFont avenirNextBoldItalicFontOfSize(double size);       // "AvenirNext-BoldItalic"
QFont avenirNextHeavyFontOfSize(double size);            // "AvenirNext-Heavy"
QFont avenirNextHeavyItalicFontOfSize(double size);      // "AvenirNext-HeavyItalic"
QFont avenirNextItalicFontOfSize(double size);           // "AvenirNext-Italic"
QFont avenirNextUltraLightFontOfSize(double size);       // "AvenirNext-UltraLight"
QFont avenirNextUltraLightItalicFontOfSize(double size); // "AvenirNext-UltraLightItalic"
QFont futuraCondensedMediumFontOfSize(double size);      // "Futura-CondensedMedium"

} // namespace qn
