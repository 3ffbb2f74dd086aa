#include "market/model/StockListReplyReader.h"

#include "core/net/QNReplyEnvelope.h"
#include "market/model/StockCodeHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

// A string as it stands between its quotes; escapes are still in place.
struct RawString {
    const char *begin = nullptr;
    const char *end = nullptr;
    bool escaped = false;
    bool ascii = true;

    qsizetype size() const { return end - begin; }
    bool is(const char *text) const
    {
        const size_t n = std::strlen(text);
        return !escaped && size_t(size()) == n && std::memcmp(begin, text, n) == 0;
    }
};

// What an entry's object holds under one key, as far as the entry cares.
enum class ValueKind { Plain, Text, Object };

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

class Reader
{
public:
    Reader(const char *begin, const char *end)
        : m_p(begin)
        , m_end(end)
    {
    }

    const char *position() const { return m_p; }
    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool take(char c)
    {
        skipSpace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    char peek()
    {
        skipSpace();
        return m_p < m_end ? *m_p : '\0';
    }

    // A string, checked as JSON wants it: escapes from the allowed set, no raw control
    // characters, well-formed UTF-8. The reader stands on its opening quote.
    bool string(RawString *out)
    {
        if (!take('"'))
            return false;
        out->begin = m_p;
        out->escaped = false;
        out->ascii = true;
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out->end = m_p++;
                return true;
            }
            if (c == '\\') {
                out->escaped = true;
                if (++m_p == m_end)
                    return false;
                const char e = *m_p++;
                if (e == 'u') {
                    if (m_end - m_p < 4 || !isHex(m_p[0]) || !isHex(m_p[1]) || !isHex(m_p[2]) || !isHex(m_p[3]))
                        return false;
                    m_p += 4;
                } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                    return false;
                }
                continue;
            }
            if (c < 0x20)
                return false;
            if (c < 0x80) {
                ++m_p;
                continue;
            }
            out->ascii = false;
            if (!utf8Sequence())
                return false;
        }
        return false;
    }

    // A number, true, false or null. Numbers with an exponent or many digits are left to
    // the document, which has its own view of what is too large.
    bool plainValue()
    {
        skipSpace();
        if (m_p == m_end)
            return false;
        for (const char *literal : {"true", "false", "null"}) {
            const size_t n = std::strlen(literal);
            if (size_t(m_end - m_p) >= n && std::memcmp(m_p, literal, n) == 0) {
                m_p += n;
                return true;
            }
        }
        const char *start = m_p;
        if (*m_p == '-')
            ++m_p;
        if (m_p == m_end)
            return false;
        if (*m_p == '0') {
            ++m_p;
        } else if (*m_p >= '1' && *m_p <= '9') {
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        } else {
            return false;
        }
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            const char *digits = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == digits)
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E'))
            return false;
        return m_p - start <= 15;
    }

    // Passes over any value without checking it, strings and nesting followed, so the
    // reader lands behind it; the document checks it afterwards.
    bool skipValue()
    {
        skipSpace();
        int depth = 0;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                RawString ignored;
                if (!string(&ignored))
                    return false;
                if (depth == 0)
                    return true;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++m_p;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return true;
                ++m_p;
                if (--depth == 0)
                    return true;
            } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
                return true;
            } else {
                ++m_p;
            }
        }
        return depth == 0;
    }

    // The value of an entry's member: plain values pass, text is kept, an object is
    // entered (the reader stands behind its brace); an array is not this shape.
    bool memberValue(ValueKind *kind, RawString *text)
    {
        const char c = peek();
        if (c == '"') {
            *kind = ValueKind::Text;
            return string(text);
        }
        if (c == '{') {
            ++m_p;
            *kind = ValueKind::Object;
            return true;
        }
        *kind = ValueKind::Plain;
        return c != '[' && plainValue();
    }

private:
    // One multi-byte UTF-8 character: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8Sequence()
    {
        const auto *s = reinterpret_cast<const unsigned char *>(m_p);
        const auto left = m_end - m_p;
        const unsigned char c = s[0];
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (left < length || s[1] < low || s[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (s[i] < 0x80 || s[i] > 0xBF)
                return false;
        }
        m_p += length;
        return true;
    }

    const char *m_p;
    const char *m_end;
};

// The text of a checked string; nothing for an escaped surrogate, which the document
// treats in its own way.
std::optional<QString> textOf(const RawString &raw)
{
    if (!raw.escaped) {
        return raw.ascii ? QString::fromLatin1(raw.begin, raw.size()) : QString::fromUtf8(raw.begin, raw.size());
    }
    QString text;
    text.reserve(raw.size());
    const char *p = raw.begin;
    while (p < raw.end) {
        const char *run = p;
        while (p < raw.end && *p != '\\')
            ++p;
        if (p > run)
            text += QString::fromUtf8(run, p - run);
        if (p == raw.end)
            break;
        const char e = p[1];
        p += 2;
        switch (e) {
        case 'b': text += QLatin1Char('\b'); break;
        case 'f': text += QLatin1Char('\f'); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'u': {
            const char16_t unit = char16_t(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]));
            if (QChar::isSurrogate(unit))
                return std::nullopt;
            text += QChar(unit);
            p += 4;
            break;
        }
        default: text += QLatin1Char(e); break;
        }
    }
    return text;
}

