#include "RuntimeFixture.h"

#include <core/projects/ProjectCatalogEntry.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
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
    EXPECT_FALSE(runtime.scheduleSupervisor().scheduleTickRunning());
    EXPECT_TRUE(f.auditLines().isEmpty());

    runtime.start();

    EXPECT_TRUE(runtime.auditWatchRunning());
    EXPECT_TRUE(runtime.scheduleSupervisor().scheduleTickRunning());
    EXPECT_TRUE(runtime.projectService().catalogEntries().isEmpty());
    EXPECT_EQ(runtime.messengerBridge().whitelist(), Whitelist::empty());
    EXPECT_TRUE(runtime.accountService().accounts().isEmpty());
    EXPECT_FALSE(runtime.accountService().rateLimit());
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
    EXPECT_TRUE(runtime.projectService().catalogEntries().isEmpty())
        << "the catalog is read by start, not by construction";

    runtime.start();

    EXPECT_EQ(runtime.projectService().catalogEntries(), entries);
    EXPECT_EQ(runtime.projectService().catalog().entries(), entries);
}

// A catalog that cannot be decoded is named to the user once, is never rewritten by the start, and the
// rest of the start goes on without the projects.
TEST(RuntimeStart, DamagedCatalogIsNamedAndTheStartGoesOn)
{
    const QList<QByteArray> damaged = {
        "not json at all",
        R"({"alias": "web"})",
        R"([{"alias": 7, "path": "/src", "extraEnv": {}}])",
        R"([{"alias": "web", "path": "/src"}])",
        // A good file cut short.
        catalogJson(
            {{u"web"_s, u"/src/web"_s, {}, std::nullopt}, {u"api"_s, u"/src/api"_s, {}, std::nullopt}})
            .left(90),
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        RuntimeFixture f;
        const QString path = f.writeState(u"projects.json"_s, bytes);
        Runtime& runtime = f.make();
        QStringList alerts;
        // Only the notice of unreadable files counts here (the usage notice comes on a first start too).
        runtime.presentAlert = [&](const QString& title, const QString& text, const QStringList&) {
            if (title == u"상태 파일을 읽지 못했습니다"_s)
                alerts.append(title + u"\n"_s + text);
            return 0;
        };

        runtime.start();

        const QStringList lines = f.auditLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines[0].startsWith(u"systemError\tSYS ERR catalog load failed: projects.json"_s))
            << lines[0].toStdString();
        // Usage tracking and the messengers' start were reached.
        EXPECT_EQ(lines.mid(1), RuntimeFixture::plainStartLines());
        EXPECT_TRUE(runtime.usageService().usageStore());
        EXPECT_TRUE(runtime.projectService().catalogEntries().isEmpty());
        EXPECT_TRUE(runtime.auditWatchRunning());
        EXPECT_TRUE(runtime.scheduleSupervisor().scheduleTickRunning());
        ASSERT_EQ(runtime.unreadableStateFiles().size(), 1);
        EXPECT_TRUE(runtime.unreadableStateFiles()[0].startsWith(u"projects.json — "_s));

        // Told once, from the event loop after the start (once the usage database has been opened too).
        EXPECT_TRUE(alerts.isEmpty());
        ASSERT_TRUE(TestWait::until([&] { return !alerts.isEmpty(); }));
        TestWait::spin(50);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts[0].startsWith(u"상태 파일을 읽지 못했습니다\n• projects.json — "_s))
            << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains(u".corrupt-"_s));

        runtime.stop();
        EXPECT_EQ(TempHome::readFile(path), bytes);

        // The first project added keeps the damaged file aside before replacing it.
        runtime.projectService().upsertCatalogEntry({u"new"_s, u"/src/new"_s, {}, std::nullopt});
        ASSERT_TRUE(TestWait::stateWritten());
        ASSERT_TRUE(runtime.projectService().catalog().preservedCopyPath());
        EXPECT_EQ(TempHome::readFile(*runtime.projectService().catalog().preservedCopyPath()), bytes);
    }
}

// Every state file the controller reads that cannot be used is named, each once, in one alert.
TEST(RuntimeStart, EveryUnreadableStateFileIsNamedOnce)
{
    RuntimeFixture f;
    f.writeState(u"projects.json"_s, "[");
    f.writeState(u"schedules.json"_s, "{");
    f.writeState(u"whitelist.json"_s, R"({"allowedSlackUserIds": "U1"})");
    f.writeState(u"accounts.json"_s, "nope");
    Runtime& runtime = f.make();
    int alerts = 0;
    QString text;
    runtime.presentAlert = [&](const QString& title, const QString& body, const QStringList&) {
        if (title != u"상태 파일을 읽지 못했습니다"_s)
            return 0;
        ++alerts;
        text = body;
        return 0;
    };
    runtime.start();
    ASSERT_TRUE(TestWait::until([&] { return alerts > 0; }));
    TestWait::spin(50);
    ASSERT_EQ(alerts, 1);
    for (const QString& name :
         {u"projects.json"_s, u"schedules.json"_s, u"whitelist.json"_s, u"accounts.json"_s})
        EXPECT_EQ(text.count(u"• "_s + name + u" — "_s), 1) << name.toStdString() << text.toStdString();
    // A damaged whitelist says why every sender is refused.
    EXPECT_TRUE(text.contains(u"모든 원격 발신자를 거부합니다"_s)) << text.toStdString();
    EXPECT_TRUE(runtime.messengerBridge().whitelistLoadError().has_value());
    EXPECT_EQ(runtime.messengerBridge().whitelist(), Whitelist::empty());
    EXPECT_TRUE(f.auditLines().contains(u"systemError\tSYS ERR whitelist load failed: "_s +
                                        *runtime.messengerBridge().whitelistLoadError() +
                                        u" — every remote sender is refused"_s))
        << f.auditLines().join(u'\n').toStdString();
}

TEST(RuntimeStart, StopCancelsTheLoopsAndClearsTheConnectionFlags)
{
    RuntimeFixture f;
    Runtime& runtime = f.make();
    runtime.start();
    ASSERT_TRUE(runtime.auditWatchRunning());

    runtime.stop();

    EXPECT_FALSE(runtime.auditWatchRunning());
    EXPECT_FALSE(runtime.scheduleSupervisor().scheduleTickRunning());
    EXPECT_FALSE(runtime.messengerBridge().slackConnected());
    EXPECT_FALSE(runtime.messengerBridge().telegramConnected());
    EXPECT_TRUE(runtime.scheduleSupervisor().runningSchedules().isEmpty());
    // No child ran, so there is no shutdown line.
    EXPECT_EQ(f.auditLines(), RuntimeFixture::plainStartLines());
}
