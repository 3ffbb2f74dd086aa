#pragma once

#include <QColor>
#include <QString>

// Colours from text (the phone code's UIColor(ConversionHexColor)).
namespace qn {

// Six hexadecimal digits ("ed3232"), optionally behind "0x"/"0X" or "#", blanks
// and line breaks around them ignored: an opaque colour. Anything else (three or
// eight digits, too short, too long) gives QColor(Qt::transparent), the clear
// colour. Each pair is read up to its first non-hexadecimal character ("3G" is 3);
// a pair with no leading hexadecimal digit reads as 0.
QColor colorWithHexString(const QString &hex);

} // namespace qn
