// The tape must accept, reject and read exactly like QJsonDocument::fromJson, so these tests compare the two
// on hand-picked corners and on many damaged copies of recorded CLI lines.

#include "agent/CliFixtures.h"

#include <support/JsonReaderDifferential.h>

#include <agent/stream/JsonFieldReader.h>
#include <agent/stream/JsonTape.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The three results both parsers are reduced to. QJsonDocument reports many kinds of syntax error;
// here they all count as invalidJson, and only illegal UTF-8 is kept apart.
enum class Outcome { accepted, invalidJson, invalidUtf8 };

// Percent-encodes what is not plain ASCII text, so control bytes and broken UTF-8 stay visible in
// a failure message, while the listed JSON punctuation stays readable. The cut at 300 bytes comes
// before the encoding, so the result can be longer than that.
std::string printable(const QByteArray& bytes)
{
    return bytes.left(300).toPercentEncoding(" []{},:\"").toStdString();
}

// A rejected text leaves compact empty, so two rejections also compare equal on that field and the
// outcome alone decides.
struct Parsed {
    Outcome outcome;
    QByteArray compact; // the value written back, when accepted
};

Parsed byQt(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Has to come before the general check below, which would report bad UTF-8 as invalidJson.
    if (error.error == QJsonParseError::IllegalUTF8String)
        return {Outcome::invalidUtf8, {}};
    if (error.error != QJsonParseError::NoError)
        return {Outcome::invalidJson, {}};
    return {Outcome::accepted, document.toJson(QJsonDocument::Compact)};
}

Parsed byTape(const QByteArray& text)
{
    JsonTape tape;
    switch (tape.parse(text)) {
    case JsonTape::Error::invalidUtf8:
        return {Outcome::invalidUtf8, {}};
    case JsonTape::Error::invalidJson:
        return {Outcome::invalidJson, {}};
    case JsonTape::Error::none:
        break;
    }
    // Index 0 is read as the root of the document, so the tape's whole tree is rebuilt as Qt
    // values and written by the same Qt writer as in byQt. Differences in the output therefore
    // come from the parsing.
    const QJsonValue value = tape.toJsonValue(0);
    // QJsonDocument takes only an object or an array at the top. A scalar root would turn into an
    // empty array here, so a wrongly accepted scalar shows up in the outcome comparison, not in
    // its written value.
    const QJsonDocument document =
        value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return {Outcome::accepted, document.toJson(QJsonDocument::Compact)};
}

// Uses EXPECT throughout, so one differing text does not keep the rest of a table from being
// compared. The field reader is compared even when both parsers reject the text.
void expectSameAsQt(const QByteArray& text)
{
    const Parsed qt = byQt(text);
    const Parsed tape = byTape(text);
    EXPECT_EQ(int(tape.outcome), int(qt.outcome)) << printable(text);
    EXPECT_EQ(tape.compact, qt.compact) << printable(text);
    // The field reader finds each key and map member that QJsonObject finds.
    const std::optional<std::string> differs = JsonReaderDifferential::mismatch(text);
    EXPECT_FALSE(differs.has_value()) << differs.value_or("") << " in " << printable(text);
}

