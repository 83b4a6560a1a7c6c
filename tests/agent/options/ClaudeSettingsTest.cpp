/*
 * Checks how settings files from the user, project and local layers combine into one choice of
 * model, effort and permission mode. The tests write JSON into a temporary home and then resolve;
 * the files are read again on each call, so a test can rewrite a layer and resolve once more. An
 * account folder takes the place of the user layer. ClaudeSettingsMap turns the words found in the
 * files into options and is also tested directly at the end.
 */
#include <agent/options/ClaudeSettingsMap.h>
#include <agent/options/ClaudeSettingsResolver.h>

#include "agent/QtPrinters.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `home` must stay the first member, because the project and account paths are built from it when
// the struct is constructed. The writers use paths relative to that home, which have to match
// these two members.
struct Layers {
    TempHome home;
    QString project = home.path() + QStringLiteral("/work/app");
    QString account = home.path() + QStringLiteral("/.local/share/vorn/accounts/A1");

    void user(const QByteArray& json) { home.writeFile(QStringLiteral(".claude/settings.json"), json); }
    void accountFile(const QByteArray& json)
    {
        home.writeFile(QStringLiteral(".local/share/vorn/accounts/A1/settings.json"), json);
    }
    void projectFile(const QByteArray& json)
    {
        home.writeFile(QStringLiteral("work/app/.claude/settings.json"), json);
    }
    void local(const QByteArray& json)
    {
        home.writeFile(QStringLiteral("work/app/.claude/settings.local.json"), json);
    }
    // The local file takes part only when `includeLocal` is true, and a `configDir` replaces the
    // user layer.
    ClaudeProjectSettings resolve(bool includeLocal, std::optional<QString> configDir = std::nullopt) const
    {
        return ClaudeSettingsResolver::resolve(project, home.path(), includeLocal, configDir);
    }
};

} // namespace

TEST(ClaudeSettingsResolver, NoFilesChooseNothing)
{
    Layers l;
    EXPECT_EQ(l.resolve(true), ClaudeProjectSettings{});
    EXPECT_TRUE(ClaudeSettingsResolver::globalAllowRules(l.home.path()).isEmpty());
}

TEST(ClaudeSettingsResolver, KeysMergeIndependentlyMostSpecificWins)
{
    Layers l;
    l.user(R"({"model":"opus","effortLevel":"high","permissions":{"defaultMode":"acceptEdits"}})");
    // An unknown key is ignored and does not spoil the file, and a full model name is reduced to
    // its family.
    l.projectFile(R"({"model":"claude-sonnet-4","unknownKey":[1,2]})");
    l.local(R"({"permissions":{"defaultMode":"plan"}})");
    // Each key is settled on its own: the model comes from the project, while effort and mode fall
    // through to the user file. The local file says "plan", but it is left out here.
    const ClaudeProjectSettings withoutLocal = l.resolve(false);
    EXPECT_EQ(withoutLocal.model, ClaudeModel::sonnet);
    EXPECT_EQ(withoutLocal.permissionMode, AgentPermissionMode::acceptEdits);
    EXPECT_EQ(withoutLocal.effort, AgentEffort::high);
    EXPECT_EQ(l.resolve(true).permissionMode, AgentPermissionMode::plan);
}

TEST(ClaudeSettingsResolver, UltracodeFlagAcrossLayers)
{
    Layers l;
    // Within one file the flag wins over effortLevel, so "high" is not used.
    l.user(R"({"ultracode":true,"effortLevel":"high"})");
    EXPECT_EQ(l.resolve(false).effort, AgentEffort::ultracode);
    // An explicit false in the project cancels the user's true, and effortLevel counts again.
    l.projectFile(R"({"ultracode":false,"effortLevel":"low"})");
    EXPECT_EQ(l.resolve(false).effort, AgentEffort::low);
    // Null means not set: the user's true shows through again and beats the project's "low".
    l.projectFile(R"({"ultracode":null,"effortLevel":"low"})");
    EXPECT_EQ(l.resolve(false).effort, AgentEffort::ultracode);
}

TEST(ClaudeSettingsResolver, AMistypedKeyDiscardsTheWholeFile)
{
    Layers l;
    l.user(R"({"permissions":{"defaultMode":"dontAsk"}})");
    // Most of these files also ask for "plan". Getting the user's dontAsk shows that a single
    // value of the wrong type, a root that is not an object or cut-off JSON drops the file as a
    // whole, including its valid keys.
    const QList<QByteArray> broken{R"({"model":5,"permissions":{"defaultMode":"plan"}})",
                                   R"({"ultracode":"yes","permissions":{"defaultMode":"plan"}})",
                                   R"({"permissions":{"defaultMode":"plan","allow":"Bash"}})",
                                   R"({"permissions":{"defaultMode":"plan","allow":["Read",3]}})",
                                   R"({"permissions":"plan"})",
                                   R"(["plan"])",
                                   R"({"permissions":{"defaultMode":"plan")"};
    for (const QByteArray& bytes : broken) {
        l.projectFile(bytes);
        EXPECT_EQ(l.resolve(false).permissionMode, AgentPermissionMode::dontAsk) << bytes.constData();
        EXPECT_EQ(ClaudeSettingsResolver::parse(bytes), RawClaudeSettings{}) << bytes.constData();
    }
}

