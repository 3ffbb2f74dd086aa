#pragma once

#include <QFont>
#include <QString>

// Fonts by the phone platform's PostScript names, mapped onto installed families.
//
// Sizes are points at the 375 × 667 reference screen. This desktop build draws
// one point as one pixel at scale 1, so the size becomes QFont::setPixelSize(),
// rounded to whole pixels (at least 1), independent of the screen's DPI.
//
// Mapping (first installed family of each list; see resolvedFamily()):
//   PingFang-SC-*            → a Simplified Chinese family (Noto Sans CJK SC, from
//                              fonts-noto-cjk), weight from the suffix
//   Avenir*, AvenirNext*,    → a Latin sans (Noto Sans, DejaVu Sans, …), weight,
//   Futura*, Helvetica*        italic and condensed width from the name
//   Arial*                   → Liberation Sans / Arimo if installed, else the Latin sans
// Latin fonts fall back to the Chinese family for Chinese text, as the phone's do.
// Weights in names: UltraLight, Thin, Light, Book/Roman/Regular, Medium,
// DemiBold/Semibold, Bold, Heavy, Black; "Italic" or "Oblique" means italic.
// Installed families may lack a weight; Qt then picks the nearest one.
//
// Needs a QGuiApplication (the font database). Main thread only.
namespace Fonts {

enum class Role { Chinese, LatinSans, Arial };

// The font of that PostScript name; for a name none of the mappings know, the
// system font (hasFontWithName() tells the two apart).
QFont fontWithName(const QString &postScriptName, double pointSize);
bool hasFontWithName(const QString &postScriptName);

// The platform's system font: the Latin sans with the Chinese family as fallback.
QFont systemFontOfSize(double pointSize, QFont::Weight weight = QFont::Normal);

// The installed family a role maps to.
QString resolvedFamily(Role role);

// Reads the system's font configuration and font cache now. Needs no application
// object and may run on any thread: start-up does it on a helper thread while the
// display is being connected, so the first font asked for does not wait for it.
void loadSystemConfiguration();

} // namespace Fonts
