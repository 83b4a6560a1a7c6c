// Every change of state that a save backs, under a fault at each step of its save: the change shows at once
// and is written off the main thread; once the write is decided, the controller shows the new state exactly
// when the file holds it and nothing was told; otherwise the file and what it shows are the old state again,
// and the user was told why.

#include "FaultRuntime.h"
#include "support/shims/FaultShim.h"

#include <messenger/policy/PolicyEngine.h>
#include <runtime/MessengerBridge.h>

#include <support/Schedules.h>
#include <support/StateWrites.h>
#include <support/StoredSchedules.h>
#include <support/TempHome.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One row of the table that the first test runs. The callbacks take the runtime as an argument and
// hold none, because each fault run builds a new one.
struct Change {
    const char* name;
    QString file;                            // the state file the change is saved to
    // Runs before the runtime is made, so the runtime starts up with this content on disk. It
    // returns void because gtest's ASSERT macros may only stand in void functions.
    std::function<void(FaultRuntime&)> seed; // the old state on disk
    std::function<void(Runtime&)> apply;     // the change, as the user asks it
    // Asked twice per run: right after the change, while its write may still be pending, and again
    // once the write is decided.
    std::function<bool(Runtime&)> showsNew;  // what the controller holds is the new state
    std::function<bool(Runtime&)> showsOld;  // ... or still the old one
    // With made-up ids two saves of the same change differ in bytes, so the file can only be
    // checked for differing from the old one, not for matching the faultless save.
    bool freshIds = false;                   // the new file holds ids the change made up
};

// The id and the creation time are fixed, so each run saves the same bytes and can be compared
// with the faultless save.
ScheduleEntry schedule(const QString& name, const char* id)
{
    return dailySchedule({.id = QUuid::fromString(QString::fromLatin1(id)),
                          .name = name,
                          .alias = u"web"_s,
                          .prompt = u"정리해 줘"_s,
                          .createdAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC)});
}

const ScheduleEntry kMorning = schedule(u"아침"_s, "{1b4e28ba-2fa1-41d2-883f-0016d3cca427}");
const ScheduleEntry kEvening = schedule(u"저녁"_s, "{2c5f39cb-3fb2-42e3-994f-1127e4ddb538}");
// The seeded project has a colour of its own, so a colour change that was taken back can be told
// from one that merely cleared the colour.
const ProjectCatalogEntry kWeb{u"web"_s, u"/src/web"_s, {}, u"#112233"_s};
const ProjectCatalogEntry kApi{u"api"_s, u"/src/api"_s, {}, std::nullopt};

Whitelist slackUsers(const QSet<QString>& ids)
{
    Whitelist w = Whitelist::empty();
    w.allowedSlackUserIds = ids;
    return w;
}

void seedSchedules(FaultRuntime& f)
{
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {kMorning}));
}

// The catalog reports the result of its write through done, so the seed waits for it here, while
// the local catalog still exists.
void seedCatalog(FaultRuntime& f)
{
    ProjectCatalog catalog(f.statePath(u"projects.json"_s));
    ASSERT_TRUE(StateWrites::landed([&](auto done) { catalog.upsert(kWeb, done); }));
}

// Asks both the supervisor's list and the store behind it, so a change or its undoing that reached
// just one of them fails. The order counts too: an added schedule has to come after the seeded
// one.
bool listsOnly(Runtime& r, const QList<QUuid>& ids)
{
    QList<QUuid> listed, stored;
    for (const ScheduleEntry& e : r.scheduleSupervisor().schedules())
        listed << e.id;
    for (const ScheduleEntry& e : r.scheduleSupervisor().scheduleStore().entries())
        stored << e.id;
    return listed == ids && stored == ids;
}

