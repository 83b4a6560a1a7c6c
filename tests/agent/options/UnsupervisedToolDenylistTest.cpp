#include <agent/options/GlobalAllowNotice.h>
#include <agent/options/IssueRecommendedRun.h>
#include <agent/options/UnsupervisedToolDenylist.h>

#include "agent/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result << QString::fromUtf8(item);
    return result;
}

} // namespace

TEST(UnsupervisedToolDenylist, DeniedForARunsAllowedRules)
{
    struct Case {
        QStringList allowed;
        QStringList denied;
    };
    const Case cases[] = {
        {{}, list({"Bash", "WebFetch", "WebSearch"})},
        {list({"Read", "WebSearch"}), list({"Bash", "WebFetch"})},
        {list({"Bash(ls:*)", "WebFetch", "WebSearch"}), {}},
        {list({"bash", "webfetch"}), list({"Bash", "WebFetch", "WebSearch"})},
        {list({" \tBash ", "WebFetch (https://x)"}), list({"WebSearch"})},
        {list({"Bash\n"}), list({"Bash", "WebFetch", "WebSearch"})},
        {list({"", "   ", "(Bash)"}), list({"Bash", "WebFetch", "WebSearch"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnsupervisedToolDenylist::denied(c.allowed), c.denied)
            << c.allowed.join(u'|').toStdString();
    EXPECT_EQ(UnsupervisedToolDenylist::toolName(QStringLiteral("Bash (ls)")), QStringLiteral("Bash"));
    EXPECT_EQ(UnsupervisedToolDenylist::toolName(QStringLiteral("(x)")), std::nullopt);
}

TEST(UnsupervisedToolDenylist, OpenedByGlobalRulesInToolOrder)
{
    EXPECT_EQ(UnsupervisedToolDenylist::openedByGlobalAllow(list({"WebSearch", "Bash(git log)"})),
              list({"Bash", "WebSearch"}));
    EXPECT_TRUE(UnsupervisedToolDenylist::openedByGlobalAllow(list({"Read", "Edit"})).isEmpty());
}

TEST(GlobalAllowNotice, ExactTexts)
{
    const GlobalAllowNotice mixed{3, list({"WebFetch"}), list({"Bash", "WebSearch"})};
    EXPECT_EQ(mixed.text(),
              QStringLiteral("전역 ~/.claude/settings.json이 도구 3건을 미리 허용합니다 — 그중 WebFetch가 "
                             "열려 있습니다. 사람이 없는 회차라 Bash · WebSearch는 앱이 끊습니다. "
                             "필요하면 아래 '허용 도구'에 적어 되열 수 있습니다."));
    const GlobalAllowNotice none{0, {}, {}};
    EXPECT_EQ(none.text(),
              QStringLiteral(
                  "이 회차는 아래 '허용 도구'가 셋 다 되열어 두었습니다 — 전역 허용이 그대로 얹힙니다."));
    const GlobalAllowNotice closed{2, {}, {}};
    EXPECT_EQ(closed.text(),
              QStringLiteral("전역 ~/.claude/settings.json이 도구 2건을 미리 허용합니다 — "
                             "셸·네트워크 도구는 그중에 없습니다. 이 회차는 아래 '허용 도구'가 셋 다 "
                             "되열어 두었습니다 — 전역 허용이 그대로 얹힙니다."));
}

TEST(GlobalAllowNotice, MadeFromRulesNamesTheAccountsFile)
{
    const GlobalAllowNotice notice =
        GlobalAllowNotice::make(list({"Bash(npm test)", "Read"}), list({"WebFetch"}),
                                QStringLiteral("~/.local/share/vorn/accounts/A1/settings.json"));
    EXPECT_EQ(notice.totalRules, 2);
    EXPECT_EQ(notice.opensUnsupervisedTools, list({"Bash"}));
    EXPECT_EQ(notice.deniedThisRun, list({"Bash", "WebSearch"}));
    EXPECT_TRUE(notice.text().startsWith(QStringLiteral(
        "전역 ~/.local/share/vorn/accounts/A1/settings.json이 도구 2건을 미리 허용합니다 — 그중 Bash가 ")));
}

TEST(UnknownIssueRecommendation, OnlyAPlainWordIsShown)
{
    const QString letters32(32, QLatin1Char('x'));
    EXPECT_EQ(UnknownIssueRecommendation::forCell(QStringLiteral("gpt")).displayValue, QStringLiteral("gpt"));
    EXPECT_EQ(UnknownIssueRecommendation::forCell(letters32).displayValue, letters32);
    for (const QString& hidden :
         {letters32 + QLatin1Char('x'), QStringLiteral("gpt-5"), QStringLiteral("two words"),
          QStringLiteral("<img src=x>"), QStringLiteral("오푸스"), QString()})
        EXPECT_EQ(UnknownIssueRecommendation::forCell(hidden).displayValue, std::nullopt)
            << hidden.toStdString();
    const IssueRecommendedRun run{ClaudeModel::opus, std::nullopt, std::nullopt,
                                  UnknownIssueRecommendation::forCell(QStringLiteral("turbo"))};
    EXPECT_NE(run, IssueRecommendedRun{});
    EXPECT_EQ(run.unknownEffort->displayValue, QStringLiteral("turbo"));
}

TEST(UnsupervisedToolDenylist, LoadedFileRulesCoverTheProjectAndTheAccountFolder)
{
    EXPECT_EQ(
        UnsupervisedToolDenylist::loadedFileWriteRules(QStringLiteral("/home/u/.config/a (1)/")),
        list({"Edit(./**/.claude/**)", "Edit(./**/CLAUDE.md)", "Edit(./**/CLAUDE.local.md)",
              "Edit(./**/.mcp.json)", "Edit(./.git/**)", "Edit(//home/u/.config/a \\(1\\)/settings.json)",
              "Edit(//home/u/.config/a \\(1\\)/CLAUDE.md)", "Edit(//home/u/.config/a \\(1\\)/agents/**)",
              "Edit(//home/u/.config/a \\(1\\)/commands/**)", "Edit(//home/u/.config/a \\(1\\)/skills/**)",
              "Edit(//home/u/.config/a \\(1\\)/hooks/**)"}));
}

TEST(UnsupervisedToolDenylist, ProtectsWritesToWhatLaterSessionsLoad)
{
    const QString project = QStringLiteral("/w/proj");
    const QString account = QStringLiteral("/home/u/.claude");
    struct Case {
        const char* path;
        bool protectedWrite;
    };
    const Case cases[] = {
        {"/w/proj/CLAUDE.md", true},
        {"CLAUDE.local.md", true},
        {"/w/proj/src/lib/CLAUDE.md", true},
        {"/w/proj/src/CLAUDE.local.md", true},
        {"/w/proj/.claude/settings.json", true},
        {"/w/proj/sub/.claude/commands/x.md", true},
        {"/w/proj/sub/.mcp.json", true},
        {"./.git/hooks/pre-commit", true},
        {"/w/proj/.git/config", true},
        {"/home/u/.claude/settings.json", true},
        {"/home/u/.claude/CLAUDE.md", true},
        {"/home/u/.claude/agents/a.md", true},
        {"/home/u/.claude/commands/c.md", true},
        {"/home/u/.claude/hooks/h.sh", true},
        {"/w/proj/README.md", false},
        {"/w/proj/src/.git/x", false},
        {"/w/proj/docs/claude.md", false},
        {"/w/proj/.claude", false},
        {"/w/other/CLAUDE.md", false},
        {"/w/proj/../other/.git/config", false},
        {"/home/u/.claude/projects/p/s.jsonl", false},
        {"/home/u/.claude/plans/plan.md", false},
        {"/home/u/.claude/sub/settings.json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnsupervisedToolDenylist::protectsWrite(QString::fromUtf8(c.path), project, account),
                  c.protectedWrite)
            << c.path;
}
