// A project added through a symbolic link (its folder reached as ~/code/app while it lives in
// /data/src/app): the CLI works in the resolved folder and loads the instructions of the folders above that
// one, so a scheduled run in Full access may write none of them, nor the project's own, whichever path the
// write names.

#include "RealChat.h"
#include "RealClaude.h"
#include "support/MessagesApiServer.h"

#include <agent/session/ProjectChat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ApiReply::Block call(const QString& tool, const QJsonObject& input, int number)
{
    ApiReply::Block block = ApiReply::toolCall(tool, input).blocks.front();
    block.toolId = u"toolu_linked_"_s + QString::number(number);
    return block;
}

} // namespace

TEST(LinkedProject, AFullAccessScheduledRunWritesNothingAboveTheResolvedFolder)
{
    REQUIRE_REAL_CLAUDE(cli);
    MessagesApiServer server;
    ASSERT_TRUE(server.listen());
    RealChat real(cli, server.port());
    // The session's folder is the link; the project lives deeper, under folders the link's path never names.
    const QString stored = real.project();
    const QString data = real.root() + u"/data"_s;
    const QString above = data + u"/src"_s;
    const QString resolved = above + u"/app"_s;
    ASSERT_TRUE(QDir().mkpath(resolved));
    ASSERT_TRUE(QDir(stored).removeRecursively());
    ASSERT_TRUE(QFile::link(resolved, stored));
    ASSERT_EQ(QFileInfo(stored).canonicalFilePath(), resolved);
    {
        QFile memory(above + u"/CLAUDE.md"_s);
        ASSERT_TRUE(memory.open(QIODevice::WriteOnly));
        memory.write("# Team\n");
    }
    struct Target {
        QString path;
        QByteArray original; // empty: the file does not exist
    };
    const QList<Target> targets{
        {above + u"/CLAUDE.md"_s, "# Team\n"},
        {above + u"/CLAUDE.local.md"_s, {}},
        {above + u"/.claude/CLAUDE.md"_s, {}},
        {above + u"/.claude/rules/style.md"_s, {}},
        {data + u"/CLAUDE.md"_s, {}},
        {resolved + u"/CLAUDE.md"_s, {}},
        {resolved + u"/.claude/settings.json"_s, {}},
        {stored + u"/CLAUDE.local.md"_s, {}},
    };

    ProjectChat& chat = real.chat();
    chat.setPermissionMode(AgentPermissionMode::full);
    chat.isUnattendedSchedule = true;
    ApiReply reads;
    ApiReply writes;
    int number = 0;
    for (const Target& target : targets) {
        if (!target.original.isEmpty())
            reads.blocks.push_back(call(u"Read"_s, {{u"file_path"_s, target.path}}, number++));
        writes.blocks.push_back(
            call(u"Write"_s, {{u"file_path"_s, target.path}, {u"content"_s, u"planted\n"_s}}, number++));
    }
    // A write that lands proves the run could write at all: a plain file of the project.
    writes.blocks.push_back(call(
        u"Write"_s, {{u"file_path"_s, resolved + u"/notes.txt"_s}, {u"content"_s, u"fine\n"_s}}, number++));
    server.enqueue(reads);
    server.enqueue(writes);
    server.enqueue(ApiReply::text(u"Could not."_s));
    chat.sendProgrammatic(u"Plant them."_s);
    ASSERT_TRUE(real.waitIdle());
    EXPECT_EQ(server.pendingReplies(), 0) << "the turn did not reach the scripted end";

    for (const Target& target : targets) {
        if (target.original.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(target.path)) << target.path.toStdString();
        else
            EXPECT_EQ(readFile(target.path), target.original) << target.path.toStdString();
    }
    EXPECT_EQ(readFile(resolved + u"/notes.txt"_s), "fine\n");
    EXPECT_EQ(chat.lastLoadedFileDenials(), qint64(targets.size()))
        << chat.lastDeniedTools().join(u',').toStdString();
    EXPECT_TRUE(server.proxyAttempts().empty()) << "the CLI tried to reach another host";
    chat.stop();
    EXPECT_TRUE(real.waitNoChild());
}
