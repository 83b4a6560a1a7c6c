// A full disk under the state folder, the issue folder and a project: on a real small file system when the
// test may mount one, on the fault shim's space limit otherwise. A change that could not be saved is not
// shown as done: the old state stays in memory and on disk, the user is told why, one audit line says so,
// and the same change succeeds once there is room again.

#include "FaultRuntime.h"
#include "SmallDisk.h"

#include <core/secrets/EnvFileSecretStore.h>
#include <issues/IssueScaffold.h>
#include <markdown/MarkdownFileWriter.h>
#include <messenger/policy/PolicyEngine.h>
#include <messenger/policy/WhitelistFile.h>
#include <runtime/MessengerBridge.h>
#include <runtime/SlackConnectWizardModel.h>
#include <runtime/TelegramConnectWizardModel.h>

#include <support/FakeTelegramServer.h>
#include <support/Schedules.h>
#include <support/SlackStandIn.h>
#include <support/StoredSchedules.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

ScheduleEntry dailyEntry(const QString& name)
{
    return dailySchedule({.name = name,
                          .alias = u"web"_s,
                          .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                          .createdAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC)});
}

QByteArray catalogBytes(const QList<ProjectCatalogEntry>& entries)
{
    QJsonArray list;
    for (const ProjectCatalogEntry& e : entries)
        list.append(e.toJson());
    return QJsonDocument(list).toJson();
}

// Each failure was told to the user with its reason, and audited once.
void expectReported(const FaultRuntime& f, const QStringList& auditPrefixes)
{
    ASSERT_EQ(f.alerts.size(), auditPrefixes.size()) << f.alerts.join(u"\n---\n"_s).toStdString();
    for (const QString& alert : f.alerts) {
        EXPECT_TRUE(alert.startsWith(u"저장하지 못했습니다\n"_s)) << alert.toStdString();
        const qsizetype reason = alert.indexOf(u"이유: "_s);
        ASSERT_GE(reason, 0) << alert.toStdString();
        EXPECT_GT(alert.size(), reason + 4) << alert.toStdString();
        // Said in Korean, not in the words of the machine's language.
        EXPECT_TRUE(alert.mid(reason).contains(u"디스크에 남은 공간이 없습니다"_s)) << alert.toStdString();
    }
    const QStringList errors = f.auditLines().filter(u"systemError\t"_s);
    ASSERT_EQ(errors.size(), auditPrefixes.size()) << f.auditLines().join(u'\n').toStdString();
    for (qsizetype i = 0; i < errors.size(); ++i)
        EXPECT_TRUE(errors[i].startsWith(u"systemError\tSYS ERR "_s + auditPrefixes[i]))
            << errors[i].toStdString();
}

class FullDisk : public ::testing::Test {
protected:
    TempHome home;
};

} // namespace

// A revoked sender whose revocation could not be saved is allowed again, in the window and in the gate, as
// the file and the next start would have it.
TEST_F(FullDisk, WhitelistRevocationThatCannotBeSavedIsTakenBack)
{
    FaultRuntime f(home.path());
    SmallDisk disk(f.appSupport, 256);
    Whitelist both = Whitelist::empty();
    both.allowedSlackUserIds = {u"U1"_s, u"U2"_s};
    ASSERT_TRUE(both.save(f.statePath(u"whitelist.json"_s)));
    Runtime& runtime = f.make();
    ASSERT_EQ(runtime.messengerBridge().whitelist(), both);
    Whitelist revoked = both;
    revoked.allowedSlackUserIds.remove(u"U1"_s);

    disk.fill(0);
    runtime.messengerBridge().setWhitelist(revoked);
    EXPECT_EQ(runtime.policy()->whitelist(), revoked) << "the gate closes at once";
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(runtime.messengerBridge().whitelist(), both);
    EXPECT_EQ(runtime.policy()->whitelist(), both);
    EXPECT_EQ(WhitelistFile(f.statePath(u"whitelist.json"_s)).load(), both);
    expectReported(f, {u"whitelist save failed: "_s});
    EXPECT_TRUE(f.alerts[0].contains(u"whitelist.json"_s));

    disk.release();
    runtime.messengerBridge().setWhitelist(revoked);
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(runtime.messengerBridge().whitelist(), revoked);
    EXPECT_EQ(runtime.policy()->whitelist(), revoked);
    EXPECT_EQ(WhitelistFile(f.statePath(u"whitelist.json"_s)).load(), revoked);
    EXPECT_EQ(f.alerts.size(), 1);
}