TEST(JsonTape, CornersReadAsQJsonDocumentReadsThem)
{
    // The entries are built from C strings, so a raw zero byte would end the text early; the zero
    // character is written as a JSON escape instead. Some literals are split after \xbf because a
    // following "a" would be read as one more hex digit of the escape.
    const QByteArray corners[] = {
        // numbers, including the loose forms QJsonDocument takes
        "[0]",
        "[-0]",
        "[-0.0]",
        "[1.]",
        "[.5]",
        "[-.5]",
        "[1.e5]",
        "[1E+2]",
        "[0e5]",
        "[1e]",
        "[1e+]",
        "[.]",
        "[-]",
        "[.e1]",
        "[00]",
        "[-00]",
        "[+1]",
        "[1.5e]",
        "[1.0]",
        "[5e-324]",
        "[1e-320]",
        "[1e-400]",
        "[1e400]",
        "[-1e400]",
        "[1.7976931348623157e308]",
        "[1.8e308]",
        "[9223372036854775807]",
        "[9223372036854775808]",
        "[-9223372036854775808]",
        "[-9223372036854775809]",
        "[9223372036854775807.0]",
        "[123456789012345678901234567890]",
        "[1 2]",
        "[1\x0b]",
        // literals
        "[true]",
        "[true ]",
        "[tru]",
        "[nul]",
        "[null]",
        "[false]",
        "[fals]",
        "[nulll]",
        // strings and escapes
        "[\"\\ud800\"]",
        "[\"\\ud83d\\ude00\"]",
        "[\"\\u00e9\"]",
        "[\"\\u00\"]",
        "[\"\\uZZZZ\"]",
        "[\"\\x\"]",
        "[\"\\/\"]",
        "[\"\\u0000\"]",
        "[\"\\\xc3\xa9\"]",
        "[\"\\\xc3\xc3\xa9\"]",
        "[\"x\\\"]",
        "[\"\x01\t\"]",
        "[\"\x7f\"]",
        "[\"\xef\xbf\xbe\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xc0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "[\"\xf5\x80\x80\x80\"]",
        "[\"\xe0\xa0\"]",
        "[\"\xe0\x9f\xbf\"]",
        "[\"\xf0\x8f\xbf\xbf\"]",
        "[\"\xf0\x9f\x98\x80 \xea\xb0\x80\"]",
        "[\"\xc3\"]",
        "[\"a",
        "[\"a\\",
        // a byte order mark: skipped before the document, dropped at the start of a plain string
        "\xef\xbb\xbf{}",
        "\xef\xbb\xbf",
        "{}\xef\xbb\xbf",
        "[\xef\xbb\xbf 1]",
        "[\"\xef\xbb\xbfx\"]",
        "[\"\xef\xbb\xbfx\\n\"]",
        "[\"x\xef\xbb\xbf\"]",
        "{\"\xef\xbb\xbfk\":1}",
        "{\"a\":1,\"\xef\xbb\xbf"
        "a\":2}",
        "{\"\xef\xbb\xbf"
        "a\":1,\"a\":2,\"\\u0061\":3}",
        "{\"type\":\"x\",\"modelUsage\":{\"a\":{\"inputTokens\":\"x\"},\"a\":{}}}",
        // structure
        "",
        " ",
        "[]",
        "{}",
        " [1] ",
        "[1]\n\n",
        "[1]x",
        "[] []",
        "\"user\"",
        "5",
        "null",
        "{\"a\" 1}",
        "{\"a\":}",
        "{\"a\":1,}",
        "[,1]",
        "[1,]",
        "{,}",
        "{\"a\":1,\"a\":2}",
        "{\"\":1}",
        "[\x0c]",
        "{\"a\":[}",
        "{\"b\":1,\"a\":{\"c\":[1,{\"d\":null}]}}",
        "[\xff]",
        "{1:2}",
        "{\"a\":1 \"b\":2}",
    };
    for (const QByteArray& text : corners)
        expectSameAsQt(text);
}

TEST(JsonTape, NestingStopsWhereQJsonDocumentStops)
{
    // One depth on each side of QJsonDocument's limit of 1024 nested containers. Arrays and
    // objects are tried separately, since each kind of bracket must count towards the limit.
    for (const int depth : {1024, 1025}) {
        const QByteArray arrays = QByteArray(depth, '[') + QByteArray(depth, ']');
        expectSameAsQt(arrays);
        QByteArray objects;
        for (int i = 0; i < depth; ++i)
            objects += "{\"a\":";
        // The innermost value is a number, so it adds no level: depth 2 gives {"a":{"a":1}}.
        objects += "1" + QByteArray(depth, '}');
        expectSameAsQt(objects);
    }
}

// Every recorded line, then thousands of copies with one or two bytes deleted, inserted or replaced.
TEST(JsonTape, DamagedRecordedLinesReadAsQJsonDocumentReadsThem)
{
    QList<QByteArray> lines;
    const QDir folder(CliFixtures::path({}));
    for (const QString& name : folder.entryList({u"*.jsonl"_s}, QDir::Files))
        lines += CliFixtures::lines(name);
    // Stops the test when the fixture folder is missing or nearly empty. With no lines the loops
    // would prove nothing, and the remainder by lines.size() below would divide by zero.
    ASSERT_GT(lines.size(), 40);
    for (const QByteArray& line : lines)
        expectSameAsQt(line);

    // Bytes that make or break structure, escapes, numbers and UTF-8.
    static const char kBytes[] = "\"\\{}[],: 0.e-+u9nt\x80\xbf\xc3\xe0\xed\xef\xbb\xf0\xf4\xff\t\n\x01";
    // The explicit length drops only the terminating zero of the literal.
    const QByteArray alphabet(kBytes, sizeof kBytes - 1);
    // A fixed seed makes the same damage on each run, so a failure can be repeated. Adding a
    // recorded line, or changing the number or order of the draws, changes the texts that follow.
    std::mt19937 random(20261212);
    int accepted = 0;
    int rejected = 0;
    for (int round = 0; round < 12000; ++round) {
        QByteArray text = lines.at(int(random() % lines.size()));
        const int edits = 1 + int(random() % 2);
        for (int e = 0; e < edits; ++e) {
            // Drawn from the present size, because a first edit may have changed the length. The
            // text must not be empty here, or the remainder would divide by zero.
            const qsizetype at = qsizetype(random() % quint32(text.size()));
            const char byte = alphabet.at(int(random() % alphabet.size()));
            switch (random() % 5) {
            case 0:
                text.remove(at, 1);
                break;
            case 1:
                text.insert(at, byte);
                break;
            case 2: {
                // A key or string led by a byte order mark.
                const qsizetype quote = text.indexOf('"', at);
                // The quote found may also be a closing one. The mark then lands outside the
                // string and tests the structure instead. With no quote after the position the
                // text stays as it is.
                if (quote >= 0)
                    text.insert(quote + 1, "\xef\xbb\xbf");
                break;
            }
            case 3: {
                // A member written twice, the copy later in its object.
                const qsizetype key = text.indexOf("\":", at);
                // The test for key > 0 covers both "not found" and a match at the very start,
                // where key - 1 would be -1 and lastIndexOf would search from the end.
                const qsizetype open = key > 0 ? text.lastIndexOf('"', key - 1) : -1;
                const qsizetype comma = key > 0 ? text.indexOf(',', key) : -1;
                // For {"a":1,"b":2} with at 0, key is 3, open is 1 and comma is 6, so "a":1, is
                // copied to position 7 and gives {"a":1,"a":1,"b":2}. A comma inside the value
                // cuts the copy short: {"a":[1,2]} becomes {"a":[1,"a":[1,2]}, which must be
                // rejected.
                if (open >= 0 && comma > key)
                    text.insert(comma + 1, text.mid(open, comma - open + 1));
                break;
            }
            default:
                // The drawn byte can equal the old one, so some rounds compare an undamaged line.
                text[at] = byte;
                break;
            }
        }
        // Repeats the steps of expectSameAsQt because the outcome is needed for the counters, and
        // uses ASSERT so that the first difference ends the run.
        const Parsed qt = byQt(text);
        const Parsed tape = byTape(text);
        ASSERT_EQ(int(tape.outcome), int(qt.outcome)) << printable(text);
        ASSERT_EQ(tape.compact, qt.compact) << printable(text);
        const std::optional<std::string> differs = JsonReaderDifferential::mismatch(text);
        ASSERT_FALSE(differs.has_value()) << differs.value_or("") << " in " << printable(text);
        (qt.outcome == Outcome::accepted ? accepted : rejected) += 1;
    }
    // Both sides of the comparison were exercised.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(rejected, 1000);
}

TEST(JsonFieldReader, RepeatedKeysKeepTheirLastValue)
{
    // Text, object and map member each appear twice with different values, so a reader that stops
    // at the first copy gives "first" or 1.
    const QByteArray text =
        R"({"a":"first","n":{"x":1},"a":"last","n":{"x":2},"m":{"k":{"v":1},"k":{"v":2}}})";
    JsonTape tape;
    ASSERT_EQ(tape.parse(text), JsonTape::Error::none);
    JsonFieldReader r(tape);
    EXPECT_EQ(r.text("a"_L1), u"last"_s);
    EXPECT_EQ(r.object("n"_L1, [](JsonFieldReader& n) { return n.integer("x"_L1); }),
              std::optional(std::optional<qint64>(2)));
    const auto map = r.objectMap("m"_L1, [](JsonFieldReader& v) { return v.integer("v"_L1).value_or(0); });
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->value(u"k"_s), 2);
    // A repeated key must not count as a failed read.
    EXPECT_FALSE(r.failed());
}

