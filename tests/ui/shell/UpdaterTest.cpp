#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/storage/AppPaths.h>
#include <platform/UpdateFeed.h>
#include <runtime/Runtime.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/MenuBarContent.h>
#include <ui/shell/Updater.h>
#include <ui/shell/WindowId.h>
#include <ui/status/SidebarStatusArea.h>
#include <ui/status/UpdateBanner.h>

#include "support/DialogAnswers.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A feed on 127.0.0.1 that offers `version` (or answers `status` with `body` when set), counting reads.
struct FeedServer {
    FeedServer()
    {
        EXPECT_TRUE(server.listen());
        server.setHandler([this](HttpExchange* exchange) {
            paths.append(exchange->request().path());
            if (hold) {
                held.append(exchange);
                return;
            }
            if (!body.isEmpty())
                exchange->respond(status, "application/json", body);
            else
                exchange->respond(200, "application/json", R"({"version": ")" + version.toUtf8() + R"("})");
        });
    }
    QUrl feed() const { return QUrl(server.baseUrl() + u"/vorn/feed.json"_s); }

    LoopbackHttpServer server;
    QString version = u"1.4.0"_s;
    int status = 200;
    QByteArray body;
    QStringList paths;
    // While set, requests wait in `held` unanswered.
    bool hold = false;
    QList<HttpExchange*> held;
};

struct Outcomes {
    Outcomes()
    {
        dialogs.standingPress = [this](const MessageQuestion& question) {
            titles.append(question.title);
            texts.append(question.text);
            return -1;
        };
    }
    void attach(Updater& updater)
    {
        updater.openURL = [this](const QUrl& url) { opened.append(url); };
    }
    DialogAnswers dialogs;
    QStringList titles;
    QStringList texts;
    QList<QUrl> opened;
};

// Waits for the check under way (if any) to answer.
bool settled(Updater& updater)
{
    return TestWait::until([&] { return updater.canCheck(); });
}

} // namespace

TEST(Updater, WithoutAFeedItCannotCheckAndSaysSoWithoutAnError)
{
    TempHome home;
    home.setEnv(UpdateFeed::feedEnvironmentVariable(), std::nullopt);
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    Updater updater(preferences);
    Outcomes outcomes;
    outcomes.attach(updater);

    EXPECT_FALSE(updater.feedConfigured());
    EXPECT_FALSE(updater.canCheck());
    EXPECT_EQ(updater.cannotCheckReason(), u"업데이트 피드가 설정되지 않아 업데이트를 확인할 수 없습니다"_s);
    updater.checkForUpdates();
    EXPECT_EQ(outcomes.texts, QStringList{updater.cannotCheckReason()});
    EXPECT_FALSE(outcomes.texts.first().contains(u"못했습니다"_s)) << "not a failure";
    updater.checkInBackground();
    EXPECT_EQ(outcomes.texts.size(), 1) << "a background check stays silent";
    EXPECT_EQ(updater.availableVersion(), std::nullopt);
    updater.openWhatsNew();
    EXPECT_TRUE(outcomes.opened.isEmpty());
}

TEST(Updater, UserChecksPresentEveryOutcomeFromTheLoopbackFeed)
{
    TempHome home;
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    FeedServer feed;
    Updater updater(preferences, feed.feed(), u"1.3.9"_s);
    Outcomes outcomes;
    outcomes.attach(updater);
    ASSERT_TRUE(updater.canCheck());

    updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheck()) << "no second check while one is under way";
    ASSERT_TRUE(settled(updater));
    ASSERT_EQ(outcomes.texts.size(), 1);
    EXPECT_TRUE(outcomes.texts.last().startsWith(u"새 버전 1.4.0을 쓸 수 있습니다(지금 버전 1.3.9)"_s));
    EXPECT_EQ(feed.paths, QStringList{u"/vorn/feed.json"_s});
    EXPECT_EQ(updater.availableVersion(), std::nullopt) << "the user saw it in the alert, not the banner";

    feed.version = u"1.3.9"_s;
    updater.checkForUpdates();
    ASSERT_TRUE(TestWait::until([&] { return outcomes.texts.size() == 2; }));
    EXPECT_EQ(outcomes.texts.last(), u"지금 버전 1.3.9가 최신입니다."_s);

    feed.status = 503;
    feed.body = "busy";
    updater.checkForUpdates();
    ASSERT_TRUE(TestWait::until([&] { return outcomes.texts.size() == 3; }));
    EXPECT_EQ(outcomes.texts.last(), u"업데이트를 확인하지 못했습니다: 업데이트 서버에 닿지 못했습니다"_s);
    feed.status = 200;
    feed.body = R"({"version": []})";
    updater.checkForUpdates();
    ASSERT_TRUE(TestWait::until([&] { return outcomes.texts.size() == 4; }));
    EXPECT_EQ(outcomes.texts.last(), u"업데이트를 확인하지 못했습니다: 업데이트 정보에 버전이 없습니다"_s);
    EXPECT_TRUE(settled(updater));
}