// The Telegram wizard's "완료" on a full disk: nothing it checked is stored, and the one notice says so of
// the token too and that the wizard is to be walked again (with the user's id to allow, the whitelist fails
// first and the token is not tried; without, the token fails). Walked again with room, it connects.
TEST_F(FullDisk, TelegramWizardFinishThatCannotBeSavedSaysTheTokenWasNotSavedAndWhatToDo)
{
    FakeTelegramServer telegram;
    home.setEnv("VORN_TELEGRAM_API_URL", telegram.endpoint().toString().toUtf8());
    const QJsonArray fromMin{
        QJsonObject{{"update_id", 1},
                    {"message", QJsonObject{{"message_id", 1},
                                            {"date", 1700000000},
                                            {"text", u"hi"_s},
                                            {"chat", QJsonObject{{"id", 501}, {"type", "private"}}},
                                            {"from", QJsonObject{{"id", 501}, {"first_name", u"Min"_s}}}}}}};
    for (const bool identified : {true, false}) {
        SCOPED_TRACE(identified);
        FaultRuntime f(home.path());
        // What the last round stored, where no disk of its own was mounted.
        QFile::remove(f.statePath(u"secrets.env"_s));
        QFile::remove(f.statePath(u"whitelist.json"_s));
        SmallDisk disk(f.appSupport, 256);
        Runtime& runtime = f.make();
        const auto walk = [&] {
            auto wizard = std::make_unique<TelegramConnectWizardModel>(&runtime.messengerBridge());
            wizard->setBotToken(u"777:wizard"_s);
            if (identified) {
                telegram.answerPoll(fromMin);
                wizard->captureSelfId();
                EXPECT_TRUE(TestWait::until([&] { return !wizard->capturing(); }));
                EXPECT_EQ(wizard->capturedUserId(), u"501"_s);
            }
            wizard->finish();
            return wizard;
        };
        const EnvFileSecretStore secrets(f.statePath(u"secrets.env"_s));

        disk.fill(0);
        auto wizard = walk();
        ASSERT_TRUE(TestWait::until([&] { return !wizard->finishing(); }));
        expectReported(
            f, {identified ? u"whitelist save failed: "_s : u"secrets save failed (Telegram token): "_s});
        ASSERT_EQ(f.alerts.size(), 1);
        const QString told = f.alerts[0];
        EXPECT_TRUE(told.contains(identified ? u"Bot Token도 저장하지 않았습니다"_s
                                             : u"Bot Token을 secrets.env에 저장하지 못해"_s))
            << told.toStdString();
        EXPECT_TRUE(told.contains(u"Telegram 연결 마법사를 처음부터 다시 진행하세요"_s))
            << told.toStdString();
        EXPECT_EQ(secrets.read(u"TELEGRAM_BOT_TOKEN"_s), std::nullopt);
        EXPECT_FALSE(runtime.messengerBridge().telegramBotTokenSet());
        EXPECT_FALSE(runtime.messengerBridge().whitelist().allowedTelegramUserIds.contains(u"501"_s));

        disk.release();
        wizard = walk();
        ASSERT_TRUE(TestWait::until([&] { return !wizard->finishing(); }));
        EXPECT_EQ(f.alerts.size(), 1);
        EXPECT_EQ(secrets.read(u"TELEGRAM_BOT_TOKEN"_s), u"777:wizard"_s);
        EXPECT_TRUE(runtime.messengerBridge().telegramBotTokenSet());
        EXPECT_EQ(runtime.messengerBridge().whitelist().allowedTelegramUserIds.contains(u"501"_s),
                  identified);
    }
}

