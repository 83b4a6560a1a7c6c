/*
 * Parses a JSON text in one forward pass into a flat vector of nodes, and turns single nodes back
 * into strings or QJsonValue on request. parse() hands the text to JsonTapeParser, whose value(),
 * object() and array() call one another recursively; containers push their node before their
 * children and close it after them. Nodes hold 32-bit offsets into the text instead of copies, so
 * the text must stay alive while they are read. The decoding methods do not check bytes again:
 * they rely on the parser having validated escapes and UTF-8.
 */
#include "JsonTape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// QJsonDocument's own limit on nested arrays and objects.
constexpr int kNestingLimit = 1024;

bool isDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(uchar c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(uchar c)
{
    if (isDigit(c))
        return c - '0';
    // Setting bit 0x20 folds upper case to lower, so 'B' and 'b' both give 11. The result has
    // meaning only for a hex digit, which the parser has checked by then.
    return (c | 0x20) - 'a' + 10;
}

// Whether none of eight bytes is a quote, a backslash or outside ASCII: the bytes a string scan can skip.
bool plainEight(const uchar* p)
{
    quint64 x;
    // Copying the bytes avoids a misaligned read, since `p` can point anywhere in the text.
    std::memcpy(&x, p, sizeof x);
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    // XOR with a repeated character turns each matching byte into zero, and this sets the high bit
    // of a zero byte. A borrow can also mark a byte above a real match, which does no harm because
    // only "any match at all" is asked.
    const auto hasZeroByte = [](quint64 v) { return (v - ones) & ~v & highs; };
    return !((hasZeroByte(x ^ (ones * '"')) | hasZeroByte(x ^ (ones * '\\')) | x) & highs);
}

// The end of the well-formed UTF-8 sequence at `p` (a byte from 0x80 up), or null: no overlong forms, no
// surrogates, nothing past U+10FFFF.
const uchar* skipUtf8(const uchar* p, const uchar* end)
{
    // Only the second byte has a range that depends on the lead. ED A0 80 would be the surrogate
    // U+D800 and is refused because A0 exceeds 9F; the raised minimum after E0 and F0 refuses
    // overlong forms, and the lowered maximum after F4 stops at U+10FFFF.
    const uchar lead = p[0];
    int trail = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead == 0xE0) {
        trail = 2;
        low = 0xA0;
    } else if (lead == 0xED) {
        trail = 2;
        high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        trail = 2;
    } else if (lead == 0xF0) {
        trail = 3;
        low = 0x90;
    } else if (lead == 0xF4) {
        trail = 3;
        high = 0x8F;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        trail = 3;
    } else {
        return nullptr;
    }
    // The length test comes first so that a sequence cut off by the end of the text is not read
    // past it.
    if (end - p <= trail || p[1] < low || p[1] > high)
        return nullptr;
    for (int i = 2; i <= trail; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return nullptr;
    }
    return p + trail + 1;
}

bool startsWithByteOrderMark(const uchar* p, const uchar* end)
{
    return end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

// QJsonDocument keeps a whole number that fits 64 bits as an integer, however it was written.
bool wholeInt64(double d, qint64* out)
{
    // Written as a negated range so that NaN is refused too. 2^63 is excluded because the cast
    // below would overflow, while -2^63 fits exactly.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::trunc(d) != d)
        return false;
    *out = qint64(d);
    return true;
}

} // namespace

// A recursive descent parser for a single run. On success each parsing method leaves m_p just past
// what it read; on failure it returns false with position, depth and nodes left as they are, since
// the whole parse ends there and JsonTape::parse() clears the nodes.
class JsonTapeParser {
public:
    JsonTapeParser(std::vector<JsonTape::Node>& nodes, QByteArrayView text)
        : m_nodes(nodes), m_base(reinterpret_cast<const uchar*>(text.data())), m_p(m_base),
          m_end(m_base + text.size())
    {}

    JsonTape::Error run()
    {
        // Offsets still count from m_base, so they include a skipped mark. A text that is nothing
        // but the mark is not skipped and fails the next test.
        if (startsWithByteOrderMark(m_p, m_end) && m_end - m_p > 3)
            m_p += 3;
        // Only an object or array may stand at the top; a bare 1 or "a" is invalid.
        if (!eatSpace() || (*m_p != '{' && *m_p != '['))
            return JsonTape::Error::invalidJson;
        if (!value())
            return m_error;
        eatSpace();
        return m_p < m_end ? JsonTape::Error::invalidJson : JsonTape::Error::none;
    }

private:
    quint32 offset(const uchar* at) const { return quint32(at - m_base); }

