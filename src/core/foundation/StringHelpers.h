#pragma once

#include <QChar>
#include <QMap>
#include <QString>
#include <QUrl>

// String and URL helpers (the phone code's NSURL(QNQueryDictionary),
// NSString(URLEncoding) and NSString(QN) categories). Pure functions, except for
// the clock in qn_getCurrentTimeStamp().
namespace qn {

// The URL's query as key → value.
// mailto: the address before "?" under "recipient", then the "&"-separated
// "key=value" pairs with both parts percent-decoded (URLDecodedString(); a pair
// that does not decode is left out).
// Any other scheme: the "&"-separated pairs of the query exactly as they are
// written (still percent-encoded); pieces that do not split into exactly two parts
// at "=" are dropped; a later key replaces an earlier one.
QMap<QString, QString> queryDictionary(const QUrl &url);

// Percent-encodes the UTF-8 bytes of every character except ASCII letters, digits
// and "-", ".", "_", "~" (upper-case hexadecimal digits).
QString stringByURLEncoding(const QString &string);

// Replaces every percent escape with the UTF-8 character it encodes; "+" stays.
// A null QString when an escape is malformed or the bytes are not valid UTF-8.
QString URLDecodedString(const QString &string);

// Milliseconds since 1970-01-01 00:00 UTC, printed with "%f"
// ("1469513109123.456000").
QString qn_getCurrentTimeStamp();

// The leading integer of `timeString` (a 32-bit value, 0 when there is none) as
// seconds since 1970, in local time as "yyyy-MM-dd HH:mm:ss".
QString qn_time_getCurrentDateAndTimeWithTimeString(const QString &timeString);

// Whole-string pattern checks; a null or empty string never matches.
// "^1[34578]\d{9}$" (\d is any Unicode decimal digit, as in the platform's ICU patterns)
bool qn_isMobileNumber(const QString &string);
// "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}"
bool qn_isEmailString(const QString &string);
// "[A-Z0-9a-z]+"
bool qn_isLetterOrNumberString(const QString &string);

// Byte length of the GB 18030 encoding (ASCII 1, a Chinese character 2); 0 for null.
int qn_getLengthOfString(const QString &string);

// The text after the last `start` that precedes the first `end` ("sid=abc; path=/"
// with '=' and ';' gives "abc"); "" when there is no end. A start directly after a
// start belongs to the value ("a==b;" gives "=b").
QString searchCharStart(const QString &string, QChar start, QChar end);
QString searchInString(const QString &string, QChar start, QChar end);

} // namespace qn
