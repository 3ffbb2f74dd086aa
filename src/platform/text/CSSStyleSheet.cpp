/*
 * Parses style sheet text into three tables keyed by element name, class, and element.class, each
 * holding declarations appended in sheet order. applyTo looks up an element's keys and applies the
 * lists through applyDeclarations, which reads values with parseColor, parseFontSize and
 * fontWeightFromCss. Unknown properties, unreadable values, at-rules and unsupported selectors are
 * dropped without any error. Later rules win because each declaration overwrites the style fields
 * it sets, in list order.
 */
#include "platform/text/CSSStyleSheet.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace {

QString stripComments(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'/' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            // An unterminated comment drops the rest of the text.
            if (end < 0)
                break;
            i = end + 1;
            continue;
        }
        out += text.at(i);
    }
    return out;
}

// Letters, digits, '-' and '_' only, so "div p", "a:hover" or "[x]" fail and their rules are
// skipped.
bool isIdentifier(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_'))
            return false;
    }
    return true;
}

// "bolder" and "lighter" map to fixed weights rather than relative ones; numbers 1 to 1000 pass
// unchanged (e.g. 700), and anything else keeps `current`.
int fontWeightFromCss(QStringView value, int current)
{
    const QString v = value.toString().toLower();
    if (v == u"bold" || v == u"bolder")
        return QFont::Bold;
    if (v == u"normal")
        return QFont::Normal;
    if (v == u"lighter")
        return QFont::Light;
    bool ok = false;
    const int number = v.toInt(&ok);
    if (ok && number >= 1 && number <= 1000)
        return number;
    return current;
}

} // namespace

void CSSStyleSheet::append(const QString &sheetText)
{
    const QString text = stripComments(sheetText);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype open = text.indexOf(u'{', i);
        const qsizetype semicolon = text.indexOf(u';', i);
        const QString selector = text.mid(i, (open < 0 ? n : open) - i).trimmed();
        // E.g. "@import url(x); p { … }": the ';' comes before the '{', so only the statement up
        // to it is skipped.
        if (selector.startsWith(u'@') && semicolon >= 0 && (open < 0 || semicolon < open)) {
            i = semicolon + 1;   // "@import …;" and friends
            continue;
        }
        // No block left: trailing text without braces is ignored.
        if (open < 0)
            break;
        // Find the matching brace so that nested blocks (@media) are skipped whole.
        int depth = 0;
        qsizetype close = open;
        // E.g. "@media x { p { } } q { }": depth goes 1, 2, 1, 0 and stops at the second '}',
        // skipping the whole media block; unbalanced braces run the body to the end of the text.
        for (; close < n; ++close) {
            if (text.at(close) == u'{')
                ++depth;
            else if (text.at(close) == u'}' && --depth == 0)
                break;
        }
        const QStringView body = QStringView(text).mid(open + 1, close - open - 1);
        i = close + 1;
        // At-rule blocks and any block holding another block are dropped after being skipped over.
        if (selector.startsWith(u'@') || body.contains(u'{'))
            continue;
        const QList<Declaration> declarations = parseDeclarations(body);
        if (declarations.isEmpty())
            continue;
        // A list such as "h1, .note" registers the same declarations under each part.
        for (const QString &part : selector.split(u',')) {
            const QString s = part.trimmed().toLower();
            const qsizetype dot = s.indexOf(u'.');
            // "*" and bare names go to elements, ".x" to classes and "p.x" to element-classes;
            // "p.x.y" fails the identifier test after the first dot and is dropped.
            if (s == u"*" || (dot < 0 && isIdentifier(s))) {
                // Appending keeps later rules for the same key after earlier ones.
                m_byElement[s] += declarations;
            } else if (dot == 0 && isIdentifier(QStringView(s).mid(1))) {
                m_byClass[s.mid(1)] += declarations;
            } else if (dot > 0 && isIdentifier(QStringView(s).left(dot)) && isIdentifier(QStringView(s).mid(dot + 1))) {
                m_byElementClass[s] += declarations;
            }
        }
    }
}

