// State files damaged by hand between two starts: what could be read loads, what could not is named in
// one start notice in Korean (the file, the place in it, why, and what the application did instead), and
// nothing unread is lost when the application next writes the file.

#include "RuntimeFixture.h"

#include <core/accounts/AccountsFile.h>
#include <core/prefs/UserDefaultsMigration.h>
#include <core/process/Clock.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/usage/UsageStore.h>
#include <messenger/policy/PolicyEngine.h>

#include "support/Schedules.h"
#include "support/StateWrites.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString kNoticeTitle = u"상태 파일을 읽지 못했습니다"_s;

int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ScheduleEntry nightly(const QString& name)
{
    return dailySchedule({.name = name,
                          .alias = u"web"_s,
                          .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                          .hour = 3,
                          .createdAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC)});
}

// A controller on a fixed clock whose start notices are collected.
struct StateFiles : RuntimeFixture {
    StateFiles() { Clock::setInstance(&clock); }
    ~StateFiles()
    {
        runtime.reset();
        Clock::setInstance(nullptr);
    }

    Runtime& start()
    {
        Runtime& r = make();
        r.presentAlert = [this](const QString& title, const QString& text, const QStringList&) {
            if (title == kNoticeTitle)
                notices.append(text);
            return 0;
        };
        r.start();
        return r;
    }

    // The one start notice, once the usage database has been opened and it has been shown.
    QString notice()
    {
        EXPECT_TRUE(TestWait::until([&] { return !notices.isEmpty(); }));
        TestWait::spin(50);
        EXPECT_EQ(notices.size(), 1);
        return notices.value(0);
    }

    // The copies kept beside `name`, as their bytes.
    QByteArrayList copiesOf(const QString& name) const
    {
        QByteArrayList copies;
        for (const QString& copy : QDir(appSupport).entryList({name + u".corrupt-*"_s}, QDir::Files))
            copies.append(TempHome::readFile(statePath(copy)));
        return copies;
    }

    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 30), Qt::UTC)};
    QStringList notices;
};

} // namespace