TEST(ClaudeSettingsResolver, AccountFolderReplacesTheHomeUserLayer)
{
    Layers l;
    // The raw string needs its own delimiter because the rule "Bash(ls)" contains a parenthesis
    // followed by a quote, which would end a plain one.
    l.user(R"j({"model":"haiku","permissions":{"allow":["Bash(ls)","Read"]}})j");
    l.accountFile(R"({"model":"fable","permissions":{"allow":["WebFetch"]}})");
    l.projectFile(R"({"effortLevel":"max"})");

    EXPECT_EQ(l.resolve(false).model, ClaudeModel::haiku);
    // Only the user layer is swapped: the model comes from the account file, while the project's
    // effort still applies.
    const ClaudeProjectSettings viaAccount = l.resolve(false, l.account);
    EXPECT_EQ(viaAccount.model, ClaudeModel::fable);
    EXPECT_EQ(viaAccount.effort, AgentEffort::max);
    // An empty folder counts as none.
    EXPECT_EQ(l.resolve(false, QString()).model, ClaudeModel::haiku);

    EXPECT_EQ(ClaudeSettingsResolver::globalAllowRules(l.home.path()),
              (QStringList{QStringLiteral("Bash(ls)"), QStringLiteral("Read")}));
    EXPECT_EQ(ClaudeSettingsResolver::globalAllowRules(l.home.path(), l.account),
              QStringList{QStringLiteral("WebFetch")});
    // A path below the home is shortened to "~", and one outside it is shown in full.
    EXPECT_EQ(ClaudeSettingsResolver::userSettingsDisplayPath(l.home.path()),
              QStringLiteral("~/.claude/settings.json"));
    EXPECT_EQ(ClaudeSettingsResolver::userSettingsDisplayPath(l.home.path(), l.account),
              QStringLiteral("~/.local/share/vorn/accounts/A1/settings.json"));
    EXPECT_EQ(ClaudeSettingsResolver::userSettingsDisplayPath(l.home.path(), QStringLiteral("/srv/acc")),
              QStringLiteral("/srv/acc/settings.json"));

    // The folder comes from a live account's CLAUDE_CONFIG_DIR only.
    const AIAccount liveAccount{QStringLiteral("A1"), QStringLiteral("claude"), QStringLiteral("a"),
                                l.account, std::nullopt};
    // Has the same folder as the live account but is of kind "codex", so its folder must not be
    // used.
    const AIAccount retired{QStringLiteral("R"), QStringLiteral("codex"), QStringLiteral("r"), l.account,
                            std::nullopt};
    EXPECT_EQ(ClaudeSettingsResolver::configDirOf(liveAccount), l.account);
    EXPECT_EQ(ClaudeSettingsResolver::configDirOf(retired), std::nullopt);
    EXPECT_EQ(ClaudeSettingsResolver::configDirOf(std::nullopt), std::nullopt);
}

TEST(ClaudeSettingsResolver, OnlyRegularFilesOfModestSizeAreRead)
{
    Layers l;
    // The fallback that must win whenever the project file is refused.
    l.user(R"({"model":"haiku"})");
    // A cloned project may carry anything under .claude: a pipe nobody writes to, or a huge file.
    const QString claudeDir = l.project + QStringLiteral("/.claude");
    // mkfifo does not create missing parent folders.
    QDir().mkpath(claudeDir);
    const QByteArray fifo = QFile::encodeName(claudeDir + QStringLiteral("/settings.json"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Opening a pipe for reading blocks until someone opens it for writing, so the call runs on a
    // thread of its own and the test can fail instead of hanging.
    auto resolved = std::async(std::launch::async, [&] { return l.resolve(false); });
    // Only a bound for a reader that waits on the pipe for ever.
    if (resolved.wait_for(std::chrono::milliseconds(TestWait::defaultTimeoutMs)) !=
        std::future_status::ready) {
        // Let the stuck reader go before failing.
        ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));
        // FAIL leaves the function, and the destructor of a std::async future waits for its
        // thread. Without the release above, the test would hang here.
        FAIL() << "reading a settings pipe blocked";
    }
    EXPECT_EQ(resolved.get().model, ClaudeModel::haiku);

    ::unlink(fifo.constData());
    // Valid JSON padded with spaces to just over 16 MiB, so its size is the only reason to refuse
    // it. The pipe had to be removed first, or the write would go into it.
    QByteArray huge = R"({"model":"opus")";
    huge += QByteArray(16 * 1024 * 1024, ' ') + '}';
    l.projectFile(huge);
    EXPECT_EQ(l.resolve(false).model, ClaudeModel::haiku);
}