TEST(Updater, BannerActionsWorkAgainstTheLoopbackFeed)
{
    TempHome home;
    home.setEnv(UpdateFeed::feedEnvironmentVariable(), std::nullopt);
    const QDir support(AppPaths::appSupportDir());
    QDir().mkpath(support.path());
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    AuditLogger logger(support.filePath(u"audit.log"_s));
    Runtime runtime(logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
                    support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
    runtime.setPreferences(&preferences);
    runtime.start();
    FeedServer feed;
    Updater updater(preferences, feed.feed(), u"1.3.9"_s);
    Outcomes outcomes;
    outcomes.attach(updater);
    auto scenes = std::make_unique<DrovikScenes>(runtime, updater);
    QWidget* main = scenes->windows().openWindow(WindowId::main());
    ASSERT_NE(main, nullptr);
    auto* area = main->findChild<SidebarStatusArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->updateBanner(), nullptr);

    // A background find shows the banner.
    updater.checkInBackground();
    ASSERT_TRUE(TestWait::until([&] { return area->updateBanner() != nullptr; }));
    EXPECT_EQ(area->updateBanner()->versionLabel()->text(), u"v1.4.0 is available."_s);
    EXPECT_FALSE(updater.updateDownloaded()) << "nothing is ever downloaded here";

    // "What's new" opens the change log next to the feed.
    area->updateBanner()->whatsNewButton()->click();
    EXPECT_EQ(outcomes.opened, QList<QUrl>{QUrl(feed.server.baseUrl() + u"/changelog"_s)});

    // Closing it keeps it closed for this update session, though the feed still offers the version.
    area->updateBanner()->closeButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return area->updateBanner() == nullptr; }));
    updater.checkInBackground();
    ASSERT_TRUE(settled(updater));
    ASSERT_TRUE(TestWait::until([&] { return feed.paths.size() == 2; }));
    TestWait::spin(20);
    EXPECT_EQ(area->updateBanner(), nullptr);

    // Once a check finds nothing newer the session is over; the next find announces again.
    feed.version = u"1.3.9"_s;
    updater.checkInBackground();
    ASSERT_TRUE(TestWait::until([&] { return feed.paths.size() == 3 && updater.canCheck(); }));
    feed.version = u"1.5.0"_s;
    updater.checkInBackground();
    ASSERT_TRUE(TestWait::until([&] { return area->updateBanner() != nullptr; }));
    EXPECT_EQ(area->updateBanner()->versionLabel()->text(), u"v1.5.0 is available."_s);

    // "Install & restart" is the user's own check: its outcome is shown and the banner goes with the session.
    area->updateBanner()->installButton()->click();
    ASSERT_TRUE(TestWait::until([&] { return outcomes.texts.size() == 1; }));
    EXPECT_TRUE(outcomes.texts.first().startsWith(u"새 버전 1.5.0"_s));
    ASSERT_TRUE(TestWait::until([&] { return area->updateBanner() == nullptr; }));
    EXPECT_EQ(feed.paths.size(), 5);

    scenes.reset();
    runtime.stop();
}

TEST(Updater, TheTrayToggleSwitchesAutomaticChecksAndDownloadsTogether)
{
    TempHome home;
    const QDir support(AppPaths::appSupportDir());
    QDir().mkpath(support.path());
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    AuditLogger logger(support.filePath(u"audit.log"_s));
    Runtime runtime(logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
                    support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
    runtime.setPreferences(&preferences);
    FeedServer feed;
    Updater updater(preferences, feed.feed(), u"1.3.9"_s);
    Outcomes outcomes;
    outcomes.attach(updater);
    DrovikScenes scenes(runtime, updater);
    MenuBarContent* menu = scenes.trayMenu();
    auto item = [&](const QString& text) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    ASSERT_NE(item(u"자동 업데이트"_s), nullptr);
    EXPECT_TRUE(item(u"자동 업데이트"_s)->isEnabled());
    EXPECT_TRUE(item(u"자동 업데이트"_s)->isChecked());

    item(u"자동 업데이트"_s)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(updater.automaticUpdates());
    EXPECT_FALSE(preferences.boolean(UpdateFeed::automaticChecksKey(), true));
    EXPECT_FALSE(preferences.boolean(UpdateFeed::automaticDownloadsKey(), true));
    EXPECT_FALSE(item(u"자동 업데이트"_s)->isChecked());
    // A new updater over the same preferences keeps the choice.
    EXPECT_FALSE(Updater(preferences, feed.feed(), u"1.3.9"_s).automaticUpdates());

    // The check item follows the updater: greyed out while a check is under way.
    feed.hold = true;
    item(u"지금 업데이트 확인…"_s)->trigger();
    ASSERT_TRUE(TestWait::until([&] { return feed.held.size() == 1; }));
    EXPECT_FALSE(item(u"지금 업데이트 확인…"_s)->isEnabled());
    EXPECT_FALSE(item(u"자동 업데이트"_s)->isEnabled());
    feed.held.takeFirst()->respond(200, "application/json", R"({"version": "1.4.0"})");
    ASSERT_TRUE(TestWait::until([&] { return outcomes.texts.size() == 1; }));
    QApplication::processEvents();
    EXPECT_TRUE(item(u"지금 업데이트 확인…"_s)->isEnabled());
}
