#include "RuntimeFixture.h"

#include <core/ProjectCatalogEntry.h>

#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray catalogJson(const QList<ProjectCatalogEntry>& entries)
{
    QJsonArray array;
    for (const ProjectCatalogEntry& entry : entries)
        array.append(entry.toJson());
    return QJsonDocument(array).toJson();
}

} // namespace

TEST(RuntimeStart, FirstLaunchWithNoStateFilesStartsEmptyAndSaysSo)
{
    RuntimeFixture f;
    Runtime& runtime = f.make();
    EXPECT_FALSE(runtime.auditWatchRunning());
    EXPECT_FALSE(runtime.scheduleTickRunning());
    EXPECT_TRUE(f.auditLines().isEmpty());

    runtime.start();

    EXPECT_TRUE(runtime.auditWatchRunning());
    EXPECT_TRUE(runtime.scheduleTickRunning());
    EXPECT_TRUE(runtime.catalogEntries().isEmpty());
    EXPECT_EQ(runtime.whitelist(), Whitelist::empty());
    EXPECT_TRUE(runtime.accounts().isEmpty());
    EXPECT_FALSE(runtime.rateLimit());
    EXPECT_EQ(f.auditLines(), RuntimeFixture::plainStartLines());
    // Nothing was written over the missing catalog.
    EXPECT_FALSE(QFile::exists(f.statePath(u"projects.json"_s)));
}

TEST(RuntimeStart, PublishesTheCatalogInFileOrder)
{
    RuntimeFixture f;
    const QList<ProjectCatalogEntry> entries = {
        {u"web"_s, u"/src/web"_s, {{u"NODE_ENV"_s, u"dev"_s}}, u"#112233"_s},
        {u"api"_s, u"/src/api"_s, {}, std::nullopt},
    };
    f.writeState(u"projects.json"_s, catalogJson(entries));
    Runtime& runtime = f.make();
    EXPECT_TRUE(runtime.catalogEntries().isEmpty()) << "the catalog is read by start, not by construction";

    runtime.start();

    EXPECT_EQ(runtime.catalogEntries(), entries);
    EXPECT_EQ(runtime.catalog().entries(), entries);
}

// A catalog that cannot be decoded stops start after the schedule loops, and is never rewritten.
TEST(RuntimeStart, DamagedCatalogStopsStartAndKeepsTheFile)
{
    const QList<QByteArray> damaged = {
        "not json at all",
        R"({"alias": "web"})",
        R"([{"alias": 7, "path": "/src", "extraEnv": {}}])",
        R"([{"alias": "web", "path": "/src"}])",
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        RuntimeFixture f;
        const QString path = f.writeState(u"projects.json"_s, bytes);
        // A due document-box notice would be scanned only by a start that got past the catalog.
        f.home.writeFile(u".local/share/vorn/documents/notes.md"_s, "old");
        Runtime& runtime = f.make();

        runtime.start();

        const QStringList lines = f.auditLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(u"systemError\tSYS ERR start failed: "_s)) << lines[0].toStdString();
        EXPECT_GT(lines[0].size(), u"systemError\tSYS ERR start failed: "_s.size());
        EXPECT_TRUE(runtime.catalogEntries().isEmpty());
        EXPECT_TRUE(runtime.auditWatchRunning());
        EXPECT_TRUE(runtime.scheduleTickRunning());
        EXPECT_FALSE(runtime.documentBoxNoticePath());

        runtime.stop();
        EXPECT_EQ(TempHome::readFile(path), bytes);
    }
}

TEST(RuntimeStart, StopCancelsTheLoopsAndClearsTheConnectionFlags)
{
    RuntimeFixture f;
    Runtime& runtime = f.make();
    runtime.start();
    ASSERT_TRUE(runtime.auditWatchRunning());

    runtime.stop();

    EXPECT_FALSE(runtime.auditWatchRunning());
    EXPECT_FALSE(runtime.scheduleTickRunning());
    EXPECT_FALSE(runtime.slackConnected());
    EXPECT_FALSE(runtime.telegramConnected());
    EXPECT_TRUE(runtime.runningSchedules().isEmpty());
    // No child ran, so there is no shutdown line.
    EXPECT_EQ(f.auditLines(), RuntimeFixture::plainStartLines());
}