// The code in prefixed form, built in one piece for the usual bare ASCII code.
std::optional<QString> prefixedCodeOf(const RawString &raw)
{
    if (raw.escaped || !raw.ascii || raw.size() < 2) {
        const std::optional<QString> text = textOf(raw);
        if (!text)
            return std::nullopt;
        return qn::stockCodeByPrefixedWithExchangeName(*text);
    }
    if ((raw.begin[0] == 's' && (raw.begin[1] == 'h' || raw.begin[1] == 'z')))
        return QString::fromLatin1(raw.begin, raw.size());
    const char *exchange = raw.begin[0] == '6' ? qn::kShanghaiExchangeName : qn::kShenzhenExchangeName;
    QString code(raw.size() + 2, Qt::Uninitialized);
    QChar *out = code.data();
    out[0] = QLatin1Char(exchange[0]);
    out[1] = QLatin1Char(exchange[1]);
    for (qsizetype i = 0; i < raw.size(); ++i)
        out[i + 2] = QLatin1Char(raw.begin[i]);
    return code;
}

// The inner {"c", "n", "p"} object; the reader stands behind its opening brace.
bool readFields(Reader &reader, QNOptionalAddStocksItem *item)
{
    if (reader.take('}'))
        return true;
    bool seenCode = false, seenName = false, seenSpell = false;
    do {
        RawString key;
        if (!reader.string(&key) || key.escaped || !reader.take(':'))
            return false;
        ValueKind kind;
        RawString text;
        if (!reader.memberValue(&kind, &text) || kind == ValueKind::Object)
            return false;
        bool *seen = key.is("c") ? &seenCode : key.is("n") ? &seenName : key.is("p") ? &seenSpell : nullptr;
        if (!seen)
            continue;
        if (*seen)
            return false;
        *seen = true;
        if (kind != ValueKind::Text)
            continue;
        const std::optional<QString> value = seen == &seenCode ? prefixedCodeOf(text) : textOf(text);
        if (!value)
            return false;
        if (seen == &seenCode)
            item->setCode(*value);
        else if (seen == &seenName)
            item->setName(*value);
        else
            item->setSpell(*value);
    } while (reader.take(','));
    return reader.take('}');
}

// One element of the list: an object with a "data" object gives an entry; any other
// plain value, or an object without one, gives an entry with nothing in it.
bool readEntry(Reader &reader, QNOptionalAddStocksItem *item)
{
    if (!reader.take('{')) {
        ValueKind kind;
        RawString text;
        return reader.memberValue(&kind, &text) && kind != ValueKind::Object;
    }
    if (reader.take('}'))
        return true;
    bool seenData = false;
    do {
        RawString key;
        if (!reader.string(&key) || key.escaped || !reader.take(':'))
            return false;
        const bool isData = key.is("data");
        if (isData) {
            if (seenData)
                return false;
            seenData = true;
        }
        ValueKind kind;
        RawString text;
        if (!reader.memberValue(&kind, &text))
            return false;
        if (kind == ValueKind::Object) {
            if (!isData || !readFields(reader, item))
                return false;
        }
    } while (reader.take(','));
    return reader.take('}');
}

bool readList(Reader &reader, QNOptionalAddStocksItemList *items)
{
    if (!reader.take('['))
        return false;
    if (reader.take(']'))
        return true;
    do {
        QNOptionalAddStocksItem &item = items->emplace_back();
        if (!readEntry(reader, &item))
            return false;
    } while (reader.take(','));
    return reader.take(']');
}

} // namespace

std::optional<QNOptionalAddStocksItemList> StockListReplyReader::read(const QByteArray &body)
{
    Reader reader(body.constData(), body.constData() + body.size());
    // Byte order marks and other leading matter are the document's business.
    if (!reader.take('{'))
        return std::nullopt;
    QNOptionalAddStocksItemList items;
    const char *listBegin = nullptr;
    const char *listEnd = nullptr;
    if (!reader.take('}')) {
        do {
            RawString key;
            if (!reader.string(&key) || key.escaped || !reader.take(':'))
                return std::nullopt;
            if (key.is("data")) {
                if (listBegin || reader.peek() != '[')
                    return std::nullopt;
                listBegin = reader.position();
                // A list of a few thousand entries: room for about all of them at once.
                items.reserve(body.size() / 64);
                if (!readList(reader, &items))
                    return std::nullopt;
                listEnd = reader.position();
            } else if (!reader.skipValue()) {
                return std::nullopt;
            }
        } while (reader.take(','));
        if (!reader.take('}'))
            return std::nullopt;
    }
    if (!listBegin || !reader.atEnd())
        return std::nullopt;

    // The envelope around the list, decoded as a document of its own with an empty
    // list in place: it is small, and its code and message read exactly as always.
    const qsizetype begin = listBegin - body.constData();
    const qsizetype end = listEnd - body.constData();
    const QByteArray envelopeText = body.left(begin) + "[]" + body.mid(end);
    const QJsonDocument document = QJsonDocument::fromJson(envelopeText);
    if (!document.isObject() || !QNReplyEnvelope::fromObject(document.object()).isSuccess())
        return std::nullopt;
    return items;
}
