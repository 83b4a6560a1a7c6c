#include <messenger/policy/StartCommandParser.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Found by argument lookup for gtest messages.
[[maybe_unused]] static void PrintTo(const StartCommandParse& parse, std::ostream* os)
{
    static const char* kinds[] = {"notStart", "startWithoutAlias", "start"};
    *os << kinds[int(parse.kind)] << "(" << parse.alias.toStdString() << ")";
}

namespace {

struct ParseCase {
    const char* name;
    QString text;
    StartCommandParse expected;
};

} // namespace

TEST(StartCommandParser, Table)
{
    const StartCommandParse none = StartCommandParse::notStart();
    const StartCommandParse bare = StartCommandParse::startWithoutAlias();
    auto start = [](const char* alias) { return StartCommandParse::start(QString::fromUtf8(alias)); };
    const ParseCase cases[] = {
        {"alone", u"!start"_s, bare},
        {"alone with space and breaks around", u"  \n!start \t\r\n"_s, bare},
        {"command then only spaces and tabs", u"<@U1> !start"_s, bare},
        {"alias", u"!start web"_s, start("web")},
        {"alias with spaces around", u"!start    web   "_s, start("web")},
        {"alias keeps inner space", u"!start my project"_s, start("my project")},
        {"alias keeps inner line break", u"!start web\nextra"_s, start("web\nextra")},
        {"alias trimmed of tabs but not breaks", u"!start \t\nweb"_s, start("\nweb")},
        {"Hangul alias", u"!start 웹 서비스"_s, start("웹 서비스")},
        {"no-break space trimmed off the alias", u"!start \u00A0web\u3000"_s, start("web")},
        {"no space after the word", u"!startweb"_s, none},
        {"tab instead of space", u"!start\tweb"_s, none},
        {"no-break space instead of space", u"!start\u00A0web"_s, none},
        {"upper case", u"!START web"_s, none},
        {"title case", u"!Start web"_s, none},
        {"mention then start", u"<@U0123ABC> start web"_s, start("web")},
        {"mention then !start", u"<@U0123ABC> !start web"_s, start("web")},
        {"mention glued to start", u"<@U0123ABC>start"_s, bare},
        {"mention glued to start and alias", u"<@U0123ABC>start web"_s, start("web")},
        {"mention then other text", u"<@U0123ABC> hello"_s, none},
        {"mention then Start", u"<@U0123ABC> Start web"_s, none},
        {"mention never closed", u"<@U0123ABC start web"_s, none},
        {"mention not at the start", u"hi <@U0123ABC> start web"_s, none},
        {"command after other words", u"please !start web"_s, none},
        {"plain start without mention", u"start web"_s, none},
        {"empty", QString(), none},
        {"only white space", u" \n\t "_s, none},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(StartCommandParser::parse(c.text), c.expected) << c.name;
}
