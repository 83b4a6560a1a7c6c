/*
 * Pins which tools a run with nobody watching is denied, which files it may not write, and the
 * Korean notice that tells the user about it. Allowed rules are reduced to tool names and
 * subtracted from the shell and network tools; the same reduction on the global rules shows which
 * tools those open, and the notice turns both results into text. The path tests describe a run by
 * its project and account places, then check the generated Edit rules and the write and
 * shell-command checks made from such places. Tests share no state beyond the list helper.
 */
#include <agent/options/GlobalAllowNotice.h>
#include <agent/options/IssueRecommendedRun.h>
#include <agent/options/UnsupervisedToolDenylist.h>

#include "agent/QtPrinters.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Keeps order and duplicates as given. The lists are compared element by element, so an expected
// list must be written in the order the code produces.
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
    // A rule counts by the name before its parenthesis, so Bash(ls:*) lifts the denial of Bash as
    // a whole. Names compare by case, so bash lifts nothing. Spaces and tabs around a name are
    // dropped but a line break is not: "Bash\n" leaves Bash denied. Blank rules and "(Bash)" yield
    // no name and change nothing.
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
    // The space before the parenthesis is trimmed with the rest. A rule with nothing before its
    // parenthesis gives no value rather than an empty name, so callers must handle the missing
    // case.
    EXPECT_EQ(UnsupervisedToolDenylist::toolName(QStringLiteral("Bash (ls)")), QStringLiteral("Bash"));
    EXPECT_EQ(UnsupervisedToolDenylist::toolName(QStringLiteral("(x)")), std::nullopt);
}

TEST(UnsupervisedToolDenylist, OpenedByGlobalRulesInToolOrder)
{
    // The rules come as WebSearch, Bash but the result is Bash, WebSearch: the order is that of
    // the tools, not of the rules.
    EXPECT_EQ(UnsupervisedToolDenylist::openedByGlobalAllow(list({"WebSearch", "Bash(git log)"})),
              list({"Bash", "WebSearch"}));
    // Rules for tools outside the shell and network set open nothing here, however many there are.
    EXPECT_TRUE(UnsupervisedToolDenylist::openedByGlobalAllow(list({"Read", "Edit"})).isEmpty());
}

TEST(GlobalAllowNotice, ExactTexts)
{
    // The fields are the count of global rules, the tools among them that are open, and the tools
    // denied for this run. The texts are compared whole, so a change of wording or punctuation
    // must be made here too.
    const GlobalAllowNotice mixed{3, list({"WebFetch"}), list({"Bash", "WebSearch"})};
    EXPECT_EQ(mixed.text(),
              QStringLiteral("전역 ~/.claude/settings.json이 도구 3건을 미리 허용합니다 — 그중 WebFetch가 "
                             "열려 있습니다. 사람이 없는 회차라 Bash · WebSearch는 앱이 끊습니다. "
                             "필요하면 아래 '허용 도구'에 적어 되열 수 있습니다."));
    // With no global rules the sentence about the settings file is dropped, and the empty denied
    // list selects the sentence saying that all three tools were reopened.
    const GlobalAllowNotice none{0, {}, {}};
    EXPECT_EQ(none.text(),
              QStringLiteral(
                  "이 회차는 아래 '허용 도구'가 셋 다 되열어 두었습니다 — 전역 허용이 그대로 얹힙니다."));
    // Two global rules that open none of the three tools: the count stays, the text says no shell
    // or network tool is among them, and the sentence for an empty denied list follows.
    const GlobalAllowNotice closed{2, {}, {}};
    EXPECT_EQ(closed.text(),
              QStringLiteral("전역 ~/.claude/settings.json이 도구 2건을 미리 허용합니다 — "
                             "셸·네트워크 도구는 그중에 없습니다. 이 회차는 아래 '허용 도구'가 셋 다 "
                             "되열어 두었습니다 — 전역 허용이 그대로 얹힙니다."));
}

