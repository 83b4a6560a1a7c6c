// Advice for a smaller context, from the gauge and the start-up baseline.

#include <agent/context/ContextDietHint.h>

#include "agent/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Type = ContextDietHint::Kind::Type;

namespace {

// The fixed part of the near-compaction detail. When the compaction point is known, a sentence
// with the remaining tokens goes in front of it.
const QString kRest =
    u"압축되면 앞의 대화가 요약으로 바뀝니다 — 지금 직접 압축하거나, 일을 이슈 파일에 적고 새 세션으로 "
    "이어가면 요약에 맡기지 않아도 됩니다."_s;

ContextGauge live(qint64 used, std::optional<qint64> window, std::optional<qint64> compactAt = {})
{
    ContextGauge g;
    g.used = used;
    g.window = window;
    g.compactAt = compactAt;
    return g;
}

// The window is fixed at 200000, but the percentages in the hint titles are shares of used, so
// tests choose that value for round results. Memory files go into a section titled "Memory Files",
// which is left out when there are none.
ContextBaseline baseline(qint64 used, QList<ContextItem> categories, QList<ContextItem> memoryFiles = {})
{
    ContextBaseline b;
    b.used = used;
    b.window = 200000;
    b.categories = categories;
    if (!memoryFiles.isEmpty())
        b.sections.append({u"Memory Files"_s, memoryFiles});
    return b;
}

QList<Type> types(const QList<ContextDietHint>& hints)
{
    QList<Type> out;
    for (const auto& h : hints)
        out << h.kind.type;
    return out;
}

} // namespace

TEST(ContextDietHint, NearCompaction)
{
    // 160000 of 200000 is 0.8 of the window. Without a compaction point there is no remaining
    // count to show, so the detail is the fixed text alone.
    const auto onlyWindow = ContextDietHint::make(std::nullopt, live(160000, 200000), true);
    ASSERT_EQ(onlyWindow.size(), 1);
    EXPECT_EQ(onlyWindow[0].kind, ContextDietHint::Kind::nearCompaction(true));
    EXPECT_EQ(onlyWindow[0].title, u"자동 압축이 가깝습니다"_s);
    EXPECT_EQ(onlyWindow[0].detail, kRest);

    const auto close = ContextDietHint::make(std::nullopt, live(150000, 200000, 155000), false);
    ASSERT_EQ(close.size(), 1);
    EXPECT_EQ(close[0].kind.canCompact, false);
    EXPECT_EQ(close[0].detail, u"압축까지 5k 남았습니다. "_s + kRest);
    // 155000 - 160000 is negative, and the text shows 0 instead of -5k.
    const auto past = ContextDietHint::make(std::nullopt, live(160000, 200000, 155000), false);
    EXPECT_EQ(past[0].detail, u"압축까지 0 남았습니다. "_s + kRest);

    // At 0.95 this gauge would be near compaction, but a figure from the start-up baseline is not
    // a running conversation and gives no hint.
    ContextGauge start = live(190000, 200000);
    start.isBaseline = true;
    EXPECT_TRUE(ContextDietHint::make(std::nullopt, start, true).isEmpty());
    EXPECT_TRUE(ContextDietHint::make(std::nullopt, live(139999, 200000), true).isEmpty());
    EXPECT_EQ(ContextDietHint::make(std::nullopt, live(140000, 200000), true).size(), 1) << "0.7 is near";
    // Without a window there is no ratio to judge, and a window of 0 must not be divided by; both
    // give no hint.
    EXPECT_TRUE(ContextDietHint::make(std::nullopt, live(900, std::nullopt), true).isEmpty());
    EXPECT_TRUE(ContextDietHint::make(std::nullopt, live(5, 0), true).isEmpty());
}