bool CSSStyleSheet::applyTo(TextStyle &style, const QString &element, const QStringList &classes, double baseFontSize) const
{
    bool visible = true;
    if (isEmpty())
        return visible;
    auto apply = [&](const QHash<QString, QList<Declaration>> &rules, const QString &key) {
        const auto it = rules.constFind(key);
        if (it != rules.cend())
            visible = applyDeclarations(*it, style, baseFontSize) && visible;
    };
    apply(m_byElement, QStringLiteral("*"));
    // Keys were lowercased when parsed, but `element` is looked up as passed, so only lower-case
    // element names match.
    apply(m_byElement, element);
    for (const QString &c : classes)
        apply(m_byClass, c.toLower());
    for (const QString &c : classes)
        apply(m_byElementClass, element + u'.' + c.toLower());
    return visible;
}

QList<CSSStyleSheet::Declaration> CSSStyleSheet::parseDeclarations(QStringView text)
{
    QList<Declaration> out;
    for (QStringView part : text.split(u';')) {
        const qsizetype colon = part.indexOf(u':');
        // No colon or an empty property name skips the part; only the first colon splits, so "a:
        // b:c" gives value "b:c".
        if (colon <= 0)
            continue;
        const QString property = part.left(colon).trimmed().toString().toLower();
        QString value = part.mid(colon + 1).trimmed().toString();
        if (value.endsWith(QStringLiteral("!important"), Qt::CaseInsensitive))
            value = value.chopped(10).trimmed();
        if (!property.isEmpty() && !value.isEmpty())
            out.append({property, value});
    }
    return out;
}

bool CSSStyleSheet::applyDeclarations(const QList<Declaration> &declarations, TextStyle &style, double baseFontSize)
{
    bool visible = true;
    for (const Declaration &d : declarations) {
        // Lowercased for keyword tests; colours and font families are read from the original
        // value.
        const QString value = d.value.toLower();
        if (d.property == u"color") {
            const QColor c = parseColor(d.value);
            if (c.isValid())
                style.color = c;
        } else if (d.property == u"background-color" || d.property == u"background") {
            // The background shorthand takes effect only when the whole value is a colour; "none"
            // or "transparent" clears it to an invalid QColor.
            const QColor c = parseColor(d.value);
            if (c.isValid())
                style.backgroundColor = c;
            else if (value == u"none" || value == u"transparent")
                style.backgroundColor = QColor();
        } else if (d.property == u"font-weight") {
            style.fontWeight = fontWeightFromCss(value, style.fontWeight);
        } else if (d.property == u"font-style") {
            if (value == u"italic" || value == u"oblique")
                style.italic = true;
            else if (value == u"normal")
                style.italic = false;
        } else if (d.property == u"font-size") {
            const double size = parseFontSize(value, style.fontSize, baseFontSize);
            if (size > 0)
                style.fontSize = size;
        } else if (d.property == u"font-family") {
            // Only the first family is kept with its quotes removed: "'Open Sans', serif" gives
            // Open Sans.
            QString family = d.value.section(u',', 0, 0).trimmed();
            if (family.size() >= 2 && (family.front() == u'"' || family.front() == u'\''))
                family = family.mid(1, family.size() - 2);
            if (!family.isEmpty())
                style.fontFamily = family;
        } else if (d.property == u"text-decoration" || d.property == u"text-decoration-line") {
            // "none" is checked first, so "none underline" clears both decorations and then sets
            // underline.
            if (value.contains(u"none")) {
                style.underline = false;
                style.strikeOut = false;
            }
            if (value.contains(u"underline"))
                style.underline = true;
            if (value.contains(u"line-through"))
                style.strikeOut = true;
        } else if (d.property == u"text-align") {
            if (value == u"left" || value == u"start")
                style.alignment = Qt::AlignLeft;
            else if (value == u"right" || value == u"end")
                style.alignment = Qt::AlignRight;
            else if (value == u"center")
                style.alignment = Qt::AlignHCenter;
            else if (value == u"justify")
                style.alignment = Qt::AlignJustify;
        } else if (d.property == u"display") {
            // The last display declaration in the list decides, so display:block after
            // display:none shows the element again.
            visible = value != u"none";
        }
    }
    return visible;
}