    // Gives back an index, not a reference, because pushing children can reallocate the vector.
    quint32 push(JsonTape::Type type, const uchar* begin)
    {
        JsonTape::Node& n = m_nodes.emplace_back();
        n.type = type;
        n.begin = offset(begin);
        return quint32(m_nodes.size() - 1);
    }

    // Must run after the children are pushed and m_p has passed the value, as both `end` and
    // `next` are taken from the current state. For [1,2] at the start of a text the array is node
    // 0 with count 2, end 5 and next 3.
    void close(quint32 index, quint32 count)
    {
        JsonTape::Node& n = m_nodes[index];
        n.count = count;
        n.end = offset(m_p);
        n.next = quint32(m_nodes.size());
    }

    bool eatSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
        return m_p < m_end;
    }

    // The next structural character, consumed; 0 for anything else or the end.
    uchar nextToken()
    {
        if (!eatSpace())
            return 0;
        // The character is consumed even when it is not structural; callers treat the 0 as a
        // failure, so it need not be put back.
        const uchar c = *m_p++;
        switch (c) {
        case '{':
        case '}':
        case '[':
        case ']':
        case ':':
        case ',':
        case '"':
            return c;
        default:
            return 0;
        }
    }

    bool literal(const char* rest, qsizetype length, JsonTape::Type type, bool flag)
    {
        // What follows the word is not checked here: in [truex] the x is refused by the
        // nextToken() call after the element.
        if (m_end - m_p < length || std::memcmp(m_p, rest, size_t(length)) != 0)
            return false;
        const quint32 index = push(type, m_p - 1);
        m_p += length;
        m_nodes[index].flag = flag;
        close(index, 0);
        return true;
    }

    bool value()
    {
        // Reads without a bounds check, so callers must first make sure that a character is left,
        // as eatSpace() does.
        switch (*m_p++) {
        case 'n':
            return literal("ull", 3, JsonTape::Type::null, false);
        case 't':
            return literal("rue", 3, JsonTape::Type::boolean, true);
        case 'f':
            return literal("alse", 4, JsonTape::Type::boolean, false);
        case '"':
            return string();
        case '[':
            return array();
        case '{':
            return object();
        default:
            // number() needs its first character back. Any other unexpected character comes here
            // too and fails there, because the conversion finds no digits.
            --m_p;
            return number();
        }
    }

    bool object()
    {
        // Bounds the recursion here and in toJsonValue(): 1024 levels pass, the next one fails.
        // The depth is lowered only on success, since a failure ends the parse.
        if (++m_depth > kNestingLimit)
            return false;
        const quint32 index = push(JsonTape::Type::object, m_p - 1);
        quint32 count = 0;
        uchar token = nextToken();
        while (token == '"') {
            if (!string() || nextToken() != ':' || !eatSpace() || !value())
                return false;
            ++count;
            token = nextToken();
            if (token != ',')
                break;
            token = nextToken();
            // Refuses {"a":1,}; otherwise the loop would end on this brace and the object would be
            // accepted.
            if (token == '}')
                return false;
        }
        if (token != '}')
            return false;
        --m_depth;
        close(index, count);
        return true;
    }

    bool array()
    {
        if (++m_depth > kNestingLimit)
            return false;
        const quint32 index = push(JsonTape::Type::array, m_p - 1);
        quint32 count = 0;
        if (!eatSpace())
            return false;
        // The empty array is handled apart so that the loop can demand a value after each comma:
        // in [1,] the bracket reaches value() and fails as a number.
        if (*m_p == ']') {
            ++m_p;
        } else {
            for (;;) {
                if (!eatSpace() || !value())
                    return false;
                ++count;
                const uchar token = nextToken();
                if (token == ']')
                    break;
                if (token != ',')
                    return false;
            }
        }
        --m_depth;
        close(index, count);
        return true;
    }

    // From just after the opening quote.
    bool string()
    {
        const uchar* start = m_p;
        bool escaped = false;
        for (;;) {
            // Jumps over plain text in blocks. A block with a quote, backslash or non-ASCII byte
            // is left to the single steps below, which return here after each one.
            while (m_end - m_p >= 8 && plainEight(m_p))
                m_p += 8;
            if (m_p >= m_end)
                return false;
            const uchar c = *m_p;
            if (c == '"')
                break;
            if (c == '\\') {
                escaped = true;
                if (++m_p >= m_end)
                    return false;
                // Any other escaped byte stands for itself, as QJsonDocument reads it.
                if (*m_p++ == 'u') {
                    if (m_end - m_p < 4)
                        return false;
                    for (int i = 0; i < 4; ++i) {
                        if (!isHexDigit(m_p[i]))
                            return false;
                    }
                    m_p += 4;
                }
            } else if (c < 0x80) {
                // Raw control characters, such as a line break inside the quotes, are accepted
                // here.
                ++m_p;
            } else {
                const uchar* after = skipUtf8(m_p, m_end);
                if (!after) {
                    // The one place that replaces the default error, which lets the caller tell
                    // bad encoding from bad syntax.
                    m_error = JsonTape::Error::invalidUtf8;
                    return false;
                }
                m_p = after;
            }
        }
        const quint32 index = push(JsonTape::Type::string, start);
        JsonTape::Node& n = m_nodes[index];
        // Taken before the closing quote is stepped over, so the range holds only the content; an
        // empty string has begin equal to end.
        n.end = offset(m_p);
        n.flag = escaped || startsWithByteOrderMark(start, m_p);
        ++m_p;
        n.next = index + 1;
        return true;
    }

    // QJsonDocument's number forms: its scan, then a conversion that must take the whole of it.
    bool number()
    {
        const uchar* start = m_p;
        bool plainInteger = true;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // A leading zero ends the whole part: in [012] the scan stops after 0, and the 1 that
        // follows is refused as a token.
        if (m_p < m_end && *m_p == '0') {
            ++m_p;
        } else {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && *m_p == '.') {
            plainInteger = false;
            ++m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            plainInteger = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '-' || *m_p == '+'))
                ++m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(m_p);
        const quint32 index = push(JsonTape::Type::number, start);
        // Holding a reference is fine here because nothing more is pushed before the method
        // returns.
        JsonTape::Node& n = m_nodes[index];
        close(index, 0);
        if (plainInteger) {
            long long whole = 0;
            const auto [ptr, ec] = std::from_chars(first, last, whole);
            // A whole number too large for 64 bits, such as 9223372036854775808, fails this
            // conversion and falls through to be held as a double.
            if (ec == std::errc() && ptr == last) {
                n.flag = true;
                n.integer = whole;
                return true;
            }
        }
        double real = 0;
        const auto [ptr, ec] = std::from_chars(first, last, real);
        // The scan is looser than the conversion: "1e" is scanned whole but only "1" converts, so
        // `ptr` stops short and the number is refused. One too large for a double, such as 1e400,
        // is refused by the error code.
        if (ec != std::errc() || ptr != last)
            return false;
        qint64 whole = 0;
        // Makes 1e3 and 1000.0 the same integer node as 1000. The flag also says which union
        // member is set, so readers must test it first.
        if (wholeInt64(real, &whole)) {
            n.flag = true;
            n.integer = whole;
        } else {
            n.real = real;
        }
        return true;
    }

    std::vector<JsonTape::Node>& m_nodes;
    const uchar* m_base;
    const uchar* m_p;
    const uchar* m_end;
    int m_depth = 0;
    JsonTape::Error m_error = JsonTape::Error::invalidJson;
};

