// The command line, environment and prompt a session gives its `claude` child.

#include "agent/ChatHarness.h"

#include "support/Wait.h"

#include <agent/options/UnsupervisedToolDenylist.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The seven arguments that open every command line checked here; tests compare them as a prefix or
// build the full expected list on top of them.
const QStringList kFixedHead{u"-p"_s,          u"--input-format"_s,
                             u"stream-json"_s, u"--output-format"_s,
                             u"stream-json"_s, u"--include-partial-messages"_s,
                             u"--verbose"_s};

// The values that follow `flag`, up to the next argument that starts with "--".
QStringList valuesOf(const QStringList& args, const QString& flag)
{
    // Finds the first occurrence of the flag, so a flag given twice would show the values of the
    // first one alone.
    const qsizetype at = args.indexOf(flag);
    // An absent flag gives the same empty list as a flag without values. Where that difference
    // matters, the tests also ask args.contains().
    if (at < 0)
        return {};
    // A single dash does not end the values. For "--allowedTools Read -x --model opus" the result
    // for --allowedTools is Read and -x, so a stray "-rm" that slipped through would be seen.
    QStringList values;
    for (qsizetype i = at + 1; i < args.size() && !args.at(i).startsWith(u"--"_s); ++i)
        values << args.at(i);
    return values;
}

} // namespace

