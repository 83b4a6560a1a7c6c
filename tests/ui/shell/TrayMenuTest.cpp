#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/accounts/AccountsFile.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/process/Clock.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <messenger/slack/SlackSocketAdapter.h>
#include <messenger/telegram/TelegramBotAdapter.h>
#include <runtime/Runtime.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/kit/MenuRanges.h>
#include <ui/messenger/MessengerIdentityHeader.h>
#include <ui/messenger/SettingsRootView.h>
#include <ui/messenger/SlackSettingsView.h>
#include <ui/messenger/TelegramSettingsView.h>
#include <ui/schedules/ScheduleListView.h>
#include <ui/session/MessageComposer.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/MenuBarContent.h>
#include <ui/shell/PaneTree.h>
#include <ui/shell/QuitController.h>
#include <ui/shell/Updater.h>
#include <ui/shell/WindowId.h>
#include <ui/status/AccountStatusMenu.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SettingsWindowView.h>
#include <ui/status/StatusBar.h>
#include <ui/status/UsageStatsView.h>
#include <ui/version/VersionWindowView.h>

#include "support/DialogAnswers.h"
#include "support/FakeTelegramServer.h"
#include "support/Schedules.h"
#include "support/SlackStandIn.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The real scenes over a real controller in a temporary home; Slack and Telegram, when their tokens are
// given, are the stand-ins on 127.0.0.1.
struct TrayFixture {
    // `folders`: whether each project's folder is made (a long catalog's are left missing, which is quicker).
    explicit TrayFixture(const QStringList& aliases = {}, bool messengers = false, bool folders = true,
                         const QList<AIAccount>& accounts = {})
    {
        slack.greetConnections(true);
        home.setEnv("VORN_SLACK_API_URL", slack.apiUrl().toString().toUtf8());
        home.setEnv("VORN_TELEGRAM_API_URL", telegram.endpoint().toString().toUtf8());
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        const QDir support(AppPaths::appSupportDir());
        QDir().mkpath(support.path());
        QJsonArray projects;
        for (const QString& alias : aliases) {
            const QString path = home.path() + u"/src/"_s + alias;
            if (folders)
                QDir().mkpath(path);
            projects.append(ProjectCatalogEntry{alias, path, {}, std::nullopt}.toJson());
        }
        write(u"projects.json"_s, QJsonDocument(projects).toJson());
        if (!accounts.isEmpty())
            write(u"accounts.json"_s, QJsonDocument(AccountsFile{accounts, std::nullopt}.toJson()).toJson());
        if (messengers)
            write(u"secrets.env"_s, "SLACK_BOT_TOKEN=xoxb-tray\nSLACK_APP_TOKEN=xapp-tray\n"
                                    "TELEGRAM_BOT_TOKEN=123:tray\n");
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        runtime->setPreferences(preferences.get());
        runtime->start();
        updater = std::make_unique<Updater>(*preferences, std::nullopt, u"1.0.0"_s);
        scenes = std::make_unique<DrovikScenes>(*runtime, *updater);
        menu()->quitApplication = [this] { ++quits; };
        menu()->rebuild();
    }
    ~TrayFixture()
    {
        scenes.reset();
        runtime->stop();
        TestWait::spin(20);
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(QDir(AppPaths::appSupportDir()).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    MenuBarContent* menu() const { return scenes->trayMenu(); }
    // The menu's items as they read, submenus as "title ›" and separators as "—".
    static QStringList lines(QMenu* menu)
    {
        QStringList out;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                out.append(u"—"_s);
            else if (action->menu())
                out.append(action->text() + u" ›"_s);
            else
                out.append(action->text());
        }
        return out;
    }
    // The action reached through `path` of item texts (a submenu's title, then its item).
    static QAction* find(QMenu* menu, const QStringList& path)
    {
        QMenu* level = menu;
        QAction* found = nullptr;
        for (const QString& step : path) {
            found = nullptr;
            if (!level)
                return nullptr;
            for (QAction* action : level->actions())
                if (!action->isSeparator() && action->text() == step)
                    found = action;
            if (!found)
                return nullptr;
            level = found->menu();
        }
        return found;
    }
    void trigger(const QStringList& path)
    {
        menu()->rebuild();
        QAction* action = find(menu(), path);
        ASSERT_NE(action, nullptr) << path.join(u" › "_s).toStdString();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        // Rebuilds after a change wait for the event loop.
        QApplication::processEvents();
    }
    static void gallery(QWidget* widget, const QString& name)
    {
        EXPECT_TRUE(TestWait::laidOut(widget)) << name.toStdString();
        const QImage picture = widget->grab().toImage();
        const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
        if (!folder.isEmpty())
            picture.save(QDir(folder).filePath(name + u".png"_s));
    }

    TempHome home;
    SlackStandIn slack;
    FakeTelegramServer telegram;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<DrovikScenes> scenes;
    int quits = 0;
};

} // namespace