TEST(GlobalAllowNotice, MadeFromRulesNamesTheAccountsFile)
{
    // The arguments are the global rules, the rules allowed for this run and the settings path to
    // name. Bash is opened globally yet still denied, because only the run's own rules shorten the
    // denied list: three tools less WebFetch leaves Bash and WebSearch.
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
    // The longest word that is still shown; one more letter, 33 in all, is hidden below.
    const QString letters32(32, QLatin1Char('x'));
    EXPECT_EQ(UnknownIssueRecommendation::forCell(QStringLiteral("gpt")).displayValue, QStringLiteral("gpt"));
    EXPECT_EQ(UnknownIssueRecommendation::forCell(letters32).displayValue, letters32);
    // Too long, a digit with a hyphen, a space, markup, letters outside ASCII and a null string:
    // each still gives a recommendation object, but one without a display value.
    for (const QString& hidden :
         {letters32 + QLatin1Char('x'), QStringLiteral("gpt-5"), QStringLiteral("two words"),
          QStringLiteral("<img src=x>"), QStringLiteral("오푸스"), QString()})
        EXPECT_EQ(UnknownIssueRecommendation::forCell(hidden).displayValue, std::nullopt)
            << hidden.toStdString();
    // The unknown word travels in its own field beside the recognised model, while the two fields
    // between them stay empty.
    const IssueRecommendedRun run{ClaudeModel::opus, std::nullopt, std::nullopt,
                                  UnknownIssueRecommendation::forCell(QStringLiteral("turbo"))};
    EXPECT_NE(run, IssueRecommendedRun{});
    EXPECT_EQ(run.unknownEffort->displayValue, QStringLiteral("turbo"));
}

TEST(UnsupervisedToolDenylist, LoadedFileRulesCoverTheProjectTheFoldersAboveAndTheAccount)
{
    // Rules inside the project are relative, while an absolute path gets a second leading slash,
    // so /w becomes //w. The folders above follow from the nearest up to the root, then the
    // account's files. Brackets are escaped with a backslash, but parentheses, which also delimit
    // the rule, become the wildcard "?". The trailing slash of the account folder must not be
    // doubled.
    EXPECT_EQ(UnsupervisedToolDenylist::loadedFileWriteRules(
                  {.projectDir = QStringLiteral("/w/a [b]/proj"),
                   .configDir = QStringLiteral("/home/u/.config/a (1)/"),
                   .configFile = QStringLiteral("/home/u/.config/a (1)/.claude.json")}),
              list({"Edit(./**/.claude/**)",
                    "Edit(./**/CLAUDE.md)",
                    "Edit(./**/CLAUDE.local.md)",
                    "Edit(./**/.mcp.json)",
                    "Edit(./.git/**)",
                    "Edit(//w/a \\[b\\]/CLAUDE.md)",
                    "Edit(//w/a \\[b\\]/CLAUDE.local.md)",
                    "Edit(//w/a \\[b\\]/.claude/CLAUDE.md)",
                    "Edit(//w/a \\[b\\]/.claude/rules/**)",
                    "Edit(//w/CLAUDE.md)",
                    "Edit(//w/CLAUDE.local.md)",
                    "Edit(//w/.claude/CLAUDE.md)",
                    "Edit(//w/.claude/rules/**)",
                    "Edit(//CLAUDE.md)",
                    "Edit(//CLAUDE.local.md)",
                    "Edit(//.claude/CLAUDE.md)",
                    "Edit(//.claude/rules/**)",
                    "Edit(//home/u/.config/a ?1?/settings.json)",
                    "Edit(//home/u/.config/a ?1?/CLAUDE.md)",
                    "Edit(//home/u/.config/a ?1?/rules/**)",
                    "Edit(//home/u/.config/a ?1?/agents/**)",
                    "Edit(//home/u/.config/a ?1?/commands/**)",
                    "Edit(//home/u/.config/a ?1?/skills/**)",
                    "Edit(//home/u/.config/a ?1?/hooks/**)",
                    "Edit(//home/u/.config/a ?1?/.claude.json)"}));
}

