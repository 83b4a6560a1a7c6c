// The three long lists a user can grow without bound, offscreen: the sidebar's projects, the accounts pane
// and the schedules window, each opened until painted with `n` entries and with ten times as many,
// alternating in one loop. `10x/1x` is the cost of ten times the entries against the cost of `n`: a list
// whose cost grows with its length stays near 10, one that grows with its square near 100.

#include <core/accounts/AIAccount.h>
#include <core/accounts/AccountsFile.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleEntry.h>
#include <ui/schedules/ScheduleListBody.h>
#include <ui/schedules/ScheduleListView.h>
#include <ui/shell/SidebarView.h>
#include <ui/status/AccountsView.h>

#include "bench_home.h"
#include "offscreen_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using BenchHome::home;
using BenchHome::numbered;
using BenchHome::numberedAccount;
using BenchHome::numberedSchedule;
using BenchHome::writeJson;

// A controller over `n` projects (each with its folder), and unless only the projects are asked for, `n`
// schedules on them and `n` accounts (each with its empty folder, so each needs a login).
struct State {
    int n;
    QString dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;

    State(int entries, bool onlyProjects)
        : n(entries),
          dir(home().path() + u"/state-%1%2"_s.arg(entries).arg(onlyProjects ? u"-p"_s : QString()))
    {
        QDir().mkpath(dir);
        QJsonArray projects;
        QJsonArray schedules;
        QList<AIAccount> accounts;
        for (int i = 0; i < n; ++i) {
            const QString folder = dir + u"/code/"_s + numbered(u"project"_s, i);
            QDir().mkpath(folder);
            projects.append(
                ProjectCatalogEntry{numbered(u"project"_s, i), folder, {}, std::nullopt}.toJson());
            if (onlyProjects)
                continue;

            schedules.append(
                numberedSchedule(i, numbered(u"project"_s, i), QDateTime::currentDateTimeUtc()).toJson());
            accounts.append(numberedAccount(dir, i));
        }
        writeJson(dir + u"/projects.json"_s, QJsonDocument(projects));
        writeJson(dir + u"/accounts.json"_s, QJsonDocument(AccountsFile{accounts, std::nullopt}.toJson()));
        writeJson(dir + u"/schedules.json"_s, QJsonDocument(schedules));

        preferences = std::make_unique<Preferences>(dir + u"/vorn.conf"_s);
        logger = std::make_unique<AuditLogger>(dir + u"/audit.log"_s);
        runtime = std::make_unique<Runtime>(*logger, dir + u"/projects.json"_s, dir + u"/schedules.json"_s,
                                            dir + u"/rate-limits.json"_s, dir + u"/accounts.json"_s);
        runtime->setPreferences(preferences.get());
        runtime->start();
        QApplication::processEvents();
    }
    ~State()
    {
        runtime->stop();
        QApplication::processEvents();
    }
};

// Shows the view, lets every posted event run until `ready`, and paints the part that shows the list.
void openAndPaint(
    QWidget& view, QWidget* list, const QSize& size, const std::function<bool()>& ready = [] { return true; })
{
    view.resize(size);
    view.show();
    QApplication::processEvents();
    while (!ready())
        QApplication::processEvents();
    QApplication::processEvents();
    QPixmap painted(list->size());
    list->render(&painted);
    benchmark::DoNotOptimize(painted.cacheKey());
}

using Open = std::function<void(State&)>;

// Opens the view over `n` and over 10n entries, alternating, and reports both and their ratio.
void alternate(benchmark::State& state, const Open& open, bool onlyProjects = false)
{
    const int n = int(state.range(0));
    State small(n, onlyProjects);
    State large(10 * n, onlyProjects);
    qint64 smallNs = 0;
    qint64 largeNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        open(small);
        smallNs += timer.nsecsElapsed();
        timer.restart();
        open(large);
        largeNs += timer.nsecsElapsed();
    }
    const double iterations = double(state.iterations());
    state.counters["1x_ms"] = double(smallNs) / 1e6 / iterations;
    state.counters["10x_ms"] = double(largeNs) / 1e6 / iterations;
    state.counters["10x/1x"] = double(largeNs) / double(std::max<qint64>(smallNs, 1));
}

void BM_SidebarProjects(benchmark::State& state)
{
    alternate(state, [](State& s) {
        SidebarView view(s.runtime->projectService(), s.runtime->windowTracker(), {});
        openAndPaint(view, &view, QSize(260, 720));
    });
}
BENCHMARK(BM_SidebarProjects)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same with 10,000 projects against 100,000, the other lists left empty.
void BM_SidebarManyProjects(benchmark::State& state)
{
    alternate(
        state,
        [](State& s) {
            SidebarView view(s.runtime->projectService(), s.runtime->windowTracker(), {});
            openAndPaint(view, &view, QSize(260, 720));
        },
        true);
}
BENCHMARK(BM_SidebarManyProjects)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_AccountsPane(benchmark::State& state)
{
    alternate(state, [](State& s) {
        AccountsView view(s.runtime->accountService(), [](const QUrl&) {});
        // Open until every row shows what its sign-in read found: each account needs a login.
        const QList<AIAccount>& accounts = s.runtime->accountService().accounts();
        qsizetype drawn = 0;
        openAndPaint(view, &view, QSize(540, 480), [&] {
            while (drawn < accounts.size()) {
                const QWidget* row = view.row(accounts.at(drawn).id);
                if (!row || !row->findChild<QWidget*>(u"loginButton"_s))
                    return false;
                ++drawn;
            }
            return true;
        });
    });
}
BENCHMARK(BM_AccountsPane)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SchedulesWindow(benchmark::State& state)
{
    alternate(state, [](State& s) {
        ScheduleListView view(s.runtime->scheduleSupervisor(), s.runtime->projectService(),
                              s.runtime->windowTracker(), *s.preferences);
        openAndPaint(view, view.body()->list(), QSize(900, 620));
    });
}
BENCHMARK(BM_SchedulesWindow)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