TEST(TrayMenu, ListsEveryItemInOrderWithTwoAccountsAndBothMessengers)
{
    TrayFixture f({u"web"_s, u"api"_s}, true);
    ASSERT_TRUE(TestWait::until([&] {
        return f.runtime->messengerBridge().slackConnected() &&
               f.runtime->messengerBridge().telegramConnected();
    }));
    const AIAccount work = f.runtime->accountService().addClaudeAccount(u"회사 계정"_s);
    (void)f.runtime->accountService().addClaudeAccount(u"개인 & 실험"_s);
    f.runtime->accountService().setActiveAccount(work.id);
    f.runtime->messengerBridge().setPreferredMessenger(MessengerPlatform::telegram);
    QApplication::processEvents();

    EXPECT_EQ(TrayFixture::lines(f.menu()),
              (QStringList{u"Vorn 열기"_s, u"이슈 열기 ›"_s, u"형상관리 열기 ›"_s, u"반복 작업 열기"_s,
                           u"AI 계정 ›"_s, u"지금 업데이트 확인…"_s, u"자동 업데이트"_s, u"—"_s,
                           u"Slack: 연결됨"_s, u"Telegram: 연결됨"_s, u"기본 메신저: Telegram"_s,
                           u"반복 작업: 0개 활성"_s, u"내 사용 통계…"_s, u"—"_s, u"Vorn 종료"_s}));
    EXPECT_EQ(TrayFixture::find(f.menu(), {u"Vorn 열기"_s})->shortcut(), QKeySequence(u"Ctrl+O"_s));
    QMenu* issues = TrayFixture::find(f.menu(), {u"이슈 열기"_s})->menu();
    EXPECT_EQ(TrayFixture::lines(issues), (QStringList{u"web"_s, u"api"_s})) << "catalog order";
    EXPECT_EQ(TrayFixture::lines(TrayFixture::find(f.menu(), {u"형상관리 열기"_s})->menu()),
              (QStringList{u"web"_s, u"api"_s}));
    QMenu* accounts = TrayFixture::find(f.menu(), {u"AI 계정"_s})->menu();
    // An "&" in a label is shown as written, not taken as a mnemonic.
    EXPECT_EQ(TrayFixture::lines(accounts), (QStringList{u"기본 (~/.claude)"_s, u"회사 계정"_s,
                                                         u"개인 && 실험"_s, u"—"_s, u"계정 관리…"_s}));
    QStringList checked;
    for (QAction* action : accounts->actions())
        if (action->isChecked())
            checked.append(action->text());
    EXPECT_EQ(checked, QStringList{u"회사 계정"_s});
    // No feed is configured: both update items are greyed out and say why.
    EXPECT_FALSE(TrayFixture::find(f.menu(), {u"지금 업데이트 확인…"_s})->isEnabled());
    EXPECT_FALSE(TrayFixture::find(f.menu(), {u"자동 업데이트"_s})->isEnabled());
    EXPECT_FALSE(TrayFixture::find(f.menu(), {u"지금 업데이트 확인…"_s})->toolTip().isEmpty());

    f.menu()->adjustSize();
    TrayFixture::gallery(f.menu(), u"tray-menu"_s);
    accounts->adjustSize();
    TrayFixture::gallery(accounts, u"tray-menu-accounts"_s);
}

TEST(TrayMenu, AMessengerIsConnectedOnlyOnceItsServiceTookTheToken)
{
    TrayFixture f({}, true);
    ASSERT_TRUE(TestWait::until([&] {
        return f.runtime->messengerBridge().slackConnected() &&
               f.runtime->messengerBridge().telegramConnected();
    }));
    // Slack refuses the app-level token; Telegram has not answered yet.
    f.slack.script(u"apps.connections.open"_s, R"({"ok":false,"error":"invalid_auth"})");
    f.telegram.hold(u"getMe"_s);
    f.runtime->messengerBridge().reconnectSlack();
    f.runtime->messengerBridge().reconnectTelegram();
    ASSERT_TRUE(TestWait::until(
        [&] { return f.runtime->messengerBridge().slackLink() == MessengerBridge::MessengerLink::refused; }));
    f.menu()->rebuild();
    const QStringList lines = TrayFixture::lines(f.menu());
    EXPECT_TRUE(lines.contains(u"Slack: 토큰 거부됨"_s)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"Telegram: 연결 중…"_s)) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(u"Slack: 연결됨"_s));
    f.menu()->adjustSize();
    TrayFixture::gallery(f.menu(), u"tray-menu-messengers-not-connected"_s);
}