TEST(JsonFieldReader, EscapedKeysAreFoundByWhatTheySay)
{
    const QByteArray text = R"({"\u0074ype":"x","t\u0065xt":"y","\u00e9":"z"})";
    JsonTape tape;
    ASSERT_EQ(tape.parse(text), JsonTape::Error::none);
    JsonFieldReader r(tape);
    EXPECT_EQ(r.text("type"_L1), u"x"_s);
    EXPECT_EQ(r.text("text"_L1), u"y"_s);
    EXPECT_EQ(r.text("e"_L1), std::nullopt);
}

TEST(JsonFieldReader, WholeNumbersWrittenAsFractionsAreIntegers)
{
    struct Case {
        const char* value;
        std::optional<qint64> integer; // none: the read fails
    };
    // 9223372036854775807 has no exact double; it would round up to 2^63, which is out of range.
    // The largest and smallest integers can therefore pass only if their digits are read exactly.
    const Case cases[] = {
        {"7", 7},
        {"7.0", 7},
        {"7e2", 700},
        {"-0.0", 0},
        {"7.5", {}},
        {"1e30", {}},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", {}},
        {"\"7\"", {}},
        {"true", {}},
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray(R"({"n":)") + c.value + "}";
        JsonTape tape;
        // Each value is valid JSON, so a refusal has to come from the field reader and not from
        // the parse. A new tape and reader per case keep one failure from reaching the next.
        ASSERT_EQ(tape.parse(text), JsonTape::Error::none) << c.value;
        JsonFieldReader r(tape);
        const std::optional<qint64> read = r.integer("n"_L1);
        EXPECT_EQ(read, c.integer) << c.value;
        EXPECT_EQ(r.failed(), !c.integer.has_value()) << c.value;
    }
}

} // namespace
