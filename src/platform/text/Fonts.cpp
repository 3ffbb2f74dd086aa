/*
 * Maps the phone platform's PostScript font names onto installed families. A name's prefix picks a
 * role, and each role resolves to the first installed family in a preference list, with further
 * fallbacks. fontWithName and systemFontOfSize then build a QFont from four parts: the role's
 * family, the Chinese family as a second family, a pixel size rounded from points, and weight,
 * italic and width read from tokens in the name. The resolved families are cached in a
 * function-local static, so the first lookup must happen after a QGuiApplication exists.
 */
#include "platform/text/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <optional>

namespace Fonts {

namespace {

// Returns the spelling from the preferred list, matched without regard to case, or an empty string
// when none is installed, which callers test with isEmpty.
QString firstInstalled(const QStringList &preferred, const QStringList &installed) {
    for (const QString &family : preferred) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return QString();
}

struct Families {
    QString chinese;
    QString latin;
    QString arial;
};

Families findFamilies() {
    Families f;
    const QStringList installed = QFontDatabase::families();
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();

    f.chinese = firstInstalled({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                QStringLiteral("Source Han Sans CN"), QStringLiteral("Noto Sans SC"),
                                QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("Droid Sans Fallback")},
                               installed);
    // With no listed CJK family installed, the first non-private family supporting Simplified
    // Chinese is taken, and failing that the general system font.
    if (f.chinese.isEmpty()) {
        for (const QString &family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
            if (!QFontDatabase::isPrivateFamily(family)) {
                f.chinese = family;
                break;
            }
        }
    }
    if (f.chinese.isEmpty())
        f.chinese = system;

    f.latin = firstInstalled({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                              QStringLiteral("Cantarell"), QStringLiteral("Ubuntu")},
                             installed);
    if (f.latin.isEmpty())
        f.latin = system;

    // Arial falls back to whatever the Latin sans resolved to, so it shares that family's own
    // fallback to the system font.
    f.arial = firstInstalled(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")}, installed);
    if (f.arial.isEmpty())
        f.arial = f.latin;
    return f;
}

const Families &families() {
    Q_ASSERT_X(qGuiApp, "Fonts", "needs a QGuiApplication");
    // Resolved once per process, on first use; fonts installed after that are not seen.
    static const Families f = findFamilies();
    return f;
}

// Prefix match, case-sensitive: "PingFang-SC-Medium" gives Chinese, "HelveticaNeue-Light" gives
// LatinSans, and "arial" gives nothing.
std::optional<Role> roleForName(const QString &name) {
    if (name.startsWith(QLatin1String("PingFang")))
        return Role::Chinese;
    if (name.startsWith(QLatin1String("Arial")))
        return Role::Arial;
    if (name.startsWith(QLatin1String("Avenir")) || name.startsWith(QLatin1String("Futura")) ||
        name.startsWith(QLatin1String("Helvetica")))
        return Role::LatinSans;
    return std::nullopt;
}

// The first token the name contains decides, case-sensitively: "Avenir-Heavy" gives ExtraBold, and
// "PingFang-SC-Regular" matches nothing and stays Normal.
QFont::Weight weightForName(const QString &name) {
    // Longer tokens first: "DemiBold" holds "Bold", "UltraLight" holds "Light".
    static const std::pair<const char *, QFont::Weight> kWeights[] = {
        {"UltraLight", QFont::ExtraLight}, {"ExtraLight", QFont::ExtraLight}, {"Thin", QFont::Thin},
        {"Light", QFont::Light},           {"DemiBold", QFont::DemiBold},     {"Semibold", QFont::DemiBold},
        {"SemiBold", QFont::DemiBold},     {"Medium", QFont::Medium},         {"Heavy", QFont::ExtraBold},
        {"ExtraBold", QFont::ExtraBold},   {"Black", QFont::Black},           {"Bold", QFont::Bold},
    };
    for (const auto &[token, weight] : kWeights) {
        if (name.contains(QLatin1String(token)))
            return weight;
    }
    return QFont::Normal;
}

int pixelSize(double pointSize) {
    return qMax(1, int(std::lround(pointSize)));
}

} // namespace

QString resolvedFamily(Role role) {
    const Families &f = families();
    switch (role) {
    case Role::Chinese:
        return f.chinese;
    case Role::LatinSans:
        return f.latin;
    case Role::Arial:
        return f.arial;
    }
    // Reached only for a value outside the enum's three roles.
    return f.latin;
}

bool hasFontWithName(const QString &postScriptName) {
    return roleForName(postScriptName).has_value();
}

QFont fontWithName(const QString &postScriptName, double pointSize) {
    const std::optional<Role> role = roleForName(postScriptName);
    // An unknown name gives the normal-weight system font, so weight tokens in the name are
    // ignored.
    if (!role)
        return systemFontOfSize(pointSize);
    QFont font;
    const QString family = resolvedFamily(*role);
    const QString chinese = resolvedFamily(Role::Chinese);
    // The Chinese family covers glyphs the first family lacks; it is left out when both resolve to
    // the same family, which avoids a duplicate entry.
    font.setFamilies(family == chinese ? QStringList{family} : QStringList{family, chinese});
    font.setPixelSize(pixelSize(pointSize));
    font.setWeight(weightForName(postScriptName));
    font.setItalic(postScriptName.contains(QLatin1String("Italic")) ||
                   postScriptName.contains(QLatin1String("Oblique")));
    // For example, "AvenirNextCondensed-Bold" gets Condensed width and Bold weight, and is not
    // italic.
    if (postScriptName.contains(QLatin1String("Condensed")))
        font.setStretch(QFont::Condensed);
    return font;
}

QFont systemFontOfSize(double pointSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({resolvedFamily(Role::LatinSans), resolvedFamily(Role::Chinese)});
    font.setPixelSize(pixelSize(pointSize));
    font.setWeight(weight);
    return font;
}

// FcInit does nothing when the configuration is already loaded, so the later call from Qt's font
// database finds the work done.
void loadSystemConfiguration()
{
    // Qt's font database starts with the same call and finds the configuration loaded.
    FcInit();
}

} // namespace Fonts