// Every place that tells a messenger's state (the two panes, the tray menu and the composer of a session
// bound to a Slack thread) says "연결됨" only while the link is up: through an outage of both services,
// their return, and Disconnect in both panes.
TEST(TrayMenu, EveryPlaceThatShowsAMessengerSaysWhetherItsLinkIsUp)
{
    // The adapters' pauses pass only when the test moves this clock.
    ManualClock clock(QDateTime::currentDateTimeUtc());
    Clock::setInstance(&clock);
    const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });
    TrayFixture f({u"proj"_s}, true);
    MessengerBridge& bridge = f.runtime->messengerBridge();
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackConnected() && bridge.telegramConnected(); }));
    ASSERT_TRUE(TestWait::until([&] { return f.telegram.waitingPolls() == 1; }));

    SlackSettingsView slackPane(&bridge);
    TelegramSettingsView telegramPane(&bridge);
    ProjectChat* session =
        f.runtime->agentStore()->newSession(*f.runtime->projectService().catalog().entry(u"proj"_s), false);
    bridge.bindSession(session, SlackThreadKey{u"D1"_s, u"1.0"_s, MessengerPlatform::slack});
    MessageComposer composer(&f.runtime->projectService(), &bridge, session, true);
    auto tray = [&](const QString& name) {
        QApplication::processEvents();
        for (const QString& line : TrayFixture::lines(f.menu()))
            if (line.startsWith(name + u": "_s))
                return line.mid(name.size() + 2);
        return QString();
    };
    auto states = [&] {
        return QStringList{slackPane.header()->stateText(), telegramPane.header()->stateText(),
                           tray(u"Slack"_s), tray(u"Telegram"_s),
                           composer.messengerButton()->accessibleName()};
    };
    EXPECT_EQ(states(), (QStringList{u"연결됨"_s, u"연결됨"_s, u"연결됨"_s, u"연결됨"_s,
                                     u"메신저 연결됨 — 탭하면 해제"_s}));

    // Both services go away for 65 seconds; the adapters keep trying, 5 s, 10 s, 20 s, 40 s apart. The pane
    // and the tray say what the adapter does: while it pauses, when it tries next; while it tries, that.
    f.slack.goDown();
    for (int failure = 0; failure < 4; ++failure)
        f.telegram.answerPoll(502, "<html>Bad Gateway</html>");
    ASSERT_TRUE(TestWait::until([&] {
        return bridge.slackLink() == MessengerBridge::MessengerLink::retrying &&
               bridge.telegramLink() == MessengerBridge::MessengerLink::retrying;
    }));
    auto down = [&](bool pausing, qint64 nextAttemptAt) {
        if (!pausing)
            return u"연결 끊김 — 다시 연결 중"_s;
        const QTime at = Clock::now().addMSecs(nextAttemptAt - Clock::bootMillis()).toLocalTime().time();
        return u"연결 끊김 — %1 %2:%3에 다시 연결"_s.arg(at.hour() < 12 ? u"오전"_s : u"오후"_s)
            .arg(at.hour() % 12 == 0 ? 12 : at.hour() % 12)
            .arg(at.toString(u"mm:ss"_s));
    };
    // What the adapters do as the places are read; a request under way is answered at once, so the two
    // agree as soon as the places have followed.
    auto doing = [&] {
        const QString slack = down(bridge.slackAdapter()->pausing(), bridge.slackAdapter()->nextAttemptAt());
        const QString telegram =
            down(bridge.telegramAdapter()->pausing(), bridge.telegramAdapter()->nextAttemptAt());
        return QStringList{slack, telegram, slack, telegram,
                           u"메신저 연결 끊김 — 다시 연결 중 · 탭하면 해제"_s};
    };
    // An adapter has done what the moved clock asks of it once it pauses past now (a pause the clock ended
    // has been followed by its attempt, and that attempt has failed), or once its attempt is one the service
    // holds. Looked at sooner, a busy machine may still be on the attempt at every step and no pause is ever
    // read.
    auto settled = [&] {
        const qint64 now = Clock::bootMillis();
        const SlackSocketAdapter* slack = bridge.slackAdapter();
        const TelegramBotAdapter* telegram = bridge.telegramAdapter();
        return slack && telegram && slack->pausing() && slack->nextAttemptAt() > now &&
               (telegram->pausing() ? telegram->nextAttemptAt() > now : f.telegram.waitingPolls() > 0);
    };
    int toldATime = 0;
    for (int second = 0; second < 65; second += 5) {
        clock.advanceSeconds(5);
        EXPECT_TRUE(TestWait::until(settled))
            << second + 5 << " s into the outage: an attempt was not answered";
        QStringList shown;
        EXPECT_TRUE(TestWait::until([&] {
            shown = states();
            return shown == doing();
        })) << second + 5
            << " s into the outage: " << shown.join(u" | "_s).toStdString() << " while "
            << doing().join(u" | "_s).toStdString();
        toldATime +=
            int(shown.first().endsWith(u"에 다시 연결"_s)) + int(shown.at(1).endsWith(u"에 다시 연결"_s));
    }
    EXPECT_GT(toldATime, 0) << "no pause was told with its time";
    // Not every 5 seconds: at 5, 15 and 35 seconds, after the first connection.
    EXPECT_LE(f.slack.requests(u"apps.connections.open"_s).size(), 1 + 3);

    // Back: the next attempts get through.
    f.slack.comeBack();
    f.telegram.answerPoll(QJsonArray{});
    for (int step = 0; step < 30 && !(bridge.slackConnected() && bridge.telegramConnected()); ++step) {
        clock.advanceSeconds(5);
        TestWait::spin(50);
    }
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackConnected() && bridge.telegramConnected(); }));
    EXPECT_EQ(states(), (QStringList{u"연결됨"_s, u"연결됨"_s, u"연결됨"_s, u"연결됨"_s,
                                     u"메신저 연결됨 — 탭하면 해제"_s}));

    // Disconnect in both panes: nothing says connected any more; the session keeps its thread.
    QTest::mouseClick(slackPane.disconnectButton(), Qt::LeftButton);
    QTest::mouseClick(telegramPane.disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return !bridge.slackAdapter() && !bridge.telegramAdapter(); }));
    // Switched off, in one word wherever it is said.
    EXPECT_EQ(states(), (QStringList{u"꺼짐"_s, u"꺼짐"_s, u"꺼짐"_s, u"꺼짐"_s,
                                     u"메신저 연결 안 됨 — 탭하면 해제"_s}));
    EXPECT_TRUE(session->threadKey().has_value());
    EXPECT_TRUE(composer.messengerButton()->isEnabled()) << "a bound session can always be unbound";
}

