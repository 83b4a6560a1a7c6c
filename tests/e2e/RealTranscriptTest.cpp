// The real `claude` CLI writes a transcript for a project whose path holds a space, an underscore and
// Hangul, under an account's own configuration folder; our reader lists it and rebuilds the conversation.

#include "RealClaude.h"
#include "support/MessagesApiServer.h"
#include "support/Wait.h"

#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/process/ChildProcess.h>
#include <core/projects/ProjectFolder.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Wraps the text in the two-level record the CLI reads from its input: the outer `type` names the
// record, the inner `role` belongs to the message itself.
QJsonObject userRecord(const QString& text)
{
    return {{u"type"_s, u"user"_s},
            {u"message"_s, QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, text}}}};
}

// Runs one turn with a Read call in it, lets the CLI exit, then reads the transcript back from
// disk. The first half only produces the file; the checks on the reader start once the child is
// gone.
TEST(RealTranscript, ListedUnderTheAccountFolderAndRestoredWithItsToolCall)
{
    REQUIRE_REAL_CLAUDE(cli);
    MessagesApiServer server;
    ASSERT_TRUE(server.listen());
    QTemporaryDir root;
    const QString home = root.path() + u"/home"_s;
    const QString account = root.path() + u"/accounts/A1"_s;
    const QString project = root.path() + u"/my proj_1.x/한글"_s;
    QDir().mkpath(home + u"/.claude"_s);
    QDir().mkpath(account);
    QDir().mkpath(project);
    QFile notes(project + u"/notes.txt"_s);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("hello notes\n");
    notes.close();
    // Two replies for one question: the first ends in a tool call, so the CLI reads the file and
    // asks again with its content, and the second closes the turn. Both are queued before the
    // child starts.
    server.enqueue(ApiReply::toolCall(u"Read"_s, {{u"file_path"_s, notes.fileName()}}, u"Let me read it."_s));
    server.enqueue(ApiReply::text(u"The notes say hello."_s));

    ChildProcess child;
    QString sessionId;
    bool resulted = false;
    std::optional<ChildProcess::Exit> exit;
    // A line that is not a JSON object parses to an empty one and matches neither test. If the
    // init record comes more than once, the last session id is kept.
    QObject::connect(&child, &ChildProcess::outputLine, [&](quint64, const QString& line) {
        const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
        if (record.value(u"type"_s) == u"system"_s && record.value(u"subtype"_s) == u"init"_s)
            sessionId = record.value(u"session_id"_s).toString();
        if (record.value(u"type"_s) == u"result"_s)
            resulted = true;
    });
    QObject::connect(&child, &ChildProcess::finished,
                     [&](quint64, const ChildProcess::Exit& e) { exit = e; });
    ChildProcess::Setup setup;
    setup.program = cli;
    setup.arguments = RealClaude::sessionArguments();
    setup.environment = RealClaude::environment(home, server.port());
    // The home folder has a `.claude` of its own, so this variable is what sends the transcript to
    // the account's folder. The lookup under the home folder further down must therefore come back
    // empty.
    setup.environment.insert(u"CLAUDE_CONFIG_DIR"_s, account);
    setup.workingDirectory = project;
    setup.stdinIsChannel = true;
    setup.timeoutMs = 120000;
    ASSERT_TRUE(child.start(setup));
    child.write(QJsonDocument(userRecord(u"What do the notes say?"_s)).toJson(QJsonDocument::Compact) + '\n');
    // The result has to arrive before the input is closed, and the exit before the transcript is
    // read, so that the file is no longer being written.
    ASSERT_TRUE(TestWait::until([&] { return resulted; }, TestWait::childTimeoutMs));
    child.closeStdin();
    ASSERT_TRUE(TestWait::until([&] { return exit.has_value(); }, TestWait::childTimeoutMs));
    ASSERT_FALSE(sessionId.isEmpty());

    const QString accountRoot = ClaudeSessionHistory::projectsRoot(account);
    const auto list =
        ClaudeSessionHistory::sessions(u"한글"_s, project, ProjectFolder::realPath(project), accountRoot);
    ASSERT_EQ(list.size(), 1);
    // The id printed on the stream and the id the reader takes from disk must name the same
    // session.
    EXPECT_EQ(list[0].id, sessionId);
    EXPECT_EQ(list[0].title, u"What do the notes say?"_s);
    EXPECT_TRUE(ClaudeSessionHistory::sessions(u"한글"_s, project, ProjectFolder::realPath(project),
                                               ClaudeSessionHistory::projectsRoot(home + u"/.claude"_s))
                    .isEmpty());

    // Four rows for one turn: the question, the text ahead of the call, the tool call, the final
    // answer. The tool's result makes no fifth row; it is folded into the Read entry as its
    // outcome, output and finish time.
    const auto rows = ClaudeSessionHistory::loadMessages(list[0].path, 80, true);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].role, ChatMessage::Role::user);
    EXPECT_EQ(rows[0].text, u"What do the notes say?"_s);
    EXPECT_EQ(rows[1].text, u"Let me read it."_s);
    ASSERT_EQ(rows[2].role, ChatMessage::Role::tools);
    ASSERT_EQ(rows[2].tools.size(), 1);
    EXPECT_EQ(rows[2].tools[0].name, u"Read"_s);
    EXPECT_EQ(rows[2].tools[0].outcome, ToolActivity::Outcome::ok);
    EXPECT_TRUE(rows[2].tools[0].output.value_or(QString()).contains(u"hello notes"_s));
    EXPECT_TRUE(rows[2].tools[0].finishedAt.has_value());
    EXPECT_EQ(rows[3].text, u"The notes say hello."_s);
    EXPECT_EQ(ClaudeSessionHistory::firstUserMessage(list[0].path), u"What do the notes say?"_s);
    EXPECT_TRUE(ClaudeSessionHistory::isDeletableSessionFile(list[0].path, accountRoot));
}

} // namespace
