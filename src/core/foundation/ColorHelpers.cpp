#include "core/foundation/ColorHelpers.h"

namespace qn {

namespace {
// The platform scanner's hexadecimal read: leading blanks skipped, then digits
// up to the first character that is not one.
int scanHexPair(QStringView pair) {
    qsizetype i = 0;
    while (i < pair.size() && pair.at(i).isSpace())
        ++i;
    int value = 0;
    for (; i < pair.size(); ++i) {
        const char16_t u = pair.at(i).unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F') // the text is upper case by now
            digit = u - u'A' + 10;
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}
} // namespace

QColor colorWithHexString(const QString &hex) {
    QString text = hex.trimmed().toUpper();
    if (text.size() < 6)
        return QColor(Qt::transparent);
    if (text.startsWith(QLatin1String("0X")))
        text.remove(0, 2);
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    if (text.size() != 6)
        return QColor(Qt::transparent);
    const int red = scanHexPair(QStringView(text).mid(0, 2));
    const int green = scanHexPair(QStringView(text).mid(2, 2));
    const int blue = scanHexPair(QStringView(text).mid(4, 2));
    return QColor::fromRgbF(float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, 1.0f);
}

} // namespace qn