// Reconnect while Slack's service accepts connections and never greets them: the pane and the tray say
// "연결 중…" while the connection is being made, and once it is given up (within the adapter's limit) when
// the next attempt is made; when the service greets again the link comes back by itself and a direct message
// is answered.
TEST(TrayMenu, AReconnectThatSlackNeverGreetsIsGivenUpAndToldWithItsRetryTime)
{
    ManualClock clock(QDateTime::currentDateTimeUtc());
    Clock::setInstance(&clock);
    const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });
    TrayFixture f({}, true);
    MessengerBridge& bridge = f.runtime->messengerBridge();
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackConnected(); }));
    SlackSettingsView pane(&bridge);
    auto tray = [&] {
        QApplication::processEvents();
        for (const QString& line : TrayFixture::lines(f.menu()))
            if (line.startsWith(u"Slack: "_s))
                return line.mid(7);
        return QString();
    };
    auto says = [&](const QString& text) {
        return TestWait::until([&] { return pane.header()->stateText() == text && tray() == text; });
    };

    f.slack.greetConnections(false);
    const qsizetype connections = f.slack.connectionCount();
    const qsizetype opened = f.slack.requests(u"apps.connections.open"_s).size();
    QTest::mouseClick(pane.reconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] {
        QWebSocket* socket = bridge.slackAdapter() ? bridge.slackAdapter()->currentTask() : nullptr;
        return f.slack.connectionCount() == connections + 1 && socket &&
               socket->state() == QAbstractSocket::ConnectedState;
    }));
    EXPECT_TRUE(says(u"연결 중…"_s)) << pane.header()->stateText().toStdString();

    qint64 silent = 0;
    while (!bridge.slackAdapter()->pausing() && silent < 3 * SlackSocketAdapter::kOpenTimeoutMs) {
        clock.advanceSeconds(10);
        silent += 10000;
        ASSERT_TRUE(TestWait::timersFired(bridge.slackAdapter()));
    }
    EXPECT_LE(silent, SlackSocketAdapter::kOpenTimeoutMs) << "the silent connection was kept";
    const QTime retry = clock.now().addMSecs(SlackSocketAdapter::kRetryDelayMs).toLocalTime().time();
    const QString retryText =
        u"연결 끊김 — %1 %2:%3에 다시 연결"_s.arg(retry.hour() < 12 ? u"오전"_s : u"오후"_s)
            .arg(retry.hour() % 12 == 0 ? 12 : retry.hour() % 12)
            .arg(retry.toString(u"mm:ss"_s));
    EXPECT_TRUE(says(retryText)) << pane.header()->stateText().toStdString() << " / " << tray().toStdString();

    f.slack.greetConnections(true);
    clock.advanceMillis(SlackSocketAdapter::kRetryDelayMs);
    ASSERT_TRUE(TestWait::until([&] { return bridge.slackConnected(); }));
    EXPECT_TRUE(says(u"연결됨"_s));
    EXPECT_EQ(f.slack.requests(u"apps.connections.open"_s).size(), opened + 2) << "Reconnect's, and one more";

    Whitelist allowed = bridge.whitelist();
    allowed.allowedSlackUserIds.insert(u"U1"_s);
    bridge.setWhitelist(allowed);
    const qsizetype posts = f.slack.requests(u"chat.postMessage"_s).size();
    f.slack.lastSocket()->sendTextMessage(
        uR"({"envelope_id":"e1","type":"events_api","payload":{"event":{"type":"message","user":"U1","channel":"D1","channel_type":"im","text":"hello","ts":"%1.000100"}}})"_s
            .arg(clock.now().toSecsSinceEpoch() + 1));
    EXPECT_TRUE(TestWait::until([&] { return f.slack.requests(u"chat.postMessage"_s).size() == posts + 1; }));
}

TEST(TrayMenu, LinesFollowTheControllerWithoutProjectsAccountsOrMessengers)
{
    TrayFixture f;
    EXPECT_EQ(TrayFixture::lines(f.menu()),
              (QStringList{u"Vorn 열기"_s, u"반복 작업 열기"_s, u"AI 계정 ›"_s, u"지금 업데이트 확인…"_s,
                           u"자동 업데이트"_s, u"—"_s, u"Slack: 끊김"_s, u"Telegram: 끊김"_s,
                           u"반복 작업: 0개 활성"_s, u"내 사용 통계…"_s, u"—"_s, u"Vorn 종료"_s}));
    QMenu* accounts = TrayFixture::find(f.menu(), {u"AI 계정"_s})->menu();
    EXPECT_EQ(TrayFixture::lines(accounts), (QStringList{u"기본 (~/.claude)"_s, u"—"_s, u"계정 관리…"_s}));
    EXPECT_TRUE(accounts->actions().first()->isChecked());

    // A project registered later appears without the menu being made again.
    f.runtime->projectService().upsertCatalogEntry({u"late"_s, f.home.path(), {}, std::nullopt});
    QApplication::processEvents();
    ASSERT_NE(TrayFixture::find(f.menu(), {u"이슈 열기"_s, u"late"_s}), nullptr);

    // The scheduler's state is read as the menu opens.
    f.runtime->stop();
    emit f.menu()->aboutToShow();
    EXPECT_EQ(TrayFixture::find(f.menu(), {u"반복 작업: ⚠️ 스케줄러 멈춤(0개 대기)"_s}) !=
                  nullptr,
              true);
}

