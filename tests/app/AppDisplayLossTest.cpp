// The X server under a running vorn goes away (the session ends, the server dies): the built executable,
// started on an X server of the test's own with a Telegram stand-in on 127.0.0.1 and the scripted `claude`
// holding a remote turn, quits as a termination signal quits it once that server is killed.

#include <core/storage/AppPaths.h>
#include <runtime/MessengerBridge.h>

#include "OwnDesktop.h"

#include "support/FakeClaude.h"
#include "support/FakeTelegramServer.h"
#include "support/ProcessEnded.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QString writeState(const TempHome& home, const QString& name, const QByteArray& contents)
{
    return home.writeFile(u".local/share/vorn/"_s + name, contents);
}

struct Update {
    qint64 messageId;
    QString text;
    std::optional<qint64> replyTo;
};

// A private message of the whitelisted user, dated a few seconds from now as a fresh message is.
QJsonArray telegramUpdate(qint64 updateId, const Update& update)
{
    QJsonObject message{{"message_id", update.messageId},
                        {"from", QJsonObject{{"id", 42}, {"is_bot", false}, {"first_name", "Mina"}}},
                        {"chat", QJsonObject{{"id", 42}, {"type", "private"}}},
                        {"date", QDateTime::currentSecsSinceEpoch() + 5},
                        {"text", update.text}};
    if (update.replyTo)
        message.insert("reply_to_message", QJsonObject{{"message_id", *update.replyTo}});
    return QJsonArray{QJsonObject{{"update_id", updateId}, {"message", message}}};
}

} // namespace

// Whichever loop runs the application (Qt's own, which vorn chooses where it can, or glib's, kept where Qt's
// GTK theme may load), the sender of the running turn hears that the quit cut it, its agent is asked to end
// and is gone, the log says both, and vorn ends.
TEST(AppDisplayLoss, TheXServerGoingAwayDuringARemoteTurnQuitsAsATerminationSignalDoes)
{
    struct Case {
        const char* loop;
        bool glib;
    };
    const Case cases[] = {{"Qt's loop", false}, {"glib's loop", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        TempHome home;
        FakeClaude fake(home);
        fake.setScript({u"wait \"type\":\"user\""_s, u"wait never"_s});
        FakeTelegramServer telegram;
        const QString project = home.path() + u"/proj"_s;
        ASSERT_TRUE(QDir().mkpath(project));
        writeState(home, u"projects.json"_s,
                   QJsonDocument(QJsonArray{QJsonObject{
                                     {"alias", "proj"}, {"path", project}, {"extraEnv", QJsonObject{}}}})
                       .toJson());
        writeState(home, u"whitelist.json"_s,
                   R"({"allowedSlackUserIds":[],"allowedTelegramUserIds":["42"]})");
        writeState(home, u"secrets.env"_s, "TELEGRAM_BOT_TOKEN=777:display-loss-secret\n");

        OwnXServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        const QString runtimeFolder = home.path() + u"/run"_s;
        ASSERT_TRUE(QDir().mkpath(runtimeFolder));
        QFile::setPermissions(runtimeFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, x.display());
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.remove(u"QT_NO_GLIB"_s);
        // Set and empty: the user's own choice, which vorn leaves to Qt, and Qt takes glib's loop.
        if (c.glib)
            env.insert(u"QT_NO_GLIB"_s, QString());
        env.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder);
        env.insert(u"VORN_TELEGRAM_API_URL"_s, telegram.endpoint().toString());
        env.remove(u"VORN_SECRETS_FILE"_s);
        env.remove(u"VORN_STALL_MS"_s);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(home.path());
        app.start(QStringLiteral(VORN_APP_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(TestWait::childTimeoutMs));
        const auto endApp = qScopeGuard([&] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished();
            }
        });

        // Connected: the bot answered for its token and the first poll waits.
        ASSERT_TRUE(TestWait::until([&] { return telegram.waitingPolls() > 0; }))
            << app.readAllStandardError().toStdString();
        const auto sends = [&] {
            QStringList texts;
            for (const FakeTelegramServer::Call& call : telegram.calls(u"sendMessage"_s))
                texts.append(call.form.value(u"text"_s));
            return texts;
        };
        telegram.answerPoll(telegramUpdate(1, {5, u"!start proj"_s, std::nullopt}));
        ASSERT_TRUE(TestWait::until([&] { return sends().size() == 1; }));
        telegram.answerPoll(telegramUpdate(2, {6, u"테스트 전부 돌려줘"_s, 5}));
        // The turn runs: the session's stand-in has read the prompt and holds the turn open. Other runs of
        // the CLI (its version) come and go beside it.
        int turn = 0;
        const auto prompted = [&] {
            for (int run = 1; run <= fake.runCount(); ++run) {
                const QList<QJsonObject> records = fake.stdinRecords(run);
                if (std::any_of(records.cbegin(), records.cend(),
                                [](const QJsonObject& record) { return record.value("type") == u"user"_s; }))
                    turn = run;
            }
            return turn > 0;
        };
        ASSERT_TRUE(TestWait::until(prompted));
        const qint64 agent = fake.pid(turn);
        ASSERT_GT(agent, 0);

        x.kill();

        // Only a bound for a quit that never ends: the quit tells the sender and gives its agent a grace, and
        // a busy runner took the sanitizer build past half a minute.
        ASSERT_TRUE(
            TestWait::until([&] { return app.state() == QProcess::NotRunning; }, TestWait::childTimeoutMs))
            << "vorn stays without its display";
        const QString audit = QString::fromUtf8(TempHome::readFile(home.dataHome() + u"/vorn/audit.log"_s));
        EXPECT_EQ(sends().mid(1), QStringList{MessengerBridge::quitCutTurnText()})
            << app.readAllStandardError().toStdString();
        const QList<FakeTelegramServer::Call> posted = telegram.calls(u"sendMessage"_s);
        EXPECT_EQ(posted.last().form.value(u"reply_to_message_id"_s), u"5"_s);
        EXPECT_TRUE(audit.contains(u"\tinfo\tremote turn cut by quit: proj in "_s)) << audit.toStdString();
        EXPECT_TRUE(audit.contains(u"\tinfo\tterminated 1 child agent process(es) at shutdown\n"_s))
            << audit.toStdString();
        EXPECT_TRUE(TestProcess::ended(agent));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    }
}