TEST(ContextDietHint, LargeMemoryFilesLargestFirst)
{
    // The minimum is 10000 tokens inclusive, so the file with 9999 drops out. Two files tie at
    // 10000, which needs a stable sort to keep NOTES.md before the user's CLAUDE.md. The largest
    // holds 25000 of 50000 used tokens, hence the 50% in its title.
    const auto b = baseline(50000, {},
                            {{u"/repo/a/small.md"_s, u"Project"_s, 9999},
                             {u"/repo/NOTES.md"_s, u"Project"_s, 10000},
                             {u"/repo/CLAUDE.md"_s, u"Project"_s, 25000},
                             {u"/home/u/.claude/CLAUDE.md"_s, u"User"_s, 10000}});
    const auto hints = ContextDietHint::make(b, std::nullopt, false);
    ASSERT_EQ(types(hints), (QList<Type>{Type::memoryFile, Type::memoryFile, Type::memoryFile}));
    EXPECT_EQ(hints[0].kind.path, u"/repo/CLAUDE.md"_s);
    EXPECT_EQ(hints[0].title, u"CLAUDE.md 25k — 시작 컨텍스트의 50%"_s);
    EXPECT_TRUE(hints[0].detail.startsWith(u"새 세션마다 입력보다 먼저 통째로 실립니다."_s));
    EXPECT_EQ(hints[1].kind.path, u"/repo/NOTES.md"_s) << "equal sizes keep report order";
    EXPECT_EQ(hints[2].kind.path, u"/home/u/.claude/CLAUDE.md"_s);
}

TEST(ContextDietHint, CategoryRulesFirstMatchDecides)
{
    struct Case {
        QString name;
        qint64 tokens;
        std::optional<Type> type;
    };
    // The first rule that fits a name settles the matter, even if the tokens are below that rule's
    // minimum; a later rule is not tried. Minimums are inclusive, as 5000 and 4999 for "Skills"
    // show. "Custom Agents (project)" gives nothing although its 9000 tokens are three times what
    // suffices for "Custom agents".
    const Case cases[] = {
        {u"MCP tools (deferred)"_s, 12000, Type::deferredTools},
        {u"MCP tools"_s, 12000, Type::mcpTools},
        {u"Skills"_s, 5000, Type::skills},
        {u"Skills"_s, 4999, std::nullopt},
        {u"Custom agents"_s, 3000, Type::agents},
        {u"Custom Agents (project)"_s, 9000, std::nullopt},
        {u"mcp deferred tools"_s, 9000, std::nullopt}, // deferred rule applies and misses its minimum
        {u"System prompt"_s, 90000, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto hints =
            ContextDietHint::make(baseline(100000, {{c.name, std::nullopt, c.tokens}}), std::nullopt, false);
        if (!c.type) {
            EXPECT_TRUE(hints.isEmpty()) << c.name.toStdString();
            continue;
        }
        ASSERT_EQ(hints.size(), 1) << c.name.toStdString();
        EXPECT_EQ(hints[0].kind.type, *c.type) << c.name.toStdString();
        EXPECT_TRUE(hints[0].title.startsWith(c.name + u' ')) << hints[0].title.toStdString();
    }
    // The name holds no "MCP", so the deferred rule does not depend on that word.
    const auto deferred = ContextDietHint::make(
        baseline(100000, {{u"Deferred tools"_s, std::nullopt, 12000}}), std::nullopt, false);
    EXPECT_EQ(deferred[0].title, u"Deferred tools 12k — 시작 컨텍스트의 12%"_s);
    EXPECT_EQ(deferred[0].detail,
              u"이름만 먼저 싣는 도구 목록입니다(플러그인·claude.ai 커넥터 포함). 안 쓰는 커넥터·플러그인을 "
              "끄면 줄어듭니다."_s);
}

TEST(ContextDietHint, DisplayOrderAcrossGroups)
{
    // Size does not order the categories: MCP tools with 20000 tokens come after skills with 6000.
    // The gauge's hint precedes those from the baseline.
    const auto b =
        baseline(100000, {{u"Skills"_s, std::nullopt, 6000}, {u"MCP tools"_s, std::nullopt, 20000}},
                 {{u"/r/CLAUDE.md"_s, u"Project"_s, 30000}});
    const auto hints = ContextDietHint::make(b, live(150000, 200000), true);
    EXPECT_EQ(types(hints),
              (QList<Type>{Type::nearCompaction, Type::memoryFile, Type::skills, Type::mcpTools}));
}

TEST(ContextDietHint, Share)
{
    // A total of 0 is treated as 1, so 5 of 0 gives 500% and there is no division by zero.
    EXPECT_EQ(ContextDietHint::share(5, 0), u"500%"_s);
    EXPECT_EQ(ContextDietHint::share(1, 3), u"33%"_s);
    // 1 of 200 is 0.5%, which rounds up to 1%.
    EXPECT_EQ(ContextDietHint::share(1, 200), u"1%"_s);
    EXPECT_EQ(ContextDietHint::share(0, 50), u"0%"_s);
}