// Each row pairs a change with checks that read the state in more than one place where several
// hold it, since a failed save has to take all of them back together.
QList<Change> changes()
{
    return {
        {"whitelist revocation", u"whitelist.json"_s,
         [](FaultRuntime& f) {
             ASSERT_TRUE(slackUsers({u"U1"_s, u"U2"_s}).save(f.statePath(u"whitelist.json"_s)));
         },
         [](Runtime& r) { r.messengerBridge().setWhitelist(slackUsers({u"U2"_s})); },
         [](Runtime& r) {
             // The bridge and the policy engine each give out a whitelist. Dropping U1 counts as
             // shown only when both hold U2 alone, and as undone only when both hold U1 and U2
             // again.
             return r.messengerBridge().whitelist() == slackUsers({u"U2"_s}) &&
                    r.policy()->whitelist() == slackUsers({u"U2"_s});
         },
         [](Runtime& r) {
             return r.messengerBridge().whitelist() == slackUsers({u"U1"_s, u"U2"_s}) &&
                    r.policy()->whitelist() == slackUsers({u"U1"_s, u"U2"_s});
         }},
        {"schedule added", u"schedules.json"_s, seedSchedules,
         [](Runtime& r) { r.scheduleSupervisor().upsertSchedule(kEvening); },
         [](Runtime& r) {
             return listsOnly(r, {kMorning.id, kEvening.id});
         },
         [](Runtime& r) { return listsOnly(r, {kMorning.id}); }},
        {"schedule removed", u"schedules.json"_s, seedSchedules,
         [](Runtime& r) { r.scheduleSupervisor().removeSchedule(kMorning.id); },
         [](Runtime& r) { return listsOnly(r, {}); }, [](Runtime& r) { return listsOnly(r, {kMorning.id}); }},
        {"schedule switched off", u"schedules.json"_s, seedSchedules,
         [](Runtime& r) { r.scheduleSupervisor().setScheduleEnabled(kMorning.id, false); },
         [](Runtime& r) {
             // Index 0 is the one seeded schedule. Switching off keeps the entry in the list, so
             // the flag is compared and not the ids.
             return !r.scheduleSupervisor().schedules().at(0).isEnabled &&
                    !r.scheduleSupervisor().scheduleStore().entries().at(0).isEnabled;
         },
         [](Runtime& r) {
             return r.scheduleSupervisor().schedules().at(0).isEnabled &&
                    r.scheduleSupervisor().scheduleStore().entries().at(0).isEnabled;
         }},
        {"project added", u"projects.json"_s, seedCatalog,
         [](Runtime& r) { r.projectService().upsertCatalogEntry(kApi); },
         [](Runtime& r) {
             return r.projectService().catalog().entries() == QList{kWeb, kApi} &&
                    r.projectService().catalogEntries() == QList{kWeb, kApi};
         },
         [](Runtime& r) { return r.projectService().catalog().entries() == QList{kWeb}; }},
        {"project colour", u"projects.json"_s, seedCatalog,
         [](Runtime& r) { r.projectService().setProjectColor(u"web"_s, u"#FF0000"_s); },
         [](Runtime& r) {
             // Only the colour is compared here, while the old-state check compares the whole
             // entry, so undoing must bring back #112233 and leave the other fields as seeded.
             return r.projectService().catalog().entries().at(0).colorHex == u"#FF0000"_s &&
                    r.projectService().catalogEntries().at(0).colorHex == u"#FF0000"_s;
         },
         [](Runtime& r) { return r.projectService().catalog().entries() == QList{kWeb}; }},
        {"project removed", u"projects.json"_s, seedCatalog,
         [](Runtime& r) { r.projectService().removeProject(u"web"_s); },
         [](Runtime& r) {
             return r.projectService().catalog().entries().isEmpty() &&
                    r.projectService().catalogEntries().isEmpty();
         },
         [](Runtime& r) { return r.projectService().catalog().entries() == QList{kWeb}; }},
        {"account added", u"accounts.json"_s, [](FaultRuntime&) {},
         [](Runtime& r) { r.accountService().addClaudeAccount(u"회사"_s); },
         [](Runtime& r) {
             // Listed and stored; the default folder stays in use until the account has logged in.
             return r.accountService().accounts().size() == 1 &&
                    r.accountService().accountStore().accounts().size() == 1 &&
                    !r.accountService().activeAccountId() &&
                    !r.accountService().accountStore().activeAccountId();
         },
         [](Runtime& r) {
             return r.accountService().accounts().isEmpty() &&
                    r.accountService().accountStore().accounts().isEmpty();
         },
         true},
        {"Slack switched off", u"secrets.env"_s, [](FaultRuntime&) {},
         [](Runtime& r) { EXPECT_TRUE(r.messengerBridge().setSlackDisabled(true)); },
         [](Runtime& r) { return r.messengerBridge().slackDisabled(); },
         [](Runtime& r) { return !r.messengerBridge().slackDisabled(); }},
        {"Telegram switched off", u"secrets.env"_s, [](FaultRuntime&) {},
         [](Runtime& r) { EXPECT_TRUE(r.messengerBridge().setTelegramDisabled(true)); },
         [](Runtime& r) { return r.messengerBridge().telegramDisabled(); },
         [](Runtime& r) { return !r.messengerBridge().telegramDisabled(); }},
    };
}