QColor CSSStyleSheet::parseColor(QStringView input)
{
    const QString value = input.trimmed().toString().toLower();
    if (value.isEmpty())
        return QColor();
    // Both "rgb" and "rgba" match this prefix; only comma-separated arguments are read, and three
    // or four parts are accepted by either name.
    if (value.startsWith(QStringLiteral("rgb"))) {
        const qsizetype open = value.indexOf(u'(');
        const qsizetype close = value.lastIndexOf(u')');
        if (open < 0 || close < open)
            return QColor();
        const QStringList parts = value.mid(open + 1, close - open - 1).split(u',');
        if (parts.size() != 3 && parts.size() != 4)
            return QColor();
        int channels[3];
        for (int i = 0; i < 3; ++i) {
            const QString p = parts.at(i).trimmed();
            const bool percent = p.endsWith(u'%');
            bool ok = false;
            const double v = (percent ? p.chopped(1) : p).toDouble(&ok);
            // Clamped while still a double: 1e10 would not fit the int, and NaN
            // or an infinity is no colour at all.
            if (!ok || !std::isfinite(v))
                return QColor();
            const double channel = percent ? std::clamp(v, 0.0, 100.0) * 2.55 : std::clamp(v, 0.0, 255.0);
            // E.g. "50%" gives 127.5, rounded to 128; "300" clamps to 255.
            channels[i] = int(channel + 0.5);
        }
        QColor c(channels[0], channels[1], channels[2]);
        if (parts.size() == 4) {
            bool ok = false;
            const double a = parts.at(3).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(a))
                return QColor();
            c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
        }
        return c;
    }
    QColor c = QColor::fromString(value);
    // Legacy bare hex, such as "f00", is retried with '#' when it is not a colour name.
    if (!c.isValid() && (value.size() == 3 || value.size() == 6)) {
        bool hex = true;
        for (QChar ch : value)
            hex = hex && isxdigit(ch.toLatin1());
        if (hex)
            c = QColor::fromString(u'#' + value);
    }
    return c;
}

double CSSStyleSheet::parseFontSize(QStringView input, double currentSize, double baseFontSize)
{
    const QString value = input.trimmed().toString().toLower();
    static const QHash<QString, double> keywords{
        {QStringLiteral("xx-small"), 0.5625}, {QStringLiteral("x-small"), 0.625}, {QStringLiteral("small"), 0.8125},
        {QStringLiteral("medium"), 1.0},      {QStringLiteral("large"), 1.125},   {QStringLiteral("x-large"), 1.5},
        {QStringLiteral("xx-large"), 2.0},    {QStringLiteral("xxx-large"), 3.0}};
    // Keywords scale the base size: "large" at base 16 gives 18.
    if (const auto it = keywords.constFind(value); it != keywords.cend())
        return baseFontSize * *it;
    // E.g. "smaller" at 15 gives 12.5 and "larger" gives 18.
    if (value == u"smaller")
        return currentSize / 1.2;
    if (value == u"larger")
        return currentSize * 1.2;
    qsizetype unitAt = 0;
    // Only digits and dots are taken, so "-2px" or "1e2px" yield no number and -1, while ".5em"
    // reads 0.5.
    while (unitAt < value.size() && (value.at(unitAt).isDigit() || value.at(unitAt) == u'.'))
        ++unitAt;
    bool ok = false;
    const double number = QStringView(value).left(unitAt).toDouble(&ok);
    if (!ok || number <= 0)
        return -1;
    const QStringView unit = QStringView(value).mid(unitAt).trimmed();
    double size = -1;
    // E.g. "12pt" gives 16, "1.5em" or "150%" at current 14 give 21, and an unknown unit such as
    // "vh" gives -1.
    if (unit.isEmpty() || unit == u"px")
        size = number;
    else if (unit == u"pt")
        size = number * 4.0 / 3.0;
    else if (unit == u"em")
        size = number * currentSize;
    else if (unit == u"rem")
        size = number * baseFontSize;
    else if (unit == u"%")
        size = number * currentSize / 100.0;
    // A runaway size would only make one message unreadable and the layout slow.
    return size > 0 ? std::min(size, 1000.0) : -1;
}