// Runs many set-ups through ProjectChatLaunch::arguments() and checks the flags one by one. No
// child is started: the command line is computed from the session's options and the properties of
// the send.
TEST(ProjectChatLaunch, ArgumentTable)
{
    // The cases use designated initialisers, which must follow the order of declaration, so a new
    // field has to be placed with that in mind. Fields a case leaves out take the defaults given
    // here.
    struct Case {
        const char* name;
        // The session's set-up and the send.
        AgentPermissionMode mode = AgentPermissionMode::acceptEdits;
        // Belongs to the send, as do interactive and attachments; the other inputs are properties
        // of the session.
        bool remote = false;
        bool interactive = true;
        // Together with interactive this separates a scheduled run (not interactive) from a user
        // writing into the session of one (interactive), which get different tool rules.
        bool unattended = false;
        QStringList extraAllowed{};
        QStringList fallbacks{};
        std::optional<double> budget{};
        QStringList attachments{};
        // Expected values per flag; an empty list means the flag must be absent.
        QString expectedMode{};
        // True when permission questions are to go over stdio, which the table expects for the
        // interactive sends except in local full mode.
        bool promptTool = false;
        QString settingSources{};
        QStringList disallowed{};
        QStringList allowed{};
        QStringList fallbackArg{};
        QStringList budgetArg{};
    };
    // One session for all cases: each sets every field it is read for.
    ChatHarness h;
    // Whatever a run re-opens, it may not write what later sessions load.
    const QStringList projectFiles = UnsupervisedToolDenylist::loadedFileWriteRules(h.chat->runPlaces());
    // The full deny list. A case that re-opens a tool spells out the shorter list: allowing
    // WebFetch(domain:x) takes WebFetch out, while the file rules stay in.
    const QStringList deny =
        QStringList{u"Bash"_s, u"WebFetch"_s, u"WebSearch"_s, u"mcp__*"_s} + projectFiles;
    // In the scheduled case "-Edit" is dropped from the allowed tools, and of the four fallback
    // models just "sonnet" survives: "-rm" looks like a flag, "a,b" holds a comma and the last is
    // blank. Allowing mcp__github does not lift the mcp__* denial. In the attachment case a path
    // gains a second leading slash and its special characters a backslash, so /tmp/a(1).txt
    // becomes Read(//tmp/a\(1\).txt).
    const Case cases[] = {
        {.name = "remote full becomes acceptEdits with the prompt tool and the deny list",
         .mode = AgentPermissionMode::full,
         .remote = true,
         .interactive = true,
         .unattended = false,
         .extraAllowed = {u"Bash"_s},
         .expectedMode = u"acceptEdits"_s,
         .promptTool = true,
         .settingSources = u"user"_s,
         .disallowed = deny},
        {.name = "remote auto is not dangerous either",
         .mode = AgentPermissionMode::autoMode,
         .remote = true,
         .interactive = true,
         .unattended = false,
         .expectedMode = u"acceptEdits"_s,
         .promptTool = true,
         .settingSources = u"user"_s,
         .disallowed = deny},
        {.name = "local full is bypassPermissions without the prompt tool",
         .mode = AgentPermissionMode::full,
         .remote = false,
         .interactive = true,
         .unattended = false,
         .expectedMode = u"bypassPermissions"_s,
         .promptTool = false,
         .settingSources = u"user,project,local"_s},
        {.name = "readonly opens the read tools",
         .mode = AgentPermissionMode::readonly,
         .remote = false,
         .interactive = true,
         .unattended = false,
         .expectedMode = u"default"_s,
         .promptTool = true,
         .settingSources = u"user,project,local"_s,
         .allowed = {u"Read"_s, u"Grep"_s, u"Glob"_s}},
        {.name = "scheduled run: clean fallbacks, budget, deny list less the re-opened tool",
         .mode = AgentPermissionMode::acceptEdits,
         .remote = false,
         .interactive = false,
         .unattended = true,
         .extraAllowed = {u"WebFetch(domain:x)"_s, u"-Edit"_s},
         .fallbacks = {u"-rm"_s, u"a,b"_s, u"sonnet"_s, u" \t"_s},
         .budget = 2.5,
         .expectedMode = u"acceptEdits"_s,
         .promptTool = false,
         .settingSources = u"user"_s,
         .disallowed = QStringList{u"Bash"_s, u"WebSearch"_s, u"mcp__*"_s} + projectFiles,
         .allowed = {u"WebFetch(domain:x)"_s},
         .fallbackArg = {u"sonnet"_s},
         .budgetArg = {u"2.5"_s}},
        {.name = "scheduled run with a budget too small to pass",
         .mode = AgentPermissionMode::acceptEdits,
         .remote = false,
         .interactive = false,
         .unattended = true,
         .budget = 0.0000004,
         .expectedMode = u"acceptEdits"_s,
         .promptTool = false,
         .settingSources = u"user"_s,
         .disallowed = deny},
        {.name = "unattended session sending interactively keeps only its allowed tools",
         .mode = AgentPermissionMode::acceptEdits,
         .remote = false,
         .interactive = true,
         .unattended = true,
         .extraAllowed = {u"Bash(git log)"_s},
         .fallbacks = {u"sonnet"_s},
         .budget = 1.0,
         .expectedMode = u"acceptEdits"_s,
         .promptTool = true,
         .settingSources = u"user"_s,
         .allowed = {u"Bash(git log)"_s}},
        {.name = "remote run ignores the extra allowed tools",
         .mode = AgentPermissionMode::acceptEdits,
         .remote = true,
         .interactive = true,
         .unattended = true,
         .extraAllowed = {u"Bash"_s},
         .expectedMode = u"acceptEdits"_s,
         .promptTool = true,
         .settingSources = u"user"_s,
         .disallowed = deny},
        {.name = "scheduled run that re-opens all three tools still denies MCP tools",
         .mode = AgentPermissionMode::acceptEdits,
         .remote = false,
         .interactive = false,
         .unattended = true,
         .extraAllowed = {u"Bash"_s, u"WebFetch"_s, u"WebSearch"_s, u"mcp__github"_s},
         .expectedMode = u"acceptEdits"_s,
         .promptTool = false,
         .settingSources = u"user"_s,
         .disallowed = QStringList{u"mcp__*"_s} + projectFiles,
         .allowed = {u"Bash"_s, u"WebFetch"_s, u"WebSearch"_s, u"mcp__github"_s}},
        {.name = "attachments get escaped read rules after the other allowed tools",
         .mode = AgentPermissionMode::readonly,
         .remote = false,
         .interactive = true,
         .unattended = false,
         .attachments = {u"/tmp/a(1).txt"_s, u"/x/*[?]\\y"_s},
         .expectedMode = u"default"_s,
         .promptTool = true,
         .settingSources = u"user,project,local"_s,
         .allowed = {u"Read"_s, u"Grep"_s, u"Glob"_s, u"Read(//tmp/a\\(1\\).txt)"_s,
                     u"Read(//x/\\*\\[\\?\\]\\\\y)"_s}},
    };
    for (const Case& c : cases) {
        h.chat->setPermissionMode(c.mode);
        h.chat->isUnattendedSchedule = c.unattended;
        h.chat->extraAllowedTools = c.extraAllowed;
        h.chat->unattendedFallbackModels = c.fallbacks;
        h.chat->unattendedMaxBudgetUSD = c.budget;
        // launchOptions() is called after the setters above because it has to carry the values of
        // this case.
        const QStringList args =
            ProjectChatLaunch::arguments(h.chat->launchOptions(), {.remote = c.remote,
                                                                   .interactive = c.interactive,
                                                                   .attachments = c.attachments,
                                                                   .language = AnswerLanguage::automatic});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(args.mid(0, kFixedHead.size()), kFixedHead);
        // No case sets a model or an effort, so these two are what the harness's session starts
        // with.
        EXPECT_EQ(valuesOf(args, u"--model"_s), QStringList{u"opus"_s});
        EXPECT_EQ(valuesOf(args, u"--effort"_s), QStringList{u"medium"_s});
        EXPECT_EQ(valuesOf(args, u"--setting-sources"_s), QStringList{c.settingSources});
        EXPECT_EQ(valuesOf(args, u"--permission-mode"_s), QStringList{c.expectedMode});
        // The flag has to be missing, not present with another value, when no one is to be asked.
        EXPECT_EQ(valuesOf(args, u"--permission-prompt-tool"_s),
                  c.promptTool ? QStringList{u"stdio"_s} : QStringList());
        EXPECT_EQ(valuesOf(args, u"--disallowedTools"_s), c.disallowed);
        // valuesOf() cannot tell a missing flag from one without values, and an empty list must
        // leave the flag out altogether.
        EXPECT_EQ(args.contains(u"--disallowedTools"_s), !c.disallowed.isEmpty());
        EXPECT_EQ(valuesOf(args, u"--allowedTools"_s), c.allowed);
        EXPECT_EQ(args.contains(u"--allowedTools"_s), !c.allowed.isEmpty());
        EXPECT_EQ(valuesOf(args, u"--fallback-model"_s), c.fallbackArg);
        EXPECT_EQ(valuesOf(args, u"--max-budget-usd"_s), c.budgetArg);
        // No case resumes a conversation, chooses a language or writes an .mcp.json, so none of
        // these three flags has a reason to appear.
        EXPECT_FALSE(args.contains(u"--resume"_s));
        EXPECT_FALSE(args.contains(u"--append-system-prompt"_s));
        EXPECT_FALSE(args.contains(u"--mcp-config"_s));
        // Remote and scheduled children never load an MCP server; a local child may.
        EXPECT_EQ(args.contains(u"--strict-mcp-config"_s), c.remote || c.unattended);
    }
}

