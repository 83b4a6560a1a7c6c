// The application's wiring in this process with the lists a heavy user grows: a thousand and one accounts
// and two thousand and one schedules. The settings window on its accounts pane and the schedules window
// are opened, closed, opened again, and vorn quits from the tray with both open; the most work the main
// thread did in one event of each step is measured (its own CPU time: a loaded machine stretches the wall
// clock, not the work), and the accounts pane's rows are seen to come a pass at a time (a pass lasts as long
// as the wall clock says, which a loaded machine stretches). The wall-clock figures are the window stall
// benchmark's.

#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/accounts/AIAccount.h>
#include <core/accounts/AccountsFile.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/AccountService.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleEntry.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>
#include <ui/status/AccountsView.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SettingsWindowView.h>

#include "app/AppLoop.h"
#include "support/FakeClaude.h"
#include "support/LoopWorkProbe.h"
#include "support/Schedules.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

int dismissAlerts(const QString&, const QString&, const QStringList&)
{
    return 0;
}

void writeStateFile(const QString& name, const QJsonDocument& document)
{
    // As an earlier run left it.
    const QDir support(AppPaths::appSupportDir());
    QDir().mkpath(support.path());
    QFile file(support.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document.toJson(QJsonDocument::Compact));
}

// The lists on disk before vorn starts: every account needs a login, every schedule runs daily later on.
QList<AIAccount> writeLongLists(const TempHome& home, int accounts, int schedules)
{
    const QString project = home.path() + u"/web"_s;
    QDir().mkpath(project);
    writeStateFile(
        u"projects.json"_s,
        QJsonDocument(QJsonArray{ProjectCatalogEntry{u"web"_s, project, {}, std::nullopt}.toJson()}));
    QList<AIAccount> list;
    for (int i = 0; i < accounts; ++i) {
        AIAccount account;
        account.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        account.label = u"계정 %1"_s.arg(i, 4, 10, QChar(u'0'));
        account.configDirPath = home.path() + u"/accounts/"_s + account.id;
        QDir().mkpath(*account.configDirPath);
        list.append(account);
    }
    writeStateFile(u"accounts.json"_s, QJsonDocument(AccountsFile{list, std::nullopt}.toJson()));
    QJsonArray entries;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < schedules; ++i) {
        entries.append(dailySchedule({.name = u"아침 정리 %1"_s.arg(i, 4, 10, QChar(u'0')),
                                      .alias = u"web"_s,
                                      .prompt = u"오늘 바뀐 것을 정리해 줘"_s,
                                      .hour = now.addSecs(-7200).time().hour(),
                                      .minute = i % 60,
                                      .createdAt = now})
                           .toJson());
    }
    writeStateFile(u"schedules.json"_s, QJsonDocument(entries));
    return list;
}

} // namespace

TEST(AppLongLists, WindowsOfAThousandAccountsAndTwoThousandSchedulesOpenCloseAndQuitWithoutHoldingTheLoop)
{
    TempHome home;
    home.setEnv("VORN_UPDATE_FEED", std::nullopt);
    home.setEnv("VORN_SECRETS_FILE", std::nullopt);
    FakeClaude fake(home);
    fake.setScript({u"wait never"_s});
    const QList<AIAccount> accounts = writeLongLists(home, 1001, 2001);
    QStringList stalls;
    // What one event may cost the main thread, in the sanitizer build, where each of these steps takes
    // a few hundred milliseconds at the most: closing a window with such lists took seconds in the release
    // build before, and a quit ten or more.
    constexpr qint64 boundMs = 2000;
    enum class Bound { eachEvent, passesOnly };
    const auto step = [&](const char* name, const std::function<void()>& act,
                          const std::function<bool()>& done, Bound bound = Bound::eachEvent) {
        LoopWorkProbe probe;
        QTimer::singleShot(0, act);
        // Only a bound for a step that never ends: the work of each event is what is measured.
        EXPECT_TRUE(TestWait::until(done, 120000)) << name;
        // What the step set off after its end (painting, deferred deletions) is the step's too.
        TestWait::spin(100);
        stalls << u"%1: %2"_s.arg(QString::fromLatin1(name), probe.describe());
        if (bound == Bound::eachEvent) {
            EXPECT_LT(probe.longestMs(), boundMs) << name << ": " << probe.describe().toStdString();
        }
    };

    auto app = std::make_unique<DrovikApp>();
    Runtime& runtime = app->delegate().runtime();
    runtime.presentAlert = dismissAlerts;
    app->launch();
    WindowRegistry& windows = app->scenes().windows();
    ASSERT_EQ(runtime.accountService().accounts().size(), accounts.size());
    // Looked at between turns of the loop: the pane answered with some rows made and others not yet.
    bool seenPartly = false;
    const auto settingsDrawn = [&] {
        auto* settings = qobject_cast<SettingsWindowView*>(windows.window(WindowId::settings()));
        if (!settings)
            return false;
        const auto made = std::count_if(accounts.begin(), accounts.end(), [&](const AIAccount& account) {
            return settings->accounts()->row(account.id);
        });
        seenPartly = seenPartly || (made > 0 && made < accounts.size());
        const QWidget* last = settings->accounts()->row(accounts.last().id);
        return last && last->findChild<QPushButton*>(u"loginButton"_s);
    };
    const auto schedulesShown = [&] {
        const QWidget* window = windows.window(WindowId::schedules());
        return window && window->isVisible();
    };
    const auto closed = [&](const QString& id) { return [&windows, id] { return !windows.window(id); }; };
    for (const char* round : {"first", "again"}) {
        SCOPED_TRACE(round);
        seenPartly = false;
        step(
            "open the accounts pane", [] { SettingsOpener::open(SettingsOpener::Pane::accounts); },
            settingsDrawn, Bound::passesOnly);
        // Made at once, the rows came in one event, of nearly four seconds of CPU time.
        EXPECT_TRUE(seenPartly) << "the pane's rows were made in one go";
        step(
            "open the schedules window", [&] { windows.openWindow(WindowId::schedules()); }, schedulesShown);
        if (std::string_view(round) == "again")
            break;
        step(
            "close the settings window", [&] { windows.window(WindowId::settings())->close(); },
            closed(WindowId::settings()));
        step(
            "close the schedules window", [&] { windows.window(WindowId::schedules())->close(); },
            closed(WindowId::schedules()));
    }
    // The quit through the application's loop, then its windows going with the application.
    {
        LoopWorkProbe probe;
        AppLoop::quitFromTheTray(*app);
        stalls << u"quit: %1"_s.arg(probe.describe());
        EXPECT_LT(probe.longestMs(), boundMs) << "quit: " << probe.describe().toStdString();
    }
    const qint64 before = LoopWorkProbe::threadCpuUs();
    app.reset();
    const qint64 goneMs = (LoopWorkProbe::threadCpuUs() - before) / 1000;
    stalls << u"its windows gone in %1 ms of CPU"_s.arg(goneMs);
    EXPECT_LT(goneMs, boundMs) << "the windows going";
    RecordProperty("stalls", stalls.join(u", "_s).toStdString());
}