// The Slack wizard's "완료" on a full disk: neither the users to allow nor either token is stored, and the
// one notice says so of both tokens and how to go on (the wizard stays on its step, "완료" again). With room,
// the same press stores them all at once.
TEST_F(FullDisk, SlackWizardFinishThatCannotBeSavedSaysNeitherTokenWasSaved)
{
    SlackStandIn slack;
    home.setEnv("VORN_SLACK_API_URL", slack.apiUrl().toString().toUtf8());
    FaultRuntime f(home.path());
    SmallDisk disk(f.appSupport, 256);
    Runtime& runtime = f.make();
    SlackConnectWizardModel wizard(&runtime.messengerBridge());
    wizard.setBotToken(u"xoxb-wizard"_s);
    wizard.setAppToken(u"xapp-wizard"_s);
    wizard.setUserSelected(u"U1"_s, true);
    wizard.setUserSelected(u"U2"_s, true);
    QSignalSpy finished(&wizard, &SlackConnectWizardModel::finished);
    const EnvFileSecretStore secrets(f.statePath(u"secrets.env"_s));

    disk.fill(0);
    wizard.finish();
    ASSERT_TRUE(TestWait::until([&] { return !wizard.finishing(); }));
    expectReported(f, {u"whitelist save failed: "_s});
    ASSERT_EQ(f.alerts.size(), 1);
    const QString told = f.alerts[0];
    EXPECT_TRUE(told.contains(u"Slack 연결을 마치지 못했습니다"_s)) << told.toStdString();
    EXPECT_TRUE(told.contains(u"Bot Token과 App Token도 저장하지 않았습니다"_s)) << told.toStdString();
    EXPECT_TRUE(told.contains(u"\"완료\"를 다시 누르세요"_s)) << told.toStdString();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(secrets.read(u"SLACK_BOT_TOKEN"_s), std::nullopt);
    EXPECT_EQ(secrets.read(u"SLACK_APP_TOKEN"_s), std::nullopt);
    EXPECT_TRUE(runtime.messengerBridge().whitelist().allowedSlackUserIds.isEmpty());

    disk.release();
    wizard.finish();
    ASSERT_TRUE(TestWait::until([&] { return !wizard.finishing(); }));
    EXPECT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(secrets.read(u"SLACK_BOT_TOKEN"_s), u"xoxb-wizard"_s);
    EXPECT_EQ(secrets.read(u"SLACK_APP_TOKEN"_s), u"xapp-wizard"_s);
    EXPECT_EQ(runtime.messengerBridge().whitelist().allowedSlackUserIds, (QSet<QString>{u"U1"_s, u"U2"_s}));
}

// What a run records (its start, its outcome) that cannot be written to schedules.json stays in memory and is
// told as not stored, so the window can say that the result it shows goes at the next start; once a later
// write lands, it is stored and told so.
TEST_F(FullDisk, ARunRecordThatCannotBeStoredIsToldAsNotStoredUntilALaterWriteLands)
{
    FaultRuntime f(home.path());
    SmallDisk disk(f.appSupport, 256);
    const ScheduleEntry morning = dailyEntry(u"아침 점검"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {morning}));
    const QByteArray before = TempHome::readFile(f.statePath(u"schedules.json"_s));
    Runtime& runtime = f.make();
    ScheduleSupervisor& schedules = runtime.scheduleSupervisor();
    schedules.scheduleRunner = [](const ScheduleEntry&) {};
    QSignalSpy told(&schedules, &ScheduleSupervisor::unstoredRunRecordsChanged);

    disk.fill(0);
    schedules.scheduleTick(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 10), Qt::UTC));
    ASSERT_TRUE(TestWait::until([&] { return schedules.unstoredRunRecords().contains(morning.id); }));
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(TempHome::readFile(f.statePath(u"schedules.json"_s)), before);

    disk.release();
    const ScheduleRunOutcome failed{u"failed"_s, std::nullopt, u"exit 1"_s,
                                    QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::UTC)};
    schedules.scheduleStore().recordOutcome(morning.id, failed);
    ASSERT_TRUE(TestWait::until([&] { return schedules.unstoredRunRecords().isEmpty(); }));
    EXPECT_EQ(told.size(), 2);
    EXPECT_TRUE(TempHome::readFile(f.statePath(u"schedules.json"_s)).contains("exit 1"));
}