// A project submenu of a long catalog lists ranges (of ranges, when even those would be too many), none
// longer than the others' length, each filled with its projects as it opens; every project is still reached
// and opens its own window. Up to that length the list is flat.
TEST(TrayMenu, ALongCatalogIsListedInRangesThatFillAsTheyOpen)
{
    const qsizetype per = MenuRanges::perMenu;
    const auto alias = [](qsizetype i) { return u"p%1"_s.arg(i, 5, 10, QChar(u'0')); };
    const auto span = [&](qsizetype from, qsizetype to) { return alias(from) + u" – "_s + alias(to); };
    const auto aliasesFrom = [&](qsizetype from, qsizetype to) {
        QStringList out;
        for (qsizetype i = from; i <= to; ++i)
            out.append(alias(i));
        return out;
    };
    // Opened as the pointer opens it.
    const auto open = [](QAction* range) {
        EXPECT_TRUE(range->menu()->isEmpty()) << "filled before it opens";
        range->menu()->popup(QPoint(0, 0));
        QStringList shown = TrayFixture::lines(range->menu());
        range->menu()->hide();
        return shown;
    };
    struct Case {
        qsizetype count;
        // The submenu's lines; for each range opened by its index, the lines it shows.
        QStringList lines;
        QList<std::pair<int, QStringList>> opened;
    };
    QStringList firstRanges;
    for (qsizetype from = 0; from < per * per; from += per)
        firstRanges.append(span(from, from + per - 1) + u" ›"_s);
    const Case cases[] = {
        {per, aliasesFrom(0, per - 1), {}},
        {2 * per + 1,
         {span(0, per - 1) + u" ›"_s, span(per, 2 * per - 1) + u" ›"_s, span(2 * per, 2 * per) + u" ›"_s},
         {{0, aliasesFrom(0, per - 1)}, {1, aliasesFrom(per, 2 * per - 1)}, {2, {alias(2 * per)}}}},
        {per * per + 1,
         {span(0, per * per - 1) + u" ›"_s, span(per * per, per * per) + u" ›"_s},
         {{0, firstRanges}, {1, {alias(per * per)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TrayFixture f(aliasesFrom(0, c.count - 1), false, c.count <= per);
        for (const QString& family : {u"이슈 열기"_s, u"형상관리 열기"_s}) {
            SCOPED_TRACE(family.toStdString());
            QMenu* submenu = TrayFixture::find(f.menu(), {family})->menu();
            ASSERT_NE(submenu, nullptr);
            EXPECT_EQ(TrayFixture::lines(submenu), c.lines);
            for (const auto& [index, lines] : c.opened)
                EXPECT_EQ(open(submenu->actions().at(index)), lines) << index;
        }
        // The last project opens its own window, through the ranges that hold it.
        QMenu* level = TrayFixture::find(f.menu(), {u"이슈 열기"_s})->menu();
        QAction* item = level->actions().last();
        while (item->menu()) {
            item->menu()->popup(QPoint(0, 0));
            level = item->menu();
            item = level->actions().last();
            level->hide();
        }
        EXPECT_EQ(item->text(), alias(c.count - 1));
        item->trigger();
        QApplication::processEvents();
        QWidget* window = f.scenes->windows().window(WindowId::issues(), alias(c.count - 1));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(qobject_cast<IssueTrackerView*>(window));
    }
}

// Past a screenful of accounts, the tray's and the sidebar's account menus list them in ranges as the
// project lists do: the menus stay short, so every account and "계정 관리…" are in reach, and the last
// account switches from its range, which shows its mark when it opens again.
TEST(TrayMenu, ALongAccountListIsListedInRangesInTheTrayAndTheSidebar)
{
    constexpr qsizetype count = 1001;
    QList<AIAccount> accounts;
    for (qsizetype i = 0; i < count; ++i) {
        AIAccount account;
        account.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        account.label = u"계정-%1"_s.arg(i, 4, 10, QChar(u'0'));
        accounts.append(account);
    }
    TrayFixture f({}, false, true, accounts);
    const qsizetype per = MenuRanges::perMenu;
    QStringList ranges;
    for (qsizetype from = 0; from < count; from += per)
        ranges.append(accounts.at(from).label + u" – "_s +
                      accounts.at(std::min(from + per, count) - 1).label + u" ›"_s);
    AccountStatusMenu sidebar(f.runtime->accountService(), *f.preferences);
    sidebar.rebuildMenu();
    struct Menu {
        const char* name;
        std::function<QMenu*()> open;
        QString suffix; // what the sidebar adds to an item while its profile is read
        QStringList tail;
    };
    const Menu menus[] = {
        {"tray",
         [&] {
             f.menu()->rebuild();
             return TrayFixture::find(f.menu(), {u"AI 계정"_s})->menu();
         },
         {},
         {u"—"_s, u"계정 관리…"_s}},
        {"sidebar",
         [&] {
             sidebar.rebuildMenu();
             return sidebar.menu();
         },
         AccountStatusMenu::pendingSuffix(),
         {u"—"_s, u"요금 한도 지금 확인"_s, u"계정 관리…"_s}},
    };
    for (const Menu& m : menus) {
        SCOPED_TRACE(m.name);
        QMenu* menu = m.open();
        QStringList lines = TrayFixture::lines(menu);
        ASSERT_FALSE(lines.isEmpty());
        lines.first().remove(m.suffix);
        EXPECT_EQ(lines, QStringList{u"기본 (~/.claude)"_s} + ranges + m.tail);
        QAction* last = menu->actions().at(ranges.size());
        ASSERT_NE(last->menu(), nullptr);
        EXPECT_TRUE(last->menu()->isEmpty()) << "filled before it opens";
        last->menu()->popup(QPoint(0, 0));
        ASSERT_EQ(last->menu()->actions().size(), 1);
        QAction* item = last->menu()->actions().first();
        EXPECT_TRUE(item->text().startsWith(accounts.last().label)) << item->text().toStdString();
        last->menu()->hide();
        item->trigger();
        QApplication::processEvents();
        EXPECT_EQ(f.runtime->accountService().activeAccountId(), accounts.last().id);

        menu = m.open();
        QMenu* range = menu->actions().at(ranges.size())->menu();
        range->popup(QPoint(0, 0));
        EXPECT_TRUE(range->actions().first()->isChecked());
        range->hide();
        EXPECT_FALSE(menu->actions().first()->isChecked());
        f.runtime->accountService().setActiveAccount(std::nullopt);
        QApplication::processEvents();
    }
}

TEST(TrayMenu, EveryItemOpensItsWindowAndAccountsSwitch)
{
    TrayFixture f({u"web"_s, u"api"_s});
    WindowRegistry& windows = f.scenes->windows();
    struct Case {
        QStringList path;
        QString id;
        QString value;
        std::function<bool(QWidget*)> isRightView;
    };
    const QList<Case> cases = {
        {{u"Vorn 열기"_s}, WindowId::main(), {}, [](QWidget* w) { return qobject_cast<ContentView*>(w); }},
        {{u"이슈 열기"_s, u"api"_s},
         WindowId::issues(),
         u"api"_s,
         [](QWidget* w) { return qobject_cast<IssueTrackerView*>(w); }},
        {{u"형상관리 열기"_s, u"web"_s},
         WindowId::version(),
         u"web"_s,
         [](QWidget* w) { return qobject_cast<VersionWindowView*>(w); }},
        {{u"반복 작업 열기"_s},
         WindowId::schedules(),
         {},
         [](QWidget* w) { return qobject_cast<ScheduleListView*>(w); }},
        {{u"내 사용 통계…"_s},
         WindowId::usage(),
         {},
         [](QWidget* w) { return qobject_cast<UsageStatsView*>(w); }},
        {{u"AI 계정"_s, u"계정 관리…"_s},
         WindowId::settings(),
         {},
         [](QWidget* w) { return qobject_cast<SettingsWindowView*>(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join(u" › "_s).toStdString());
        EXPECT_EQ(windows.window(c.id, c.value), nullptr);
        f.trigger(c.path);
        QWidget* window = windows.window(c.id, c.value);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(c.isRightView(window));
        EXPECT_FALSE(window->windowIcon().isNull()) << "the application's own icon";
    }
    // The settings window opened on its accounts pane.
    EXPECT_EQ(Preferences::shared().string(SettingsOpener::preferenceKey()),
              SettingsOpener::rawValue(SettingsOpener::Pane::accounts));
    // The other project's windows were not made.
    EXPECT_EQ(windows.window(WindowId::issues(), u"web"_s), nullptr);

    const AIAccount work = f.runtime->accountService().addClaudeAccount(u"회사 계정"_s);
    QApplication::processEvents();
    f.trigger({u"AI 계정"_s, u"회사 계정"_s});
    EXPECT_EQ(f.runtime->accountService().activeAccountId(), work.id);
    // Choosing the active account again keeps it.
    f.trigger({u"AI 계정"_s, u"회사 계정"_s});
    EXPECT_EQ(f.runtime->accountService().activeAccountId(), work.id);
    f.trigger({u"AI 계정"_s, u"기본 (~/.claude)"_s});
    EXPECT_EQ(f.runtime->accountService().activeAccountId(), std::nullopt);

    f.trigger({u"Vorn 종료"_s});
    EXPECT_EQ(f.quits, 1);
}

TEST(TrayMenu, MainWindowOffersTheSameOpenersWithoutATray)
{
    TrayFixture f({u"web"_s});
    WindowRegistry& windows = f.scenes->windows();
    auto* main = qobject_cast<ContentView*>(windows.openWindow(WindowId::main()));
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->windowIcon().isNull());

    // The toolbar's schedules button opens the schedules window and, once it is shown, closes it.
    main->schedulesAction()->trigger();
    QWidget* schedules = windows.window(WindowId::schedules());
    ASSERT_NE(schedules, nullptr);
    EXPECT_TRUE(schedules->isVisible());
    ASSERT_TRUE(TestWait::until([&] { return f.runtime->windowTracker().scheduleWindowOpen(); }));
    main->schedulesAction()->trigger();
    EXPECT_TRUE(TestWait::until([&] { return !windows.window(WindowId::schedules()); }));

    // The version button needs a session in the active pane; then it opens that project's window.
    EXPECT_FALSE(main->versionAction()->isEnabled());
    main->panes().newSession(f.runtime->projectService().catalogEntries().first());
    QApplication::processEvents();
    ASSERT_TRUE(main->versionAction()->isEnabled());
    main->versionAction()->trigger();
    QWidget* version = windows.window(WindowId::version(), u"web"_s);
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->isVisible());
    EXPECT_TRUE(qobject_cast<VersionWindowView*>(version));

    // The sidebar's status bar opens the messenger settings sheet over the main window.
    auto* status = main->findChild<StatusBar*>();
    ASSERT_NE(status, nullptr);
    status->messengerButton()->click();
    ASSERT_NE(main->settingsSheet(), nullptr);
    EXPECT_TRUE(main->settingsSheet()->isVisible());
}

TEST(TrayMenu, WithoutATrayEveryItemHasARoadInTheMainWindow)
{
    const std::function<bool()> platform = DrovikScenes::trayAvailable();
    DrovikScenes::trayAvailable() = [] { return false; };
    {
        TrayFixture f({u"web"_s});
        ASSERT_FALSE(f.scenes->hasTrayIcon());
        EXPECT_FALSE(f.runtime->trayAvailable && f.runtime->trayAvailable())
            << "the notice must not point to a tray";
        WindowRegistry& windows = f.scenes->windows();
        auto* main = qobject_cast<ContentView*>(windows.openWindow(WindowId::main()));
        ASSERT_NE(main, nullptr);
        main->show();
        MenuBarContent* appMenu = main->appMenu();
        ASSERT_NE(appMenu, nullptr);
        auto* button = main->findChild<QToolButton*>(u"appMenuButton"_s);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->menu(), appMenu);
        EXPECT_EQ(button->accessibleName(), u"앱 메뉴"_s);
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0) << "reached by Tab like the other toolbar buttons";

        // Every line of the tray's menu, in the same order, plus the settings window under its own name.
        f.menu()->rebuild();
        appMenu->rebuild();
        QStringList expected = TrayFixture::lines(f.menu());
        expected.insert(expected.indexOf(u"내 사용 통계…"_s) + 1, u"설정…"_s);
        EXPECT_EQ(TrayFixture::lines(appMenu), expected);
        for (const QString& submenu : {u"이슈 열기"_s, u"형상관리 열기"_s, u"AI 계정"_s})
            EXPECT_EQ(TrayFixture::lines(TrayFixture::find(appMenu, {submenu})->menu()),
                      TrayFixture::lines(TrayFixture::find(f.menu(), {submenu})->menu()))
                << submenu.toStdString();

        const struct {
            QStringList path;
            QString windowId;
            QString value;
        } roads[] = {
            {{u"내 사용 통계…"_s}, WindowId::usage(), {}},
            {{u"반복 작업 열기"_s}, WindowId::schedules(), {}},
            {{u"이슈 열기"_s, u"web"_s}, WindowId::issues(), u"web"_s},
            {{u"형상관리 열기"_s, u"web"_s}, WindowId::version(), u"web"_s},
            {{u"설정…"_s}, WindowId::settings(), {}},
        };
        for (const auto& road : roads) {
            SCOPED_TRACE(road.path.join(u" › "_s).toStdString());
            QAction* action = TrayFixture::find(appMenu, road.path);
            ASSERT_NE(action, nullptr);
            action->trigger();
            QApplication::processEvents();
            QWidget* window = road.value.isEmpty() ? windows.window(road.windowId)
                                                   : windows.window(road.windowId, road.value);
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            window->close();
            TestWait::until([&] {
                return !(road.value.isEmpty() ? windows.window(road.windowId)
                                              : windows.window(road.windowId, road.value));
            });
        }

        // Ctrl+, opens the settings window from the main window.
        ASSERT_EQ(windows.window(WindowId::settings()), nullptr);
        EXPECT_EQ(main->settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        // A real key press: a second action with the same shortcut would make it ambiguous and do nothing.
        QApplication::setActiveWindow(main);
        QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_NE(windows.window(WindowId::settings()), nullptr);
        EXPECT_TRUE(windows.window(WindowId::settings())->isVisible());
    }
    DrovikScenes::trayAvailable() = platform;
}

TEST(TrayMenu, TheTrayIconExistsOnlyWhereATrayDoesAndShowsTheApplicationIcon)
{
    const std::function<bool()> platform = DrovikScenes::trayAvailable();
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray);
        DrovikScenes::trayAvailable() = [tray] { return tray; };
        TrayFixture f;
        EXPECT_EQ(f.scenes->hasTrayIcon(), tray);
        // The menu exists either way, so its items can still be reached.
        ASSERT_NE(f.menu(), nullptr);
        if (tray) {
            ASSERT_NE(f.scenes->trayIcon(), nullptr);
            EXPECT_FALSE(f.scenes->trayIcon()->icon().isNull());
            EXPECT_EQ(f.scenes->trayIcon()->contextMenu(), f.menu());
        }
    }
    DrovikScenes::trayAvailable() = platform;
    EXPECT_FALSE(DrovikScenes::applicationIcon().pixmap(64).isNull());
}

// The menus sit in the tray for weeks and are filled again on every opening and every change: what one
// filling made is gone by the next, for the tray's menu and the main window's copy alike.
TEST(TrayMenu, RefillingTheMenusManyTimesLeavesNoMenusBehind)
{
    TrayFixture f({u"web"_s, u"api"_s});
    auto* main = qobject_cast<ContentView*>(f.scenes->windows().openWindow(WindowId::main()));
    ASSERT_NE(main, nullptr);
    const AIAccount work = f.runtime->accountService().addClaudeAccount(u"회사 계정"_s);
    ScheduleEntry entry = dailySchedule({.name = u"아침 정리"_s,
                                         .alias = u"web"_s,
                                         .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                                         .createdAt = QDateTime::currentDateTimeUtc()});
    f.runtime->scheduleSupervisor().upsertSchedule(entry);
    f.runtime->accountService().setActiveAccount(std::nullopt);
    QApplication::processEvents();

    auto menusAlive = [] {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets())
            count += qobject_cast<QMenu*>(widget) ? 1 : 0;
        return count;
    };
    auto menusUnder = [](QMenu* menu) { return menu->findChildren<QMenu*>().size(); };
    auto objectsUnder = [](QMenu* menu) { return menu->findChildren<QObject*>().size(); };
    const qsizetype trayMenus = menusUnder(f.menu());
    const qsizetype appMenus = menusUnder(main->appMenu());
    const qsizetype trayObjects = objectsUnder(f.menu());
    const int alive = menusAlive();
    ASSERT_GE(trayMenus, 3) << "the three submenus";

    struct Trigger {
        const char* name;
        std::function<void(int)> fire;
    };
    const Trigger triggers[] = {
        {"opening",
         [&](int) {
             for (QMenu* menu : {static_cast<QMenu*>(f.menu()), static_cast<QMenu*>(main->appMenu())}) {
                 menu->popup(QPoint(10, 10));
                 menu->hide();
             }
         }},
        {"catalog",
         [&](int round) {
             if (round % 2 == 0)
                 f.runtime->projectService().upsertCatalogEntry({u"late"_s, f.home.path(), {}, std::nullopt});
             else
                 f.runtime->projectService().removeCatalogEntry(u"late"_s);
         }},
        {"schedule",
         [&](int round) {
             entry.isEnabled = round % 2 == 0;
             f.runtime->scheduleSupervisor().upsertSchedule(entry);
         }},
        {"account",
         [&](int round) {
             f.runtime->accountService().setActiveAccount(round % 2 == 0 ? std::optional(work.id)
                                                                         : std::nullopt);
         }},
    };
    for (int round = 0; round < 126; ++round)
        for (const Trigger& trigger : triggers) {
            SCOPED_TRACE(trigger.name);
            trigger.fire(round);
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    // Back where it started (the last round was odd): the same projects, the schedule on, no account.
    entry.isEnabled = true;
    f.runtime->scheduleSupervisor().upsertSchedule(entry);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(menusUnder(f.menu()), trayMenus);
    EXPECT_EQ(menusUnder(main->appMenu()), appMenus);
    EXPECT_EQ(menusAlive(), alive);
    EXPECT_EQ(objectsUnder(f.menu()), trayObjects);
    // Still the menu it was: both project families and the account list.
    ASSERT_NE(TrayFixture::find(f.menu(), {u"이슈 열기"_s, u"api"_s}), nullptr);
    EXPECT_EQ(TrayFixture::find(f.menu(), {u"이슈 열기"_s, u"late"_s}), nullptr);
    ASSERT_NE(TrayFixture::find(f.menu(), {u"AI 계정"_s, u"회사 계정"_s}), nullptr);
    EXPECT_TRUE(TrayFixture::find(f.menu(), {u"AI 계정"_s, u"기본 (~/.claude)"_s})->isChecked());
}

// A left click on the tray icon (the platform's "trigger") opens the tray's menu, filled afresh, and a second
// one closes it; the right click's menu is the platform's own showing of the same menu.
TEST(TrayMenu, ALeftClickOnTheTrayIconOpensItsMenu)
{
    const std::function<bool()> platform = DrovikScenes::trayAvailable();
    DrovikScenes::trayAvailable() = [] { return true; };
    const auto restore = qScopeGuard([&] { DrovikScenes::trayAvailable() = platform; });
    TrayFixture f({u"web"_s});
    QSystemTrayIcon* icon = f.scenes->trayIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_FALSE(f.menu()->isVisible());
    f.runtime->projectService().upsertCatalogEntry({u"late"_s, f.home.path(), {}, std::nullopt});

    emit icon->activated(QSystemTrayIcon::Trigger);

    ASSERT_TRUE(TestWait::until([&] { return f.menu()->isVisible(); }));
    EXPECT_EQ(TrayFixture::lines(f.menu()).value(0), u"Vorn 열기"_s);
    EXPECT_EQ(TrayFixture::lines(TrayFixture::find(f.menu(), {u"이슈 열기"_s})->menu()),
              (QStringList{u"web"_s, u"late"_s}));
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(TestWait::until([&] { return !f.menu()->isVisible(); }));
}

// Without a tray, closing the last window quits. When that would stop what runs without a window (active
// schedules, Slack and Telegram links), the user is told and chooses; otherwise, with another window still
// open, or with a tray, the window closes without a word.
TEST(TrayMenu, WithoutATrayClosingTheLastWindowSaysWhatAQuitWouldStop)
{
    struct Case {
        const char* name;
        bool tray;
        int schedules;
        bool messengers;
        bool otherWindowOpen;
        QStringList told; // empty: nothing is asked
    };
    const Case cases[] = {
        {"four schedules and both links",
         false,
         4,
         true,
         false,
         {u"활성 반복 작업 4개가 정해진 시각에 실행되지 않습니다."_s,
          u"Slack·Telegram 연결이 끊겨 원격 메시지를 받지 못합니다."_s}},
        {"schedules only",
         false,
         2,
         false,
         false,
         {u"활성 반복 작업 2개가 정해진 시각에 실행되지 않습니다."_s}},
        {"nothing runs without a window", false, 0, false, false, {}},
        {"another window is open", false, 4, false, true, {}},
        {"a tray keeps the application", true, 4, true, false, {}},
    };
    const std::function<bool()> platform = DrovikScenes::trayAvailable();
    const auto restore = qScopeGuard([&] { DrovikScenes::trayAvailable() = platform; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrovikScenes::trayAvailable() = [tray = c.tray] { return tray; };
        TrayFixture f({u"web"_s}, c.messengers);
        for (int i = 0; i < c.schedules; ++i) {
            f.runtime->scheduleSupervisor().upsertSchedule(
                dailySchedule({.name = u"정리 %1"_s.arg(i),
                               .alias = u"web"_s,
                               .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                               .createdAt = QDateTime::currentDateTimeUtc()}));
        }
        if (c.messengers) {
            ASSERT_TRUE(TestWait::until([&] {
                return f.runtime->messengerBridge().slackConnected() &&
                       f.runtime->messengerBridge().telegramConnected();
            }));
        }
        WindowRegistry& windows = f.scenes->windows();
        QPointer<QWidget> main = windows.openWindow(WindowId::main());
        ASSERT_NE(main, nullptr);
        if (c.otherWindowOpen) {
            ASSERT_NE(windows.openWindow(WindowId::schedules()), nullptr);
        }
        DialogAnswers dialogs;

        if (!c.told.isEmpty()) {
            dialogs.press(u"취소"_s);
            EXPECT_FALSE(main->close());
            ASSERT_TRUE(TestWait::until([&] {
                return dialogs.asked.size() == 1 && f.scenes->quit().stage() == QuitController::Stage::idle;
            }));
            const MessageQuestion& question = dialogs.asked.first().message;
            EXPECT_EQ(question.text, u"창을 닫으면 Vorn이 종료됩니다."_s);
            for (const QString& line : c.told)
                EXPECT_TRUE(question.informativeText.contains(u"• "_s + line))
                    << question.informativeText.toStdString();
            EXPECT_EQ(question.informativeText.count(u"• "_s), c.told.size());
            EXPECT_EQ(question.buttons.value(question.escapeButton).label, u"취소"_s);
            ASSERT_TRUE(main);
            EXPECT_TRUE(main->isVisible()) << "a cancelled close keeps the window";
            dialogs.press(u"종료"_s);
        }
        // A close that asks is the quit's: refused, then closed by the quit once it may.
        EXPECT_EQ(main->close(), c.told.isEmpty());
        ASSERT_TRUE(TestWait::until([&] { return !main || !main->isVisible(); }));
        EXPECT_EQ(dialogs.asked.size(), c.told.isEmpty() ? 0 : 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(main);
    }
}

// Where a menu can only stand over a window of ours (Wayland), the tray's host shows the menu on a right
// click; a left click brings the main window, closed to the tray before, instead of a menu placed anywhere.
TEST(TrayMenu, WhereMenusNeedAWindowALeftClickBringsTheMainWindow)
{
    const std::function<bool()> platform = DrovikScenes::trayAvailable();
    const std::function<bool()> placement = DrovikScenes::menusNeedAWindow();
    DrovikScenes::trayAvailable() = [] { return true; };
    DrovikScenes::menusNeedAWindow() = [] { return true; };
    const auto restore = qScopeGuard([&] {
        DrovikScenes::trayAvailable() = platform;
        DrovikScenes::menusNeedAWindow() = placement;
    });
    TrayFixture f({u"web"_s});
    QSystemTrayIcon* icon = f.scenes->trayIcon();
    ASSERT_NE(icon, nullptr);
    WindowRegistry& windows = f.scenes->windows();
    ASSERT_NE(windows.openWindow(WindowId::main()), nullptr);
    ASSERT_TRUE(windows.window(WindowId::main())->close());
    ASSERT_TRUE(TestWait::until([&] { return !windows.hasVisibleWindow(); }));

    emit icon->activated(QSystemTrayIcon::Trigger);

    ASSERT_TRUE(TestWait::until([&] {
        QWidget* main = windows.window(WindowId::main());
        return main && main->isVisible();
    }));
    TestWait::spin(50);
    EXPECT_FALSE(f.menu()->isVisible());
    EXPECT_EQ(icon->contextMenu(), f.menu()) << "the right click's menu is still the tray menu";
}
