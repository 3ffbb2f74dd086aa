#pragma once

#include <QString>

// Reading the quotation record's text fields as numbers, and the two-decimal
// roundings that the stock rows colour and print by. The quote texts come from the
// server as they are, so reading is lenient: leading blanks, then the longest
// decimal number (sign, digits, point, exponent) at the start; anything else,
// empty or absent text included, reads as 0.
namespace qn {

float quotationFloatValue(const QString &text);
double quotationDoubleValue(const QString &text);
// A volume or turnover: leading blanks, an optional sign, then the digits up to the
// first other character ("1234.9" reads 1234); 0 when there are none. Values beyond
// the 64-bit range read as its ends.
qint64 quotationInteger64Value(const QString &text);

// A change ratio in percent rounded to two decimals: floor(c × 100 + 0.5) / 100,
// with the product formed in single precision (as the rows have always done, so
// that 9.995-like values land where users are used to seeing them) and the rest in
// double precision, the result held in single precision. Negative halves go up:
// -1.235 gives -1.23, -0.005 gives 0.
float changeRatioRoundedToTwoDecimals(float changeRatio);

// A price rounded to cents: the product p × 100 in single precision, plus 0.5 in
// double precision, truncated toward zero, divided by 100 in single precision.
// 9.995 gives 10.00 (its single-precision product is 999.5).
float priceRoundedToCents(float price);

// A price as the stock summary prints it: t = price × 1000 in single precision cut
// toward zero, q = t / 10 cut toward zero and raised by one when t has a positive
// remainder; the result is q / 100 in single precision. A positive price with a
// third decimal goes up to the next cent (1.231 gives 1.24), a negative one is cut
// toward zero (-1.239 gives -1.23). Values whose thousandfold leaves the 32-bit
// range are held at its ends.
float priceRaisedToCents(float price);

} // namespace qn