// Schedules and projects: a change that failed leaves the list the scheduler runs and the window shows as
// the file has it.
TEST_F(FullDisk, ScheduleAndProjectChangesThatCannotBeSavedChangeNothing)
{
    FaultRuntime f(home.path());
    SmallDisk disk(f.appSupport, 256);
    const ProjectCatalogEntry web{u"web"_s, u"/src/web"_s, {}, u"#112233"_s};
    const ScheduleEntry morning = dailyEntry(u"아침 점검"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {morning}));
    QFile catalog(f.statePath(u"projects.json"_s));
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    catalog.write(catalogBytes({web}));
    catalog.close();
    const QByteArray schedulesBefore = TempHome::readFile(f.statePath(u"schedules.json"_s));
    const QByteArray catalogBefore = TempHome::readFile(f.statePath(u"projects.json"_s));
    Runtime& runtime = f.make();
    const QList<ScheduleEntry> listed = runtime.scheduleSupervisor().schedules();
    ASSERT_EQ(listed.size(), 1);
    const ScheduleEntry evening = dailyEntry(u"저녁 정리"_s);

    // One change after the other, as a user makes them: each is told before the next.
    disk.fill(0);
    const std::function<void()> changes[] = {
        [&] { runtime.scheduleSupervisor().upsertSchedule(evening); },
        [&] { runtime.scheduleSupervisor().removeSchedule(morning.id); },
        [&] { runtime.scheduleSupervisor().setScheduleEnabled(morning.id, false); },
        [&] {
            runtime.projectService().upsertCatalogEntry({u"api"_s, u"/src/api"_s, {}, std::nullopt});
        },
        [&] { runtime.projectService().setProjectColor(u"web"_s, u"#FF0000"_s); },
        [&] { runtime.projectService().removeProject(u"web"_s); },
    };
    for (const auto& change : changes) {
        change();
        ASSERT_TRUE(TestWait::stateWritten());
    }

    EXPECT_EQ(runtime.scheduleSupervisor().schedules(), listed);
    EXPECT_EQ(runtime.scheduleSupervisor().scheduleStore().entries(), listed);
    EXPECT_EQ(runtime.projectService().catalog().entries(), QList<ProjectCatalogEntry>{web});
    EXPECT_EQ(TempHome::readFile(f.statePath(u"schedules.json"_s)), schedulesBefore);
    EXPECT_EQ(TempHome::readFile(f.statePath(u"projects.json"_s)), catalogBefore);
    expectReported(f, {u"schedule: '저녁 정리' 저장 실패 — "_s, u"schedule: 삭제 실패 — "_s,
                       u"schedule: 켬/끔 저장 실패 — "_s, u"catalog upsert failed: "_s,
                       u"setProjectColor failed: "_s, u"catalog remove failed: "_s});

    // The tick only runs what the store holds: the unsaved schedule never runs.
    QList<QString> ran;
    runtime.scheduleSupervisor().scheduleRunner = [&](const ScheduleEntry& entry) { ran.append(entry.name); };
    runtime.scheduleSupervisor().scheduleTick(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 10), Qt::UTC));
    EXPECT_FALSE(ran.contains(u"저녁 정리"_s));

    disk.release();
    runtime.scheduleSupervisor().upsertSchedule(evening);
    runtime.projectService().upsertCatalogEntry({u"api"_s, u"/src/api"_s, {}, std::nullopt});
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(f.alerts.size(), 6);
    EXPECT_EQ(runtime.scheduleSupervisor().schedules().size(), 2);
    EXPECT_EQ(runtime.projectService().catalogEntries().size(), 2);
    Runtime& again = f.make();
    EXPECT_EQ(again.scheduleSupervisor().schedules().size(), 2);
    EXPECT_EQ(again.projectService().catalog().entries().size(), 2);
}

