// The main thread's longest stall, offscreen, as a user opens and closes the windows of long lists and
// quits: the settings window on its accounts pane (until every account's sign-in read is drawn), the
// schedules window, both closed, and a quit with both open, with `accounts` accounts that each need a
// login and `schedules` schedules over the same controller and scenes as the application. Then one
// schedule tick in which every schedule reports a missed run, with the schedules window open, until
// schedules.json holds every outcome. A heartbeat on the main thread measures the longest gap between
// two of its ticks: what a user would see as the window not answering.

#include <core/accounts/AIAccount.h>
#include <core/accounts/AccountsFile.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <runtime/AccountService.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleEntry.h>
#include <runtime/schedules/ScheduleSupervisor.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>
#include <ui/status/SettingsOpener.h>

#include "bench_home.h"
#include "loop_stall.h"
#include "offscreen_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// No claude on the path: the lookup answers at once, and no session starts.
QTemporaryDir& home()
{
    static const bool set = [] {
        qputenv("PATH", "/nonexistent");
        return true;
    }();
    (void)set;
    return BenchHome::home();
}
using BenchHome::numbered;
using BenchHome::numberedAccount;
using BenchHome::numberedSchedule;
using BenchHome::writeJson;

// A controller and the application's scenes over `accounts` accounts (each with its empty folder, so each
// needs a login) and `schedules` daily schedules on a few projects. With `missed`, every schedule last ran
// two days ago, so the first tick reports a missed run for each.
struct State {
    QString dir;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<DrovikScenes> scenes;