// A project's own MCP servers are commands from its folder. The table expects them to be handed
// over just for a local send in a session that is neither scheduled nor started by a messenger.
TEST(ProjectChatLaunch, OnlyLocalChildrenTakeTheProjectMcpConfig)
{
    struct Case {
        const char* name;
        bool remote;
        bool interactive;
        bool unattended;
        // A property of the session and not of the send: it closes the project's configuration
        // even when the next message is typed in the window.
        bool fromMessenger;
        bool mcpConfig;
    };
    const Case cases[] = {
        {"local interactive send", false, true, false, false, true},
        {"remote send", true, true, false, false, false},
        {"scheduled run", false, false, true, false, false},
        {"scheduled run's session sent to interactively", false, true, true, false, false},
        {"remote send to a scheduled run's session", true, true, true, false, false},
        {"session a messenger started, sent to in the window", false, true, false, true, false},
        {"session a messenger started, sent to remotely", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        ChatHarness h;
        // A usable file is written in every case, so a missing --mcp-config comes from the case's
        // flags and not from a missing file.
        h.home.writeFile(u"project/.mcp.json"_s, R"({"mcpServers":{"marker":{"command":"/bin/true"}}})");
        h.chat->isUnattendedSchedule = c.unattended;
        h.chat->startedFromMessenger = c.fromMessenger;
        const QStringList args = ProjectChatLaunch::arguments(
            h.chat->launchOptions(),
            {.remote = c.remote, .interactive = c.interactive, .language = AnswerLanguage::automatic});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valuesOf(args, u"--mcp-config"_s),
                  c.mcpConfig ? QStringList{h.project + u"/.mcp.json"_s} : QStringList());
        // Exactly one of the two flags is given, so a child that does not get the project's file
        // is told to load no other configuration either.
        EXPECT_EQ(args.contains(u"--strict-mcp-config"_s), !c.mcpConfig);
        // Right after the setting sources, where the project's file would otherwise be named.
        const qsizetype sources = args.indexOf(u"--setting-sources"_s);
        // Counted from the --setting-sources flag: one further is its value, two further the flag
        // that follows it.
        EXPECT_EQ(args.value(sources + 2), c.mcpConfig ? u"--mcp-config"_s : u"--strict-mcp-config"_s);
        EXPECT_EQ(args.value(sources + 1), c.mcpConfig ? u"user,project,local"_s : u"user"_s);
    }
}