// A fault added here needs its own reason text in the test below, which expects the I/O error text
// for anything but noSpace.
const FaultShim::Fault kSaveFaults[] = {FaultShim::Fault::noSpace, FaultShim::Fault::ioError};

} // namespace

// For each change, one faultless run counts the file calls of the save and records the new bytes.
// Then each of those calls is made to fail in turn, once per fault, from a freshly seeded folder.
// With 6 calls and 2 faults that makes 12 runs.
TEST(SaveResultFaults, EveryChangeStaysShownOnlyOnceSaved)
{
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.name);
        TempHome home;
        FaultRuntime f(home.path());
        // Clears the folder, seeds it, then builds the runtime, in that order, so that the runtime
        // loads the seed and nothing of the run before. Callers must take the returned pointer
        // anew each time.
        const auto reset = [&] {
            QDir(f.appSupport).removeRecursively();
            QDir().mkpath(f.appSupport);
            change.seed(f);
            return &f.make();
        };
        // The new file's bytes come from a save without faults, the old from the seed.
        Runtime* runtime = reset();
        // Read after the runtime has started, so whatever its start does to the file already
        // belongs to the old content.
        const QByteArray old = TempHome::readFile(f.statePath(change.file));
        ASSERT_TRUE(change.showsOld(*runtime));
        // Arming call 0 fails nothing and only counts. Just the calls of other threads count, as
        // the save is written off the main thread.
        FaultShim::arm(0, FaultShim::Fault::ioError, FaultShim::Threads::others);
        change.apply(*runtime);
        // The wait comes before disarm, or calls the writer had yet to make would be missing from
        // the count.
        ASSERT_TRUE(TestWait::stateWritten());
        const int calls = FaultShim::disarm();
        ASSERT_TRUE(change.showsNew(*runtime));
        ASSERT_TRUE(f.alerts.isEmpty());
        const QByteArray fresh = TempHome::readFile(f.statePath(change.file));
        // If both contents were equal, the byte checks below could not tell a landed save from a
        // failed one.
        ASSERT_NE(fresh, old);
        const auto isFresh = [&](const QByteArray& bytes) {
            return change.freshIds ? bytes != old : bytes == fresh;
        };

        for (int n = 1; n <= calls; ++n) {
            for (const FaultShim::Fault fault : kSaveFaults) {
                SCOPED_TRACE(testing::Message() << "call " << n << " of " << calls << ", "
                                                << (fault == FaultShim::Fault::noSpace ? "ENOSPC" : "EIO"));
                runtime = reset();
                // Armed only after the reset, so that call n is counted from the start of the
                // change's save and not from the seeding.
                FaultShim::arm(n, fault, FaultShim::Threads::others);
                change.apply(*runtime);
                // Has to be checked before the wait, because a failed write has taken the change
                // back by the end of it.
                EXPECT_TRUE(change.showsNew(*runtime)) << "a change shows at once";
                ASSERT_TRUE(TestWait::stateWritten());
                FaultShim::disarm();
                // A failed write is told; one that is not told landed.
                const bool saved = f.alerts.isEmpty();
                const QByteArray bytes = TempHome::readFile(f.statePath(change.file));
                // An armed fault need not fail the save: a step after the new file took its place
                // can fail while the save still lands. So the alert decides which state is
                // expected, not the fault.
                if (saved) {
                    EXPECT_TRUE(change.showsNew(*runtime));
                    EXPECT_TRUE(isFresh(bytes));
                } else {
                    EXPECT_TRUE(change.showsOld(*runtime));
                    EXPECT_EQ(bytes, old);
                    // Stops here unless there is exactly one alert, since the lines below read
                    // alerts[0].
                    ASSERT_EQ(f.alerts.size(), 1);
                    EXPECT_TRUE(f.alerts[0].contains(u"이유: "_s)) << f.alerts[0].toStdString();
                    // The system's reason in Korean, whatever the machine's language.
                    EXPECT_TRUE(f.alerts[0].contains(fault == FaultShim::Fault::noSpace
                                                         ? u"디스크에 남은 공간이 없습니다"_s
                                                         : u"디스크 입출력 오류가 났습니다"_s))
                        << f.alerts[0].toStdString();
                }
                // Nothing half-written is left beside the state files.
                EXPECT_TRUE(
                    QDir(f.appSupport).entryList(QDir::Files | QDir::Hidden).filter(u".tmp-"_s).isEmpty());
            }
        }
    }
}