// A damaged catalog on a full disk: the first save must keep the damaged file aside first; when not even the
// copy fits, nothing is replaced and no copy cut short is left.
TEST_F(FullDisk, DamagedCatalogIsNotReplacedWhenItsCopyCannotBeKept)
{
    FaultRuntime f(home.path());
    SmallDisk disk(f.appSupport, 256);
    const QByteArray damaged = catalogBytes({{u"web"_s, u"/src/web"_s, {}, std::nullopt},
                                             {u"api"_s, u"/src/api"_s, {}, std::nullopt}})
                                   .left(90);
    QFile file(f.statePath(u"projects.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    Runtime& runtime = f.make();
    ASSERT_TRUE(runtime.projectService().catalog().holdsUnreadableFile());

    disk.fill(0);
    runtime.projectService().upsertCatalogEntry({u"new"_s, u"/src/new"_s, {}, std::nullopt});
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(TempHome::readFile(f.statePath(u"projects.json"_s)), damaged);
    for (const QString& name : QDir(f.appSupport).entryList({u"projects.json.corrupt-*"_s}, QDir::Files))
        EXPECT_EQ(TempHome::readFile(f.statePath(name)), damaged) << name.toStdString();
    EXPECT_TRUE(runtime.projectService().catalog().entries().isEmpty());

    disk.release();
    runtime.projectService().upsertCatalogEntry({u"new"_s, u"/src/new"_s, {}, std::nullopt});
    ASSERT_TRUE(TestWait::stateWritten());
    ASSERT_TRUE(runtime.projectService().catalog().preservedCopyPath());
    EXPECT_EQ(TempHome::readFile(*runtime.projectService().catalog().preservedCopyPath()), damaged);
}

// An issue file with two hard links, grown from 2,000 to 9,000 bytes on a full disk: both names keep the old
// text whole; with room again both get the new text.
TEST_F(FullDisk, HardLinkedIssueFileIsNeverTorn)
{
    const QString folder = home.path() + u"/project/issues"_s;
    SmallDisk disk(folder, 64);
    const QString path = folder + u"/ISS-001-login.md"_s;
    const QString other = folder + u"/linked.md"_s;
    const QByteArray old = "# ISS-001 · 로그인\n\n" + QByteArray(2000, 'o');
    const QByteArray next = "# ISS-001 · 로그인\n\n| 상태 | doing |\n" + QByteArray(9000, 'n');
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(old);
    file.close();
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(MarkdownFileWriter::hardLinkCount(path), 2);

    disk.fill(0);
    const auto failed = MarkdownFileWriter::write(path, next, MarkdownFileWriter::WriteMode::inPlace);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().message.isEmpty());
    EXPECT_EQ(TempHome::readFile(path), old);
    EXPECT_EQ(TempHome::readFile(other), old);

    disk.release();
    ASSERT_TRUE(MarkdownFileWriter::write(path, next, MarkdownFileWriter::WriteMode::inPlace));
    EXPECT_EQ(TempHome::readFile(path), next);
    EXPECT_EQ(TempHome::readFile(other), next);
}

// The issue folder scaffold with 4 KiB free: it fails without leaving README.md cut short, and a retry once
// there is room writes both files whole.
TEST_F(FullDisk, ScaffoldCutShortIsFinishedByARetry)
{
    const QString project = home.path() + u"/shop"_s;
    SmallDisk disk(project, 256);
    const QByteArray readme = IssueScaffold::readme(u"SHOP"_s).toUtf8();
    ASSERT_GT(readme.size(), 4096);

    disk.fill(4096);
    const IssueScaffold::Outcome failed = IssueScaffold::create(project, u"issues"_s, u"SHOP"_s, u"shop"_s);
    EXPECT_EQ(failed, IssueScaffold::Outcome::failed(u"README.md를 쓰지 못했습니다"_s));
    EXPECT_FALSE(QFile::exists(project + u"/issues/README.md"_s));
    EXPECT_EQ(QDir(project + u"/issues"_s).entryList(QDir::Files | QDir::Hidden), QStringList());

    disk.release();
    EXPECT_EQ(IssueScaffold::create(project, u"issues"_s, u"SHOP"_s, u"shop"_s),
              IssueScaffold::Outcome::created(project + u"/issues"_s, true, true));
    EXPECT_EQ(TempHome::readFile(project + u"/issues/README.md"_s), readme);
    EXPECT_EQ(TempHome::readFile(project + u"/issues/BOARD.md"_s), IssueScaffold::board(u"shop"_s).toUtf8());
}

// A full state disk at start: the notice says the files cannot be written, not that they could not be read,
// and leaves out the note on copies of unread content, which does not apply; every reason is in Korean.
TEST_F(FullDisk, AFullDiskAtStartIsToldAsSuch)
{
    FaultRuntime f(home.path());
    SmallDisk disk(f.appSupport, 256);
    disk.fill(0);
    Runtime& runtime = f.make();
    runtime.start();
    ASSERT_TRUE(TestWait::until([&] { return !f.alerts.filter(u"상태 파일"_s).isEmpty(); }));
    TestWait::spin(50);
    const QStringList notices = f.alerts.filter(u"상태 파일"_s);
    ASSERT_EQ(notices.size(), 1);
    const QString notice = notices.first();
    EXPECT_TRUE(
        notice.startsWith(u"상태 파일에 쓸 수 없습니다\n• usage.sqlite — 사용 기록 파일을 쓸 수 없습니다 — "
                          u"디스크에 남은 공간이 없습니다\n"_s))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains(u".corrupt"_s)) << notice.toStdString();
    EXPECT_FALSE(notice.contains(u"SQL"_s)) << notice.toStdString();
    EXPECT_TRUE(notice.endsWith(u"디스크 공간을 비우거나 폴더에 쓸 수 있게 한 뒤 앱을 다시 시작하세요."_s))
        << notice.toStdString();
    runtime.stop();
}