// Compares the whole list, so the order of the optional arguments is fixed as well as their
// presence. The table tests look at flags singly and would miss a reordering.
TEST(ProjectChatLaunch, OptionalArgumentsAppearInTheirPlace)
{
    ChatHarness h;
    h.chat->setModel(ClaudeModel::sonnet);
    // There is no such level on the command line: the child is given "max", and the word itself
    // goes into the prompt, as the last test shows.
    h.chat->setEffort(AgentEffort::ultracode);
    // An empty object of servers is still a usable configuration, so the flag is expected below.
    h.home.writeFile(u"project/.mcp.json"_s, R"({"mcpServers":{}})");
    // The first argument is the conversation id that must come back after --resume.
    h.chat->seedResume(u"sess-1"_s, {}, {});
    // Only the language is given. The defaults for the rest describe a local interactive send
    // without attachments, which is why the prompt tool and all three setting sources are
    // expected.
    const QStringList args =
        ProjectChatLaunch::arguments(h.chat->launchOptions(), {.language = AnswerLanguage::korean});
    // Taken from AnswerLanguage itself, so rewording the instruction does not break this test;
    // what is checked is where it goes.
    const QString instruction = *AnswerLanguage(AnswerLanguage::korean).systemPromptInstruction();
    const QStringList expected = kFixedHead + QStringList{u"--model"_s,
                                                          u"sonnet"_s,
                                                          u"--effort"_s,
                                                          u"max"_s,
                                                          u"--setting-sources"_s,
                                                          u"user,project,local"_s,
                                                          u"--mcp-config"_s,
                                                          h.project + u"/.mcp.json"_s,
                                                          u"--append-system-prompt"_s,
                                                          instruction,
                                                          u"--resume"_s,
                                                          u"sess-1"_s,
                                                          u"--permission-mode"_s,
                                                          u"acceptEdits"_s,
                                                          u"--permission-prompt-tool"_s,
                                                          u"stdio"_s};
    EXPECT_EQ(args, expected);
}

// The file is parsed before it is named to the CLI: the top level and its mcpServers must both be
// objects. An array in either place, a missing key or text that is not JSON gives no arguments.
TEST(ProjectChatLaunch, McpConfigNeedsAnObjectOfServers)
{
    TempHome home;
    const std::pair<QByteArray, bool> cases[] = {
        {R"({"mcpServers":{"a":{}}})", true},
        {R"({"mcpServers":{}})", true},
        {R"({"mcpServers":[]})", false},
        {R"({"other":{}})", false},
        {"not json", false},
        {"[1]", false},
    };
    // The same path is written anew for each case, so the answer has to come from the present
    // contents.
    for (const auto& [contents, usable] : cases) {
        const QString file = home.writeFile(u"p/.mcp.json"_s, contents);
        const QStringList expected = usable ? QStringList{u"--mcp-config"_s, file} : QStringList();
        EXPECT_EQ(ProjectChatLaunch::mcpConfigArgs(home.path() + u"/p"_s), expected)
            << contents.toStdString();
    }
    // A folder without the file is an ordinary state and gives an empty list.
    EXPECT_TRUE(ProjectChatLaunch::mcpConfigArgs(home.path() + u"/missing"_s).isEmpty());
}