TEST(ClaudeSettingsResolver, GlobalAllowRulesReadTheUserLayerOnly)
{
    Layers l;
    // Allow rules from a project must not count as the user's global ones.
    l.projectFile(R"({"permissions":{"allow":["Bash"]}})");
    EXPECT_TRUE(ClaudeSettingsResolver::globalAllowRules(l.home.path()).isEmpty());
    l.user(R"({"model":"opus"})");
    EXPECT_TRUE(ClaudeSettingsResolver::globalAllowRules(l.home.path()).isEmpty());
    l.user(R"j({"permissions":{"allow":["WebSearch","Bash(git log)"]}})j");
    EXPECT_EQ(ClaudeSettingsResolver::globalAllowRules(l.home.path()),
              (QStringList{QStringLiteral("WebSearch"), QStringLiteral("Bash(git log)")}));
}

TEST(ClaudeSettingsMap, Mappings)
{
    using M = ClaudeSettingsMap::UnknownMode;
    const auto s = [](const char* t) { return std::optional<QString>(QString::fromUtf8(t)); };
    EXPECT_EQ(ClaudeSettingsMap::model(s("HAIKU")), ClaudeModel::haiku);
    EXPECT_EQ(ClaudeSettingsMap::model(s("claude-opus-4-1")), ClaudeModel::opus);
    // The name is searched for a known family without regard to case. When two occur, fable wins
    // over opus, whichever comes first in the text.
    EXPECT_EQ(ClaudeSettingsMap::model(s("opus-fable")), ClaudeModel::fable);
    EXPECT_EQ(ClaudeSettingsMap::model(s("")), std::nullopt);
    EXPECT_EQ(ClaudeSettingsMap::model(s("gpt")), std::nullopt);

    // Effort words must match in case. "ultracode" is not accepted as a word either: that level
    // comes only from the flag, the second argument.
    EXPECT_EQ(ClaudeSettingsMap::effort(s("High"), std::nullopt), std::nullopt);
    EXPECT_EQ(ClaudeSettingsMap::effort(s("ultracode"), std::nullopt), std::nullopt);
    EXPECT_EQ(ClaudeSettingsMap::effort(s("xhigh"), false), AgentEffort::xhigh);

    struct Case {
        const char* text;
        std::optional<AgentPermissionMode> mode;
        std::optional<M> unknown;
    };
    const QString letters32(32, QLatin1Char('a'));
    // "default" and "manual" both mean readonly. An unknown word is kept only if it consists of
    // plain letters; "mode-2" and the Korean word are reported as unknown without their text. An
    // empty string counts as not set and gives neither a mode nor an unknown.
    const Case cases[] = {
        {"default", AgentPermissionMode::readonly, std::nullopt},
        {"manual", AgentPermissionMode::readonly, std::nullopt},
        {"bypassPermissions", AgentPermissionMode::full, std::nullopt},
        {"auto", AgentPermissionMode::autoMode, std::nullopt},
        {"Plan", std::nullopt, M{QStringLiteral("Plan")}},
        {"superMode", std::nullopt, M{QStringLiteral("superMode")}},
        {"mode-2", std::nullopt, M{}},
        {"모드", std::nullopt, M{}},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClaudeSettingsMap::permissionMode(s(c.text)), c.mode) << c.text;
        EXPECT_EQ(ClaudeSettingsMap::unknownPermissionMode(s(c.text)), c.unknown) << c.text;
    }
    // Up to 32 letters are kept; with 33 the mode is still reported as unknown, but its text is
    // dropped.
    EXPECT_EQ(ClaudeSettingsMap::unknownPermissionMode(letters32), M{letters32});
    EXPECT_EQ(ClaudeSettingsMap::unknownPermissionMode(letters32 + QLatin1Char('a')), M{});
    EXPECT_EQ(ClaudeSettingsMap::unknownPermissionMode(std::nullopt), std::nullopt);

    Layers l;
    // The same through the resolver: the mode stays unset, and the unknown word travels along in
    // the result.
    l.user(R"({"permissions":{"defaultMode":"superMode"}})");
    const ClaudeProjectSettings resolved = l.resolve(false);
    EXPECT_EQ(resolved.permissionMode, std::nullopt);
    EXPECT_EQ(resolved.unknownPermissionMode, M{QStringLiteral("superMode")});
}