// The default account's folder lies in the home folder above a project there: its instructions are one rule.
TEST(UnsupervisedToolDenylist, ADefaultAccountAboveTheProjectGivesEachRuleOnce)
{
    // Here /home/u is a folder above the project, so its .claude/CLAUDE.md and .claude/rules come
    // up twice: once from the walk upwards and once from the account folder.
    const QStringList rules = UnsupervisedToolDenylist::loadedFileWriteRules(
        {.projectDir = QStringLiteral("/home/u/p"),
         .configDir = QStringLiteral("/home/u/.claude"),
         .configFile = QStringLiteral("/home/u/.claude.json")});
    EXPECT_EQ(rules.count(QStringLiteral("Edit(//home/u/.claude/CLAUDE.md)")), 1);
    EXPECT_EQ(rules.count(QStringLiteral("Edit(//home/u/.claude/rules/**)")), 1);
    EXPECT_EQ(rules.count(QStringLiteral("Edit(//home/u/.claude.json)")), 1);
    // A set drops repeats, so equal sizes prove that no rule in the whole list occurs twice, not
    // just the three counted above.
    EXPECT_EQ(rules.size(), QSet<QString>(rules.begin(), rules.end()).size());
}

// ~/code/app links to /data/src/app: the CLI works in the resolved folder and reads the instructions
// above that one, so both paths and the folders above both are covered.
TEST(UnsupervisedToolDenylist, AProjectReachedThroughALinkIsCoveredAtItsResolvedPathToo)
{
    const UnsupervisedToolDenylist::RunPlaces places{.projectDir = QStringLiteral("/home/u/code/app"),
                                                     .configDir = QStringLiteral("/home/u/.claude"),
                                                     .configFile = QStringLiteral("/home/u/.claude.json"),
                                                     .realProjectDir = QStringLiteral("/data/src/app")};
    const QStringList rules = UnsupervisedToolDenylist::loadedFileWriteRules(places);
    // The stored path needs absolute rules for its own contents as well, since "./" covers only
    // the folder the CLI works in. Each rule must appear exactly once although two paths are
    // walked.
    for (const char* rule :
         {"Edit(//data/src/CLAUDE.md)", "Edit(//data/src/CLAUDE.local.md)",
          "Edit(//data/src/.claude/rules/**)", "Edit(//data/CLAUDE.md)", "Edit(//home/u/code/CLAUDE.md)",
          "Edit(//home/u/code/CLAUDE.local.md)", "Edit(//data/src/app/**/CLAUDE.md)",
          "Edit(//data/src/app/.git/**)", "Edit(//home/u/code/app/**/.claude/**)", "Edit(./**/CLAUDE.md)"})
        EXPECT_EQ(rules.count(QString::fromUtf8(rule)), 1) << rule;
    EXPECT_EQ(rules.size(), QSet<QString>(rules.begin(), rules.end()).size());

    // In the folders above either path only the instruction files are covered, so
    // /data/src/notes.md stays writable.
    const struct {
        const char* path;
        bool protectedWrite;
    } cases[] = {
        {"/data/src/CLAUDE.md", true},
        {"/data/src/CLAUDE.local.md", true},
        {"/data/CLAUDE.md", true},
        {"/data/src/app/docs/CLAUDE.md", true},
        {"/data/src/app/.mcp.json", true},
        {"/home/u/code/CLAUDE.md", true},
        {"/data/src/notes.md", false},
        {"/data/src/app/src/main.c", false},
        {"src/main.c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnsupervisedToolDenylist::protectsWrite(QString::fromUtf8(c.path), places),
                  c.protectedWrite)
            << c.path;

    // Unresolved, or resolving to itself, the rules are those of the stored path alone.
    UnsupervisedToolDenylist::RunPlaces same = places;
    // The added slash makes the two strings differ while they name the same folder, so a plain
    // string comparison would wrongly produce a second set of rules.
    same.realProjectDir = same.projectDir + QStringLiteral("/");
    UnsupervisedToolDenylist::RunPlaces plain = places;
    plain.realProjectDir.clear();
    EXPECT_EQ(UnsupervisedToolDenylist::loadedFileWriteRules(same),
              UnsupervisedToolDenylist::loadedFileWriteRules(plain));
    // The same path is protected in the table above; without the resolved folder it belongs to
    // nothing this run loads.
    EXPECT_FALSE(UnsupervisedToolDenylist::protectsWrite(QStringLiteral("/data/src/CLAUDE.md"), plain));
}

TEST(UnsupervisedToolDenylist, ProtectsWritesToWhatLaterSessionsLoad)
{
    const UnsupervisedToolDenylist::RunPlaces places{.projectDir = QStringLiteral("/w/proj"),
                                                     .configDir = QStringLiteral("/home/u/.claude"),
                                                     .configFile = QStringLiteral("/home/u/.claude.json")};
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
        {"/w/CLAUDE.md", true},
        {"../CLAUDE.local.md", true},
        {"/CLAUDE.md", true},
        {"/w/.claude/CLAUDE.md", true},
        {"/w/.claude/rules/style.md", true},
        {"/home/u/.claude/settings.json", true},
        {"/home/u/.claude/CLAUDE.md", true},
        {"/home/u/.claude/rules/r.md", true},
        {"/home/u/.claude/agents/a.md", true},
        {"/home/u/.claude/commands/c.md", true},
        {"/home/u/.claude/hooks/h.sh", true},
        {"/home/u/.claude.json", true},
        {"/home/u/./.claude.json", true},
        {"/w/proj/README.md", false},
        {"/w/proj/src/.git/x", false},
        {"/w/proj/docs/claude.md", false},
        {"/w/proj/.claude", false},
        {"/w/other/CLAUDE.md", false},
        {"/w/proj/../other/.git/config", false},
        {"/w/.claude/settings.json", false},
        {"/w/notes.md", false},
        {"/w/.claude/rules", false},
        {"/home/u/.claude/projects/p/s.jsonl", false},
        {"/home/u/.claude/plans/plan.md", false},
        {"/home/u/.claude/sub/settings.json", false},
        {"/home/u/.claude.json.backup", false},
        {"/home/u/p/.claude.json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnsupervisedToolDenylist::protectsWrite(QString::fromUtf8(c.path), places),
                  c.protectedWrite)
            << c.path;
}

// A refused shell command that names such a file was refused for writing it.
TEST(UnsupervisedToolDenylist, ShellCommandsThatNameWhatLaterSessionsLoad)
{
    // The commands below write "~", which stands for the home folder of whoever runs the test, so
    // the account paths must be built from that folder too.
    const UnsupervisedToolDenylist::RunPlaces places{
        .projectDir = QStringLiteral("/w/proj"),
        .configDir = QDir::homePath() + QStringLiteral("/.claude"),
        .configFile = QDir::homePath() + QStringLiteral("/.claude.json")};
    struct Case {
        const char* command;
        bool names;
    };
    // A file is found as a word of its own, glued to a redirection, inside quotes or after the "="
    // of an option. The lower-case docs/claude.md and ~/claude.json without its dot are different
    // names, and an empty command names nothing.
    const Case cases[] = {
        {"printf x > CLAUDE.md", true},
        {"printf x >CLAUDE.md", true},
        {"echo '{}' >> \"src/.mcp.json\"", true},
        {"tee -a .git/config < notes.txt", true},
        {"cp notes.md src/CLAUDE.local.md", true},
        {"sed -i s/a/b/ ~/.claude.json", true},
        {"sed -i s/a/b/ ~/.claude/settings.json", true},
        {"printf x > ../CLAUDE.md && ls", true},
        {"git config --file=.git/config core.fsmonitor x", true},
        {"ls -la", false},
        {"printf x > notes.md", false},
        {"cat docs/claude.md | wc -l", false},
        {"git log --oneline", false},
        {"echo ~/claude.json", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnsupervisedToolDenylist::namesProtectedFile(QString::fromUtf8(c.command), places), c.names)
            << c.command;
}