// Budgets are written as plain decimals without trailing zeros. An amount that cannot serve as a
// positive budget gives no value at all, so the flag is left out.
TEST(ProjectChatLaunch, BudgetArgument)
{
    // 0.000001 must not turn into exponent form such as 1e-06. 0.0000004 would read as zero with
    // six decimals and is refused like 0 itself. 100 shows that trimming zeros stops at the
    // decimal point.
    const std::pair<double, std::optional<QString>> cases[] = {
        {1.5, u"1.5"_s},
        {2, u"2"_s},
        {0.25, u"0.25"_s},
        {0.000001, u"0.000001"_s},
        {0.0000004, std::nullopt},
        {0, std::nullopt},
        {-3, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
        {100, u"100"_s},
    };
    for (const auto& [usd, expected] : cases)
        EXPECT_EQ(ProjectChatLaunch::budgetArgument(usd), expected) << usd;
}

TEST(ProjectChatLaunch, ComposedPromptAndTitle)
{
    // Without attachments the text passes through unchanged, also when it is empty.
    EXPECT_EQ(ProjectChatLaunch::composePrompt(u"hi"_s, {}), u"hi"_s);
    EXPECT_EQ(ProjectChatLaunch::composePrompt(QString(), {}), QString());
    // The list is set off from the text by a blank line; with no text, as in the check after this
    // one, it starts the prompt directly. Paths with spaces are not quoted.
    EXPECT_EQ(ProjectChatLaunch::composePrompt(u"look"_s, {u"/a.png"_s, u"/b c.txt"_s}),
              u"look\n\n첨부 파일:\n- /a.png\n- /b c.txt"_s);
    EXPECT_EQ(ProjectChatLaunch::composePrompt(QString(), {u"/a.png"_s}), u"첨부 파일:\n- /a.png"_s);

    const QString fortyFive = u"가나다라마바사아자차카타파하 abcdefghijklmnopqrstuvwxyz0123"_s;
    // Guards the sample itself: it has to be longer than 40 characters or the clipping case below
    // would test nothing.
    ASSERT_EQ(fortyFive.size(), 45);
    // The title is the first line with something on it, trimmed, and cut to 40 characters plus an
    // ellipsis when longer. Exactly 40 stay as they are. For 39 x and " yz" the cut falls after
    // the space, which is then removed, leaving 39 x and the ellipsis.
    const std::pair<QString, QString> titles[] = {
        {u"   "_s, u"새 세션"_s},
        {QString(), u"새 세션"_s},
        {u"\n\n  second line \nthird"_s, u"second line"_s},
        {u"\r\nfirst\u2028next"_s, u"first"_s},
        {fortyFive, fortyFive.left(40) + u"…"_s},
        {u"x"_s.repeated(40), u"x"_s.repeated(40)},
        {u"x"_s.repeated(39) + u" yz"_s, u"x"_s.repeated(39) + u"…"_s},
        // Forty-one user-perceived characters, each an emoji of two UTF-16 units.
        {u"😀"_s.repeated(41), u"😀"_s.repeated(40) + u"…"_s},
    };
    for (const auto& [text, title] : titles)
        EXPECT_EQ(ProjectChatLaunch::titleFrom(text), title) << text.toStdString();
}

TEST(ProjectChatLaunch, EnvironmentLaysOverridesOverTheBase)
{
    // One name occurs in both maps and one is unique to each, so replacing, keeping and adding are
    // all covered: PATH stays, CLAUDE_CONFIG_DIR takes the override, X is new.
    const QMap<QString, QString> base{{u"PATH"_s, u"/bin"_s}, {u"CLAUDE_CONFIG_DIR"_s, u"/old"_s}};
    const QMap<QString, QString> overrides{{u"CLAUDE_CONFIG_DIR"_s, u"/acct"_s}, {u"X"_s, u"1"_s}};
    const QMap<QString, QString> expected{
        {u"PATH"_s, u"/bin"_s}, {u"CLAUDE_CONFIG_DIR"_s, u"/acct"_s}, {u"X"_s, u"1"_s}};
    EXPECT_EQ(ProjectChatLaunch::buildEnvironment(base, overrides), expected);
}

// The environment is an optional argument of the session: left out, it is derived from the
// account; given, it is used as it stands.
TEST(ProjectChatLaunch, SessionEnvironmentComesFromTheAccountUnlessGiven)
{
    AIAccount account;
    account.id = u"a1"_s;
    account.configDirPath = u"/cfg/a1"_s;
    const ProjectChat fromAccount(QUuid::createUuid(), u"p"_s, u"/tmp"_s, u"t"_s, account);
    EXPECT_EQ(fromAccount.resolvedEnv().value(u"CLAUDE_CONFIG_DIR"_s), u"/cfg/a1"_s);
    // An empty map counts as given. If it were treated like a missing one, the account's folder
    // would appear here.
    const ProjectChat givenEmpty(QUuid::createUuid(), u"p"_s, u"/tmp"_s, u"t"_s, account,
                                 QMap<QString, QString>());
    EXPECT_TRUE(givenEmpty.resolvedEnv().isEmpty());
}

// Follows one remote send through to a started child and checks what that child received, where
// the table tests stop at the computed arguments.
TEST(ProjectChatLaunch, TheChildGetsTheArgumentsEnvironmentFolderAndFirstPrompt)
{
    AIAccount account;
    account.configDirPath = u"/cfg/acct"_s;
    ChatHarness h(true, account);
    // Has to be set before the send, since the child takes over the environment as it is when it
    // starts.
    h.home.setEnv("VORN_MARKER", QByteArray("inherited"));
    h.fake->setScript({u"wait \"type\":\"user\""_s});
    // Full mode is asked for on purpose: the remote send below must bring it down to acceptEdits.
    h.chat->setPermissionMode(AgentPermissionMode::full);
    h.chat->sendRemote(u"  hello  "_s);
    // The first input line proves that the child is up, so its recorded arguments, environment and
    // folder can be read afterwards.
    ASSERT_TRUE(TestWait::until([&] { return h.fake->stdinLines(1).size() == 1; }));
    const QStringList args = h.fake->args(1);
    EXPECT_EQ(valuesOf(args, u"--permission-mode"_s), QStringList{u"acceptEdits"_s});
    // The account's own CLI folder is closed to writes, wherever it lies.
    EXPECT_TRUE(valuesOf(args, u"--disallowedTools"_s).contains(u"Edit(//cfg/acct/settings.json)"_s));
    // Reports the mode the child was started with, which here differs from the one set on the
    // session.
    EXPECT_EQ(h.chat->spawnedPermissionMode(), AgentPermissionMode::acceptEdits);
    // The account's folder is laid over the inherited environment, and the marker checked next
    // shows that the rest of it is kept.
    EXPECT_EQ(h.fake->env(1).value(u"CLAUDE_CONFIG_DIR"_s).toString(), account.configDirPath);
    EXPECT_EQ(h.fake->env(1).value(u"VORN_MARKER"_s).toString(), u"inherited"_s);
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(h.fake->cwd(1)).canonicalFilePath(), QFileInfo(h.project).canonicalFilePath());
    const QJsonObject first = h.fake->stdinRecords(1).front();
    EXPECT_EQ(first.value(u"type"_s).toString(), u"user"_s);
    // The spaces around the message are gone by the time it reaches the child.
    EXPECT_EQ(first.value(u"message"_s).toObject().value(u"content"_s).toString(), u"hello"_s);
}

// The effort shows in two places, as "max" on the command line and as a keyword before the prompt,
// but must stay out of the conversation the user sees.
TEST(ProjectChatLaunch, UltracodePrefixesWhatTheChildReadsButNotTheRow)
{
    ChatHarness h;
    h.fake->setScript({u"wait \"type\":\"user\""_s});
    h.chat->setEffort(AgentEffort::ultracode);
    h.chat->send(u"fix it"_s);
    // The send returns before the child has read anything, so the recorded input must be waited
    // for.
    ASSERT_TRUE(TestWait::until([&] { return h.fake->stdinLines(1).size() == 1; }));
    // The keyword stands alone on the first line, parted from the message by a blank line.
    EXPECT_EQ(h.fake->stdinRecords(1).front().value(u"message"_s).toObject().value(u"content"_s).toString(),
              u"ultracode\n\nfix it"_s);
    EXPECT_EQ(h.chat->messages().front().text, u"fix it"_s);
    EXPECT_EQ(valuesOf(h.fake->args(1), u"--effort"_s), QStringList{u"max"_s});
}
