// A change whose write fails once the controller has stopped, as the quit stops it before it drains the
// writes still on their way: on a read-only state folder (a real read-only mount where the test may mount,
// the fault shim's stand-in otherwise). Nobody is there to answer a box then: the failure is audited and
// said on standard error, and nothing the stop ended is started again.

#include "FaultRuntime.h"
#include "ReadOnlyFolder.h"

#include <messenger/policy/PolicyEngine.h>
#include <messenger/policy/Whitelist.h>
#include <runtime/MessengerBridge.h>
#include <runtime/ProjectService.h>
#include <runtime/schedules/ScheduleSupervisor.h>

#include <support/FakeTelegramServer.h>
#include <support/Schedules.h>
#include <support/SlackStandIn.h>
#include <support/StandardError.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kReadOnlyDisk = u"읽기 전용 디스크라 쓸 수 없습니다"_s;

} // namespace

// A schedule, a project's colour and the whitelist, each changed just before the stop, their writes failing
// after it: no alert is asked for; one audit line and one line on standard error say what was not saved, in
// which file, and why.
TEST(WritesAfterTheStop, AChangeThatFailsAfterTheStopIsAuditedAndOpensNothing)
{
    const struct {
        const char* name;
        std::function<void(Runtime&)> change;
        QString audit;
        QString file;
    } cases[] = {
        {"a schedule",
         [](Runtime& runtime) {
             runtime.scheduleSupervisor().upsertSchedule(dailySchedule(
                 {.name = u"저녁 정리"_s, .alias = u"web"_s, .prompt = u"어제 바뀐 것을 정리해 줘"_s}));
         },
         u"schedule: '저녁 정리' 저장 실패 — "_s, u"schedules.json"_s},
        {"a project's colour",
         [](Runtime& runtime) { runtime.projectService().setProjectColor(u"web"_s, u"#FF0000"_s); },
         u"setProjectColor failed: "_s, u"projects.json"_s},
        {"the whitelist",
         [](Runtime& runtime) {
             Whitelist allowed = Whitelist::empty();
             allowed.allowedSlackUserIds = {u"U1"_s};
             runtime.messengerBridge().setWhitelist(allowed);
         },
         u"whitelist save failed: "_s, u"whitelist.json"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        FaultRuntime f(home.path());
        ASSERT_TRUE(f.writeCatalog({{u"web"_s, home.path() + u"/web"_s, {}, std::nullopt}}));
        Runtime& runtime = f.make();
        ReadOnlyFolder state(f.appSupport);
        state.protect();
        StandardError standardError;

        c.change(runtime);
        // As the quit does, before the loop tells anything of the write.
        runtime.stop();
        ASSERT_TRUE(TestWait::stateWritten());
        const QStringList said = standardError.lines().filter(u"vorn: "_s);
        standardError.restore();

        EXPECT_TRUE(f.alerts.isEmpty()) << f.alerts.join(u"\n---\n"_s).toStdString();
        const QStringList errors = f.auditLines().filter(u"systemError\t"_s);
        ASSERT_EQ(errors.size(), 1) << f.auditLines().join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith(u"systemError\tSYS ERR "_s + c.audit)) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(kReadOnlyDisk)) << errors[0].toStdString();
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said[0].contains(c.file)) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(u"이유: "_s)) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(kReadOnlyDisk)) << said[0].toStdString();
    }
}

// Slack or Telegram switched off, or its token cleared, just before the stop, on a state folder that cannot
// take the change: the write fails after the stop, and the settings read as before, but the link the stop
// ended stays ended: the stand-in on 127.0.0.1 is asked for no new connection.
TEST(WritesAfterTheStop, AFailedSecretsWriteAfterTheStopStartsNoLinkAgain)
{
    const struct {
        const char* name;
        bool slack;
        std::function<bool(MessengerBridge&)> change;
    } cases[] = {
        {"Slack switched off", true, [](MessengerBridge& bridge) { return bridge.setSlackDisabled(true); }},
        {"Slack's tokens cleared", true, [](MessengerBridge& bridge) { return bridge.clearSlackTokens(); }},
        {"Telegram switched off", false,
         [](MessengerBridge& bridge) { return bridge.setTelegramDisabled(true); }},
        {"Telegram's token cleared", false,
         [](MessengerBridge& bridge) { return bridge.clearTelegramToken(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        SlackStandIn slack;
        slack.greetConnections(true);
        FakeTelegramServer telegram;
        home.setEnv("VORN_SLACK_API_URL", slack.apiUrl().toString().toUtf8());
        home.setEnv("VORN_TELEGRAM_API_URL", telegram.endpoint().toString().toUtf8());
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        FaultRuntime f(home.path());
        home.writeFile(u".local/share/vorn/secrets.env"_s,
                       c.slack ? "SLACK_BOT_TOKEN=xoxb-stop-bot\nSLACK_APP_TOKEN=xapp-stop-app\n"
                               : "TELEGRAM_BOT_TOKEN=777:stop-telegram\n");
        Runtime& runtime = f.make();
        MessengerBridge& bridge = runtime.messengerBridge();
        // Only the links: the rest of the start (the usage records) has nothing to do with them.
        bridge.start();
        const auto link = [&] { return c.slack ? bridge.slackLink() : bridge.telegramLink(); };
        const auto asked = [&] {
            return c.slack ? slack.requests(u"apps.connections.open"_s).size()
                           : telegram.calls(u"getMe"_s).size();
        };
        ASSERT_TRUE(TestWait::until([&] {
            return c.slack ? bridge.slackConnected() && slack.lastSocket() &&
                                 slack.lastSocket()->state() == QAbstractSocket::ConnectedState
                           : bridge.telegramConnected() && telegram.waitingPolls() > 0;
        }));
        const qsizetype askedBefore = asked();
        ReadOnlyFolder state(f.appSupport);
        state.protect();

        ASSERT_TRUE(c.change(bridge));
        runtime.stop();
        ASSERT_TRUE(TestWait::stateWritten());
        // The failure has been told: what it took back is in force again, but no link is being made.
        EXPECT_EQ(c.slack ? bridge.slackBotTokenSet() : bridge.telegramBotTokenSet(), true);
        EXPECT_EQ(link(), MessengerBridge::MessengerLink::off);
        EXPECT_EQ(bridge.slackAdapter(), nullptr);
        EXPECT_EQ(bridge.telegramAdapter(), nullptr);
        ASSERT_TRUE(TestWait::until([&] { return runtime.stopSettled(); }));
        EXPECT_EQ(asked(), askedBefore);
        if (c.slack) {
            EXPECT_EQ(slack.connectionCount(), 1);
        }
        EXPECT_EQ(link(), MessengerBridge::MessengerLink::off);
        EXPECT_TRUE(f.alerts.isEmpty()) << f.alerts.join(u"\n---\n"_s).toStdString();
        const QStringList errors = f.auditLines().filter(u"systemError\t"_s);
        ASSERT_EQ(errors.size(), 1) << f.auditLines().join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith(u"systemError\tSYS ERR secrets save failed ("_s))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(kReadOnlyDisk)) << errors[0].toStdString();
    }
}