JsonTape::Error JsonTape::parse(QByteArrayView text)
{
    // Clearing keeps the capacity, so a tape used for many texts seldom allocates; trim() gives
    // back what grew too large.
    m_nodes.clear();
    m_text = text;
    // Positions are 32 bits.
    if (text.size() >= qsizetype(0xFFFFFFFFu))
        return Error::invalidJson;
    const Error error = JsonTapeParser(m_nodes, text).run();
    // A failed parse leaves an empty tape, not a partial one, so callers must check the error
    // before they read even node 0.
    if (error != Error::none)
        m_nodes.clear();
    return error;
}

QString JsonTape::string(quint32 index) const
{
    const Node& n = m_nodes[index];
    const uchar* p = reinterpret_cast<const uchar*>(m_text.data()) + n.begin;
    const uchar* end = reinterpret_cast<const uchar*>(m_text.data()) + n.end;
    // Without escapes QJsonDocument converts the bytes as they are, which drops a leading byte order mark.
    if (!n.flag || !std::memchr(p, '\\', size_t(end - p)))
        return QString::fromUtf8(reinterpret_cast<const char*>(p), end - p);
    // Never more UTF-16 units than bytes: escapes shrink, four-byte sequences give two units.
    QString out(end - p, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const first = o;
    while (p < end) {
        const uchar c = *p;
        if (c == '\\') {
            // Reading one byte ahead stays inside the string, because the parser accepts a
            // backslash only with a byte after it.
            const uchar e = p[1];
            p += 2;
            switch (e) {
            case 'b':
                *o++ = 0x8;
                break;
            case 'f':
                *o++ = 0xC;
                break;
            case 'n':
                *o++ = 0xA;
                break;
            case 'r':
                *o++ = 0xD;
                break;
            case 't':
                *o++ = 0x9;
                break;
            // Each escape gives one UTF-16 unit, so a surrogate pair written as two escapes comes
            // out in the right order without being joined.
            case 'u':
                *o++ = char16_t(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 |
                                hexValue(p[3]));
                p += 4;
                break;
            // Covers the quote, backslash and slash as well as unknown escapes: \q gives q.
            default:
                *o++ = e;
                break;
            }
        } else if (c < 0x80) {
            *o++ = c;
            ++p;
        } else if (c < 0xE0) {
            *o++ = char16_t((c & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            *o++ = char16_t((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            p += 3;
        } else {
            // F0 9F 98 80 gives U+1F600, stored as the units D83D and DE00.
            const char32_t u = char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                               char32_t(p[2] & 0x3F) << 6 | char32_t(p[3] & 0x3F);
            *o++ = QChar::highSurrogate(u);
            *o++ = QChar::lowSurrogate(u);
            p += 4;
        }
    }
    out.truncate(o - first);
    return out;
}

bool JsonTape::escaped(quint32 index) const
{
    const Node& n = m_nodes[index];
    // The flag alone is not enough, as a leading byte order mark sets it too; testing it first
    // spares plain strings the search.
    return n.flag && std::memchr(m_text.data() + n.begin, '\\', size_t(n.end - n.begin));
}

QString JsonTape::keyText(quint32 index) const
{
    const Node& n = m_nodes[index];
    const uchar* p = reinterpret_cast<const uchar*>(m_text.data()) + n.begin;
    const uchar* end = reinterpret_cast<const uchar*>(m_text.data()) + n.end;
    // The escaped form is decoded with its mark; the plain one loses it in the conversion.
    if (!escaped(index) && startsWithByteOrderMark(p, end))
        return QChar(0xFEFF) + string(index);
    return string(index);
}

bool JsonTape::stringEquals(quint32 index, QLatin1StringView key) const
{
    const Node& n = m_nodes[index];
    if (escaped(index))
        return string(index) == key;
    return qsizetype(n.end - n.begin) == key.size() &&
           std::memcmp(m_text.data() + n.begin, key.data(), size_t(key.size())) == 0;
}

QJsonValue JsonTape::toJsonValue(quint32 index) const
{
    const Node& n = m_nodes[index];
    switch (n.type) {
    case Type::null:
        return QJsonValue(QJsonValue::Null);
    case Type::boolean:
        return QJsonValue(n.flag);
    case Type::number:
        // Passing the integer on as it is keeps values such as 9007199254740993, which a double
        // would round.
        return n.flag ? QJsonValue(n.integer) : QJsonValue(n.real);
    case Type::string:
        return QJsonValue(string(index));
    case Type::array: {
        QJsonArray array;
        quint32 at = index + 1;
        for (quint32 i = 0; i < n.count; ++i) {
            array.append(toJsonValue(at));
            // Following `next` skips everything nested in the element; index plus one would land
            // inside it.
            at = m_nodes[at].next;
        }
        return array;
    }
    case Type::object: {
        // QJsonDocument keeps a key led by a raw byte order mark apart from the same key without it,
        // though both read alike; only it can build such an object.
        for (quint32 at = index + 1, i = 0; i < n.count; ++i, at = m_nodes[at + 1].next) {
            const Node& key = m_nodes[at];
            if (!escaped(at) &&
                startsWithByteOrderMark(reinterpret_cast<const uchar*>(m_text.data()) + key.begin,
                                        reinterpret_cast<const uchar*>(m_text.data()) + key.end))
                return QJsonDocument::fromJson(m_text.sliced(n.begin, n.end - n.begin).toByteArray())
                    .object();
        }
        // A repeated key keeps its last value, as in QJsonDocument.
        QJsonObject object;
        quint32 at = index + 1;
        for (quint32 i = 0; i < n.count; ++i) {
            // Inserting in document order is what makes the last of repeated keys win.
            object.insert(string(at), toJsonValue(at + 1));
            at = m_nodes[at + 1].next;
        }
        return object;
    }
    }
    return QJsonValue();
}

void JsonTape::trim()
{
    constexpr size_t kKept = 4096;
    // Tests the capacity and not the size, because parse() clears the nodes without freeing their
    // memory.
    if (m_nodes.capacity() > kKept) {
        // Clearing has to come first: shrinking only gives back space beyond the nodes still held.
        m_nodes.clear();
        m_nodes.shrink_to_fit();
    }
    // Runs whether or not the nodes were freed, so nodes that remain no longer have a text behind
    // them and must not be read until the next parse().
    m_text = {};
}