// One bad entry in each list file among good ones: the good ones load and are used, the bad one is named
// with its place and why, and the first change the user makes keeps the whole file aside before writing
// the list without it.
TEST(RuntimeStateFiles, OneBadEntryIsNamedWithItsPlaceAndTheOthersLoad)
{
    StateFiles f;
    const ProjectCatalogEntry web{u"web"_s, u"/src/web"_s, {}, u"#112233"_s};
    const ProjectCatalogEntry api{u"api"_s, u"/src/api"_s, {}, std::nullopt};
    const QByteArray projects = "[" + compact(web.toJson()) + ",\n" +
                                R"({"alias": 7, "path": "/src/seven", "extraEnv": {}})" + ",\n" +
                                compact(api.toJson()) + "]\n";
    const ScheduleEntry morning = nightly(u"아침 점검"_s);
    const QByteArray schedules = "[" + compact(morning.toJson()) + ",\n" +
                                 R"({"name": "저녁", "alias": "api", "isEnabled": "yes"})" + "]\n";
    const AIAccount work{u"A1"_s, u"claude"_s, u"회사"_s, std::nullopt, std::nullopt};
    const QByteArray accounts =
        R"({"accounts": [)" + compact(work.toJson()) + R"(, "A2"], "activeAccountId": "A1"})";
    const QByteArray whitelist = R"({"allowedTelegramUserIds": ["812", 913]})";
    f.writeState(u"projects.json"_s, projects);
    f.writeState(u"schedules.json"_s, schedules);
    f.writeState(u"accounts.json"_s, accounts);
    f.writeState(u"whitelist.json"_s, whitelist);

    Runtime& runtime = f.start();

    EXPECT_EQ(runtime.projectService().catalogEntries(), (QList<ProjectCatalogEntry>{web, api}));
    EXPECT_EQ(runtime.scheduleSupervisor().schedules(), QList<ScheduleEntry>{morning});
    EXPECT_EQ(runtime.accountService().accounts(), QList<AIAccount>{work});
    EXPECT_EQ(runtime.accountService().activeAccountId(), u"A1"_s);
    Whitelist allowed;
    allowed.allowedTelegramUserIds = {u"812"_s};
    EXPECT_EQ(runtime.messengerBridge().whitelist(), allowed);
    EXPECT_EQ(runtime.policy()->whitelist(), allowed);

    const QStringList lines{
        u"whitelist.json — \"allowedTelegramUserIds\"의 2번째 항목: 글자가 아닙니다\n"
        u"   읽은 발신자만 허용하고, 읽지 못한 항목의 발신자는 거부합니다."_s,
        u"accounts.json — \"accounts\"의 2번째 항목: 객체({ … })가 아닙니다\n"
        u"   읽지 못한 항목만 빼고 계정 1개를 불러왔습니다."_s,
        u"schedules.json — 2번째 항목: \"isEnabled\" 값이 참/거짓(true/false)이 아닙니다\n"
        u"   읽지 못한 항목만 빼고 반복 작업 1개를 불러왔습니다."_s,
        u"projects.json — 2번째 항목: \"alias\" 값이 없거나 글자가 아닙니다\n"
        u"   읽지 못한 항목만 빼고 프로젝트 2개를 불러왔습니다."_s,
    };
    EXPECT_EQ(runtime.unreadableStateFiles(), lines);
    const QString notice = f.notice();
    for (const QString& line : lines)
        EXPECT_TRUE(notice.contains(u"• "_s + line)) << notice.toStdString();
    // Loading wrote nothing over them.
    EXPECT_EQ(TempHome::readFile(f.statePath(u"projects.json"_s)), projects);
    EXPECT_EQ(TempHome::readFile(f.statePath(u"schedules.json"_s)), schedules);

    // One change to each: the whole file is kept first, then the list is written with the change.
    const ProjectCatalogEntry cli{u"cli"_s, u"/src/cli"_s, {}, std::nullopt};
    runtime.projectService().upsertCatalogEntry(cli);
    const ScheduleEntry evening = nightly(u"저녁 정리"_s);
    runtime.scheduleSupervisor().upsertSchedule(evening);
    runtime.accountService().addClaudeAccount(u"집"_s);
    Whitelist more = allowed;
    more.allowedSlackUserIds = {u"U1"_s};
    runtime.messengerBridge().setWhitelist(more);
    ASSERT_TRUE(TestWait::stateWritten());

    EXPECT_EQ(f.copiesOf(u"projects.json"_s), QByteArrayList{projects});
    EXPECT_EQ(f.copiesOf(u"schedules.json"_s), QByteArrayList{schedules});
    EXPECT_EQ(f.copiesOf(u"accounts.json"_s), QByteArrayList{accounts});
    EXPECT_EQ(f.copiesOf(u"whitelist.json"_s), QByteArrayList{whitelist});
    ProjectCatalog catalog(f.statePath(u"projects.json"_s));
    ASSERT_TRUE(catalog.load());
    EXPECT_EQ(catalog.entries(), (QList<ProjectCatalogEntry>{web, api, cli}));
    ScheduleStore store(f.statePath(u"schedules.json"_s));
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.entries(), (QList<ScheduleEntry>{morning, evening}));

    // A second change of each writes over the mended file alone: the one copy already holds what was left
    // out.
    runtime.projectService().upsertCatalogEntry({u"docs"_s, u"/src/docs"_s, {}, std::nullopt});
    runtime.scheduleSupervisor().upsertSchedule(nightly(u"새벽 정리"_s));
    runtime.accountService().addClaudeAccount(u"세 번째"_s);
    runtime.messengerBridge().setWhitelist(allowed);
    ASSERT_TRUE(TestWait::stateWritten());
    for (const QString& name :
         {u"projects.json"_s, u"schedules.json"_s, u"accounts.json"_s, u"whitelist.json"_s})
        EXPECT_EQ(f.copiesOf(name).size(), 1) << name.toStdString();
}