// A messenger's off switch that did not reach the disk names the messenger and the way it was switched, in
// the alert and in the audit line.
TEST(SaveResultFaults, AFailedOffSwitchSaysWhichMessengerAndWhichWay)
{
    // The telegram flag picks the messenger and disabled is the value switched to, so "Slack on"
    // is telegram false, disabled false.
    struct Case {
        const char* name;
        bool telegram;
        bool disabled;
        QString auditText;
        QString userText;
    };
    const Case cases[] = {
        {"Slack off", false, true, u"secrets save failed (Slack off): "_s,
         u"Slack 끄기를 secrets.env에 저장하지 못해 연결을 그대로 두었습니다."_s},
        {"Slack on", false, false, u"secrets save failed (Slack on): "_s,
         u"Slack 켜기를 secrets.env에 저장하지 못해 연결을 그대로 두었습니다."_s},
        {"Telegram off", true, true, u"secrets save failed (Telegram off): "_s,
         u"Telegram 끄기를 secrets.env에 저장하지 못해 연결을 그대로 두었습니다."_s},
        {"Telegram on", true, false, u"secrets save failed (Telegram on): "_s,
         u"Telegram 켜기를 secrets.env에 저장하지 못해 연결을 그대로 두었습니다."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        FaultRuntime f(home.path());
        MessengerBridge& bridge = f.make().messengerBridge();
        // Passes on the bridge's own answer, which says the switch was accepted and not that it
        // was saved.
        const auto set = [&](bool disabled) {
            return c.telegram ? bridge.setTelegramDisabled(disabled) : bridge.setSlackDisabled(disabled);
        };
        const auto shown = [&] { return c.telegram ? bridge.telegramDisabled() : bridge.slackDisabled(); };
        // Switching on is only a change once the switch is off.
        ASSERT_TRUE(set(!c.disabled));
        // The preparing write must be finished before arming, or its calls could take the fault
        // meant for the switch under test.
        ASSERT_TRUE(TestWait::stateWritten());
        // Leaves only the alerts of the failing switch to be counted below.
        f.alerts.clear();

        // The audit lines the switch logs are appended on a writers' thread too: only secrets.env fails.
        const QByteArray logs = QFile::encodeName(QFileInfo(f.auditPath).absolutePath());
        // The path bytes are kept in a local that lives until the exclusion is lifted again.
        FaultShim::leaveOut(logs.constData());
        FaultShim::arm(1, FaultShim::Fault::noSpace, FaultShim::Threads::others);
        // True even though the write is about to fail: the failure comes later, as an alert.
        EXPECT_TRUE(set(c.disabled));
        EXPECT_EQ(shown(), c.disabled) << "shown at once";
        ASSERT_TRUE(TestWait::stateWritten());
        FaultShim::disarm();
        // Lifted again so the next case, which has its own home, does not start with this folder
        // left out.
        FaultShim::leaveOut(nullptr);

        // For "Slack off" the switch goes from false to true at once, then back to false when the
        // write fails.
        EXPECT_EQ(shown(), !c.disabled);
        ASSERT_EQ(f.alerts.size(), 1);
        // Pins the layout of the alert: a heading line, the sentence naming messenger and
        // direction, a blank line, then the reason.
        EXPECT_TRUE(f.alerts[0].startsWith(u"저장하지 못했습니다\n"_s + c.userText + u"\n\n이유: "_s))
            << f.alerts[0].toStdString();
        const QStringList lines = f.auditLines();
        // Searches all lines, as the log may hold others besides the failure, such as those the
        // switching itself logs.
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const QString& line) {
            return line.contains(c.auditText);
        })) << lines.join(u'\n').toStdString();
    }
}