    State(int accounts, int schedules, bool missed = false)
        : dir(home().path() + u"/state-%1-%2-%3"_s.arg(accounts).arg(schedules).arg(missed))
    {
        QDir().mkpath(dir);
        QJsonArray projects;
        constexpr int projectCount = 5;
        for (int i = 0; i < projectCount; ++i) {
            const QString folder = dir + u"/code/"_s + numbered(u"project"_s, i);
            QDir().mkpath(folder);
            projects.append(
                ProjectCatalogEntry{numbered(u"project"_s, i), folder, {}, std::nullopt}.toJson());
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray entries;
        for (int i = 0; i < schedules; ++i) {
            ScheduleEntry entry =
                numberedSchedule(i, numbered(u"project"_s, i % projectCount), missed ? now.addDays(-3) : now);
            if (missed)
                entry.lastFiredAt = now.addDays(-2);
            entries.append(entry.toJson());
        }
        QList<AIAccount> list;
        for (int i = 0; i < accounts; ++i)
            list.append(numberedAccount(dir, i));
        writeJson(dir + u"/projects.json"_s, QJsonDocument(projects));
        writeJson(dir + u"/accounts.json"_s, QJsonDocument(AccountsFile{list, std::nullopt}.toJson()));
        writeJson(dir + u"/schedules.json"_s, QJsonDocument(entries));

        logger = std::make_unique<AuditLogger>(dir + u"/audit.log"_s);
        runtime = std::make_unique<Runtime>(*logger, dir + u"/projects.json"_s, dir + u"/schedules.json"_s,
                                            dir + u"/rate-limits.json"_s, dir + u"/accounts.json"_s);
        runtime->setPreferences(&Preferences::shared());
        runtime->start();
        scenes = std::make_unique<DrovikScenes>(*runtime);
        // As in the application: the main window is open, so closing another window quits nothing.
        scenes->showMainWindow();
        LoopStall::longest([] { return false; }, 1000);
    }
    ~State()
    {
        scenes.reset();
        if (runtime)
            runtime->stop();
        QApplication::processEvents();
    }

    QWidget* window(const QString& id) const { return scenes->windows().window(id); }

    // The settings window on its accounts pane, until the sign-in reads are in and drawn.
    qint64 openSettings()
    {
        QTimer::singleShot(0, [] { SettingsOpener::open(SettingsOpener::Pane::accounts); });
        AccountService& service = runtime->accountService();
        return LoopStall::until(
            [&] {
                const QWidget* shown = window(WindowId::settings());
                if (!shown || !shown->isVisible() || service.accountProfileLoading(std::nullopt))
                    return false;
                return std::ranges::none_of(service.accounts(), [&](const AIAccount& account) {
                    return service.accountProfileLoading(account);
                });
            },
            1500, 60'000);
    }
    qint64 openSchedules()
    {
        QTimer::singleShot(0, [this] { scenes->windows().openWindow(WindowId::schedules()); });
        return LoopStall::until(
            [this] {
                const QWidget* shown = window(WindowId::schedules());
                return shown && shown->isVisible();
            },
            1500, 60'000);
    }
    // Closed as Ctrl+W closes it, until the window is gone.
    qint64 close(const QString& id)
    {
        QPointer<QWidget> window = this->window(id);
        QTimer::singleShot(0, window, [window] { window->close(); });
        return LoopStall::until([&] { return window.isNull(); }, 500, 60'000);
    }
    // What a quit does once it is asked: the controller stops and every window goes.
    qint64 quit()
    {
        bool done = false;
        QTimer::singleShot(0, [this, &done] {
            runtime->stop();
            scenes.reset();
            done = true;
        });
        const qint64 longest = LoopStall::until([&] { return done; }, 500, 60'000);
        runtime.reset();
        return longest;
    }
};

struct Stalls {
    qint64 openSettings = 0;
    qint64 closeSettings = 0;
    qint64 openSchedules = 0;
    qint64 closeSchedules = 0;
    qint64 quit = 0;
};

void BM_WindowsOfLongLists(benchmark::State& state)
{
    home();
    const int accounts = int(state.range(0));
    const int schedules = int(state.range(1));
    Stalls stalls;
    for (auto _ : state) {
        State s(accounts, schedules);
        stalls.openSettings = std::max(stalls.openSettings, s.openSettings());
        stalls.closeSettings = std::max(stalls.closeSettings, s.close(WindowId::settings()));
        stalls.openSchedules = std::max(stalls.openSchedules, s.openSchedules());
        stalls.closeSchedules = std::max(stalls.closeSchedules, s.close(WindowId::schedules()));
        s.openSettings();
        s.openSchedules();
        stalls.quit = std::max(stalls.quit, s.quit());
    }
    state.counters["open_settings_ms"] = double(stalls.openSettings) / 1e6;
    state.counters["close_settings_ms"] = double(stalls.closeSettings) / 1e6;
    state.counters["open_schedules_ms"] = double(stalls.openSchedules) / 1e6;
    state.counters["close_schedules_ms"] = double(stalls.closeSchedules) / 1e6;
    state.counters["quit_ms"] = double(stalls.quit) / 1e6;
}
BENCHMARK(BM_WindowsOfLongLists)
    ->Args({100, 200})
    ->Args({1000, 2000})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// One tick in which every schedule reports its missed run, the schedules window open, until every outcome
// is in schedules.json.
void BM_TickOfMissedRuns(benchmark::State& state)
{
    home();
    const int schedules = int(state.range(0));
    qint64 longest = 0;
    for (auto _ : state) {
        State s(0, schedules, true);
        s.openSchedules();
        ScheduleSupervisor& supervisor = s.runtime->scheduleSupervisor();
        const QString path = s.dir + u"/schedules.json"_s;
        const auto recorded = [&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray text = file.readAll();
            return text.count("lastOutcome") == schedules;
        };
        QTimer::singleShot(0, [&supervisor] { supervisor.scheduleTick(QDateTime::currentDateTimeUtc()); });
        longest = std::max(longest, LoopStall::longest(recorded, 300'000));
        if (!recorded())
            state.SkipWithError("not every missed run reached schedules.json");
    }
    state.counters["tick_stall_ms"] = double(longest) / 1e6;
}
BENCHMARK(BM_TickOfMissedRuns)->Arg(200)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