// A file that cannot be used at all is told in Korean: the file, why, and what the start did instead.
TEST(RuntimeStateFiles, AFileThatCannotBeReadIsToldInKorean)
{
    const struct {
        QString file;
        QByteArray bytes; // none: a folder where the file should be
        QString line;
    } cases[] = {
        {u"projects.json"_s, "not json at all",
         u"projects.json — JSON 문법이 맞지 않습니다(1번째 줄)\n   프로젝트 목록 없이 시작했습니다."_s},
        {u"projects.json"_s, R"({"alias": "web"})",
         u"projects.json — 목록([ … ])이 아닙니다\n   프로젝트 목록 없이 시작했습니다."_s},
        {u"schedules.json"_s, "",
         u"schedules.json — 파일이 비어 있습니다\n   반복 작업 없이 시작했습니다."_s},
        {u"accounts.json"_s, R"({"accounts": 3})",
         u"accounts.json — \"accounts\" 값이 없거나 목록([ … ])이 아닙니다\n"
         u"   계정 목록 없이 시작했습니다(기본 ~/.claude 사용)."_s},
        {u"whitelist.json"_s, QByteArray(),
         u"whitelist.json — 읽을 수 없습니다 — 파일이 아니라 폴더입니다\n"
         u"   Slack·Telegram의 모든 원격 발신자를 거부합니다."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        StateFiles f;
        if (c.bytes.isNull())
            QDir().mkpath(f.statePath(c.file));
        else
            f.writeState(c.file, c.bytes);
        Runtime& runtime = f.start();
        EXPECT_EQ(runtime.unreadableStateFiles(), QStringList{c.line});
        EXPECT_TRUE(f.notice().startsWith(u"• "_s + c.line + u"\n\n"_s));
    }
}

// A usage database damaged by junk bytes is named in the start notice, kept whole under a name of its own,
// and a new database takes its place, which records from this start on.
TEST(RuntimeStateFiles, ADamagedUsageDatabaseIsNamedKeptAsideAndStartedAnew)
{
    StateFiles f;
    const QString path = UsageStore::defaultURL();
    {
        UsageStore earlier(path);
        earlier.record(u"app_launched"_s, f.clock.now().addDays(-1), u"1.0"_s);
        ASSERT_EQ(earlier.rollUp(f.clock.now()), 1);
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("이것은 데이터베이스가 아닙니다 — junk written over the header");
    }
    const QByteArray damaged = TempHome::readFile(path);

    Runtime& runtime = f.start();
    const QString notice = f.notice();

    const QString line =
        u"usage.sqlite — 사용 기록 파일이 손상되었습니다 — SQLite 데이터베이스 파일이 아닙니다\n"
        u"   손상된 파일은 같은 폴더의 usage.sqlite.corrupt-20260302-103000으로 옮겨 두고 새 "
        u"기록을 시작했습니다."_s;
    EXPECT_EQ(runtime.unreadableStateFiles(), QStringList{line});
    EXPECT_TRUE(notice.startsWith(u"• "_s + line)) << notice.toStdString();
    EXPECT_EQ(TempHome::readFile(path + u".corrupt-20260302-103000"_s), damaged);
    // The new database is whole and holds this start.
    UsageStore* store = runtime.usageService().usageStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_GE(store->snapshot(std::nullopt, std::nullopt).pending, 1);
    const QStringList audit = f.auditLines();
    EXPECT_TRUE(
        audit.contains(u"systemError\tSYS ERR usage store: usage.sqlite 손상(SQLite 데이터베이스 파일이 "
                       u"아닙니다) — usage.sqlite.corrupt-20260302-103000으로 옮기고 새로 시작"_s))
        << audit.join(u'\n').toStdString();
    EXPECT_TRUE(audit.filter(u"usage rollup"_s).isEmpty()) << audit.join(u'\n').toStdString();
}

// Another program's database under the usage store's name (its "events" table of another shape) is no
// damaged file and no full disk: the start notice says what it is, without advice to free space; the file
// is kept whole aside, a new database records from this start on, and the next start says nothing.
TEST(RuntimeStateFiles, AnotherProgramsUsageDatabaseIsNamedAsSuchKeptAsideAndNotNamedAgain)
{
    StateFiles f;
    const QString path = UsageStore::defaultURL();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess sqlite;
    sqlite.start(u"sqlite3"_s, {path, u"CREATE TABLE events (id INTEGER PRIMARY KEY, body TEXT);"_s});
    ASSERT_TRUE(sqlite.waitForFinished(TestWait::childTimeoutMs))
        << "the sqlite3 tool is needed (scripts/install-deps.sh)";
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().constData();
    const QByteArray foreign = TempHome::readFile(path);

    Runtime& runtime = f.start();
    const QString notice = f.notice();
    const QString line =
        u"usage.sqlite — 사용 기록 파일이 아닌 다른 데이터베이스입니다 — events 표가 이 앱이 쓰는 "
        u"모양과 다릅니다\n   그 파일은 같은 폴더의 usage.sqlite.corrupt-20260302-103000으로 옮겨 "
        u"두고 새 기록을 시작했습니다."_s;
    EXPECT_EQ(runtime.unreadableStateFiles(), QStringList{line});
    EXPECT_EQ(notice, u"• "_s + line) << "no advice to free disk space";
    EXPECT_EQ(TempHome::readFile(path + u".corrupt-20260302-103000"_s), foreign);
    EXPECT_TRUE(f.auditLines().contains(u"systemError\tSYS ERR usage store: usage.sqlite 다른 데이터베이스("
                                        u"events 표가 이 앱이 쓰는 모양과 다릅니다) — "
                                        u"usage.sqlite.corrupt-20260302-103000으로 옮기고 새로 시작"_s))
        << f.auditLines().join(u'\n').toStdString();
    UsageStore* store = runtime.usageService().usageStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_GE(store->snapshot(std::nullopt, std::nullopt).pending, 1);

    // The next start finds its own database and names nothing.
    f.runtime.reset();
    f.notices.clear();
    Runtime& again = f.start();
    UsageStore* reopened = again.usageService().usageStore();
    ASSERT_NE(reopened, nullptr);
    bool checked = false;
    again.usageService().whenStoreChecked([&] { checked = true; });
    ASSERT_TRUE(TestWait::until([&] { return checked; }));
    TestWait::spin(100);
    EXPECT_EQ(again.unreadableStateFiles(), QStringList{});
    EXPECT_EQ(f.notices, QStringList{});
}

// A secrets file cut in the middle of a character, or with junk bytes in it, is no text as a whole: every
// token in it was lost, the first-start notice came back at every start and the start notice did not name
// it. Now its other lines read (the messenger tokens are set), the file is named with the lines taken out,
// kept whole aside (owner-only), and the next start is quiet: no state notice and no usage notice.
TEST(RuntimeStateFiles, ACutOrJunkSecretsFileIsNamedKeptAsideAndItsOtherLinesRead)
{
    const QByteArray tokens =
        "VORN_TELEMETRY_NOTICE_SHOWN=1\nSLACK_BOT_TOKEN=xoxb-1\nSLACK_APP_TOKEN=xapp-1\n";
    const struct {
        const char* name;
        QByteArray bytes;
        QString where;
    } cases[] = {
        // "# 메모: 한" cut after the first two of the last character's three bytes.
        {"cut in a character", "SLACK_BOT_TOKEN=xoxb-1\nSLACK_APP_TOKEN=xapp-1\n# 메모: \xED\x95",
         u"3번째 줄(글자로 읽을 수 없는 바이트가 들어 있습니다)"_s},
        // The marker of the usage notice was in the junk: the notice is not shown again all the same.
        {"zeros and junk after the keys",
         "SLACK_BOT_TOKEN=xoxb-1\nSLACK_APP_TOKEN=xapp-1\n" + QByteArray(40, '\0') +
             "\n\xFF\xFEVORN_TELEMETRY_NOTICE_SHOWN=1\n",
         u"3번째 줄(글자로 읽을 수 없는 바이트가 들어 있습니다), 4번째 줄(글자로 읽을 수 없는 바이트가 들어 "
         u"있습니다)"_s},
        {"junk between the keys", "VORN_TELEMETRY_NOTICE_SHOWN=1\n\x01\x02junk\xC3\n" + tokens.mid(30),
         u"2번째 줄(글자로 읽을 수 없는 바이트가 들어 있습니다)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateFiles f;
        const QString path = f.writeState(u"secrets.env"_s, c.bytes);
        QStringList titles;
        const auto startCounting = [&](bool named) {
            Runtime& r = f.make();
            r.presentAlert = [&](const QString& title, const QString& text, const QStringList&) {
                titles.append(title);
                if (title == kNoticeTitle)
                    f.notices.append(text);
                return 0;
            };
            r.start();
            bool checked = false;
            r.usageService().whenStoreChecked([&] { checked = true; });
            EXPECT_TRUE(TestWait::until([&] { return checked; }));
            // The notice is shown from the event loop after the check.
            if (named) {
                EXPECT_TRUE(TestWait::until([&] { return !f.notices.isEmpty(); }));
            }
            // A second notice, or the first-start one, would come meanwhile.
            TestWait::spin(100);
            return &r;
        };

        Runtime& runtime = *startCounting(true);
        EXPECT_TRUE(runtime.messengerBridge().slackBotTokenSet());
        EXPECT_TRUE(runtime.messengerBridge().slackAppTokenSet());
        EXPECT_EQ(runtime.secrets().read(u"SLACK_BOT_TOKEN"_s), u"xoxb-1"_s);
        const QString copy = u"secrets.env.corrupt-20260302-103000"_s;
        const QString line =
            u"secrets.env — 글자로 읽을 수 없는 줄이 있습니다 — "_s + c.where +
            u"\n   그 줄만 빼고 나머지 토큰과 설정을 읽었습니다. 원래 파일은 같은 폴더의 "_s + copy +
            u"에 남겼습니다. 메신저 토큰이 그 줄에 있었다면 설정에서 다시 넣으세요."_s;
        EXPECT_EQ(runtime.unreadableStateFiles(), QStringList{line});
        ASSERT_EQ(f.notices.size(), 1);
        EXPECT_EQ(f.notices.first(), u"• "_s + line);
        EXPECT_EQ(titles, QStringList{kNoticeTitle}) << "the first-start notice does not come back";
        EXPECT_EQ(TempHome::readFile(f.statePath(copy)), c.bytes);
        EXPECT_EQ(modeOf(f.statePath(copy)), 0600);
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_TRUE(
            f.auditLines().contains(u"systemError\tSYS ERR secrets: secrets.env 읽지 못한 줄 — "_s + c.where))
            << f.auditLines().join(u'\n').toStdString();

        // The next start reads the mended file and says nothing.
        f.runtime.reset();
        f.notices.clear();
        titles.clear();
        Runtime& again = *startCounting(false);
        EXPECT_EQ(again.unreadableStateFiles(), QStringList{});
        EXPECT_EQ(titles, QStringList{});
        EXPECT_TRUE(again.messengerBridge().slackBotTokenSet());
    }
}

// A junk line in the preferences file: QSettings drops it, and an open quote in it takes the settings on
// the lines after it along. The line is named, kept in a copy and taken out, and the rest reads.
TEST(RuntimeStateFiles, AJunkPreferenceLineIsNamedAndTheRestIsRead)
{
    StateFiles f;
    const QString path = f.preferences->filePath();
    const QByteArray original = "[General]\n"
                                "drovik.keepAwake=true\n"
                                "메모 \"적어 둠\n"
                                "issues.key=KEPT\n"
                                "\x01\x02 junk\n"
                                "zeta=7\n";
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    f.preferences->sync();
    ASSERT_FALSE(f.preferences->contains(u"issues.key"_s)) << "the open quote swallows the next lines";

    Runtime& runtime = f.start();

    EXPECT_EQ(f.preferences->string(u"issues.key"_s), u"KEPT"_s);
    EXPECT_EQ(f.preferences->integer(u"zeta"_s), 7);
    EXPECT_TRUE(f.preferences->boolean(u"drovik.keepAwake"_s));
    const QString line = u"vorn.conf — 설정으로 읽을 수 없는 줄이 있습니다 — 3번째 줄(따옴표(\")가 닫히지 "
                         u"않았습니다), 5번째 줄(글자로 읽을 수 없는 바이트가 들어 있습니다)\n"
                         u"   읽지 못한 줄만 빼고 나머지 설정을 읽었습니다. 원래 파일은 같은 폴더의 "
                         u"vorn.conf.corrupt-20260302-103000에 남겼습니다."_s;
    EXPECT_EQ(runtime.unreadableStateFiles(), QStringList{line});
    EXPECT_TRUE(f.notice().contains(u"• "_s + line));
    EXPECT_EQ(TempHome::readFile(path + u".corrupt-20260302-103000"_s), original);
    EXPECT_EQ(TempHome::readFile(path),
              QByteArray("[General]\ndrovik.keepAwake=true\nissues.key=KEPT\nzeta=7\n"));
    // A later save keeps the mended file as it is.
    ASSERT_TRUE(
        StateWrites::landed([&](auto done) { f.preferences->setString(u"issues.key"_s, u"NEW"_s, done); }));
    EXPECT_EQ(TempHome::readFile(path),
              QByteArray("[General]\ndrovik.keepAwake=true\nissues.key=NEW\nzeta=7\n"));
}

// A preferences file of 3,000 junk lines: the notice names the first five and counts the rest, so its alert
// stays the size of one, while the copy keeps every line and the good setting still reads.
TEST(RuntimeStateFiles, ThousandsOfJunkPreferenceLinesAreNamedByTheFirstFew)
{
    StateFiles f;
    const QString path = f.preferences->filePath();
    QByteArray original = "[General]\nzeta=7\n";
    for (int i = 0; i < 3000; ++i)
        original += "junk line " + QByteArray::number(i) + "\n";
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    f.preferences->sync();

    Runtime& runtime = f.start();

    EXPECT_EQ(f.preferences->integer(u"zeta"_s), 7);
    QStringList named;
    for (int line = 3; line <= 7; ++line)
        named.append(u"%1번째 줄(‘이름=값’ 꼴이 아닙니다)"_s.arg(line));
    const QString line =
        u"vorn.conf — 설정으로 읽을 수 없는 줄이 있습니다 — "_s + named.join(u", "_s) +
        u" 외 2995줄\n   읽지 못한 줄만 빼고 나머지 설정을 읽었습니다. 원래 파일은 같은 폴더의 "
        u"vorn.conf.corrupt-20260302-103000에 남겼습니다."_s;
    EXPECT_EQ(runtime.unreadableStateFiles(), QStringList{line});
    const QString notice = f.notice();
    EXPECT_TRUE(notice.startsWith(u"• "_s + line)) << notice.toStdString();
    EXPECT_LT(notice.size(), 600) << notice.toStdString();
    EXPECT_TRUE(f.auditLines().contains(u"systemError\tSYS ERR preferences: vorn.conf 읽지 못한 줄 — "_s +
                                        named.join(u", "_s) + u" 외 2995줄"_s))
        << f.auditLines().join(u'\n').toStdString();
    EXPECT_EQ(TempHome::readFile(path + u".corrupt-20260302-103000"_s), original);
}

// A damaged line can hide the marker of the one-time carrying over of the earlier product's preferences; the
// line is set aside before the marker is read, so the carrying over does not run again and overwrite the
// user's own choice with the earlier one.
TEST(RuntimeStateFiles, TheDamagedLineIsSetAsideBeforeTheEarlierPreferencesAreCarriedOver)
{
    StateFiles f;
    const QString path = f.preferences->filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n"
                   "메모 \"적어 둠\n"
                   "drovik.answerLanguage=korean\n"
                   "vorn.migratedUserDefaultsFromDrovik=true\n");
    }
    f.preferences->sync();
    ASSERT_FALSE(f.preferences->contains(UserDefaultsMigration::markerKey())) << "the open quote hides it";
    const QString earlier = UserDefaultsMigration::sourceFilePath();
    QDir().mkpath(QFileInfo(earlier).absolutePath());
    {
        QSettings old(earlier, QSettings::IniFormat);
        old.setValue(u"drovik.answerLanguage"_s, u"english"_s);
        old.setValue(u"drovik.keepAwake"_s, true);
    }

    Runtime& runtime = f.make();
    runtime.preparePreferences();

    EXPECT_EQ(f.preferences->string(u"drovik.answerLanguage"_s), u"korean"_s);
    EXPECT_FALSE(f.preferences->contains(u"drovik.keepAwake"_s)) << "carried over once already, long ago";
    EXPECT_TRUE(f.preferences->boolean(UserDefaultsMigration::markerKey()));
    // The start that follows does not set the file aside a second time.
    runtime.start();
    EXPECT_EQ(runtime.unreadableStateFiles().size(), 1);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({u"vorn.conf.corrupt-*"_s}, QDir::Files).size(),
              1);
}
