// The built application under a desktop session manager of the test's own (XSMP over a local socket), on a
// desktop of the test's own, with a Telegram stand-in on 127.0.0.1: a save of the session ("Save Session",
// or a logout another program then cancels) keeps the typed edits and ends nothing; the session's end (the
// manager's Die) ends vorn without a question, and nothing typed is lost.

#include "OwnDesktop.h"
#include "SessionManagerStandIn.h"
#include "UsedApp.h"

#include <markdown/UnsavedEdits.h>

#include "support/FakeClaude.h"
#include "support/FakeTelegramServer.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A private message of the whitelisted user, dated a few seconds from now as a fresh message is.
QJsonArray telegramMessage(qint64 updateId, qint64 messageId, const QString& text)
{
    const QJsonObject message{{"message_id", messageId},
                              {"from", QJsonObject{{"id", 42}, {"is_bot", false}, {"first_name", "Mina"}}},
                              {"chat", QJsonObject{{"id", 42}, {"type", "private"}}},
                              {"date", QDateTime::currentSecsSinceEpoch() + 5},
                              {"text", text}};
    return QJsonArray{QJsonObject{{"update_id", updateId}, {"message", message}}};
}

// The line is in the file, or in a copy kept aside for it.
bool kept(const QString& path, const QString& line)
{
    if (TempHome::readFile(path).contains(line.toUtf8()))
        return true;
    const QList<UnsavedEdits::Copy> copies = UnsavedEdits::find(path, UnsavedEdits::folders());
    return std::any_of(copies.cbegin(), copies.cend(),
                       [&](const UnsavedEdits::Copy& copy) { return copy.text.contains(line); });
}

} // namespace

// A line typed into an issue just before each save, the file changed by another program meanwhile (so the
// save may not land): after "Save Session" and after a logout that is cancelled, every line is in the file
// or kept aside, and vorn runs on, its Telegram link answering. The logout that goes through ends vorn on
// the manager's Die, without a question, every line kept.
TEST(AppSessionManager, ASaveOfTheSessionKeepsTheEditsAndEndsNothingAndItsEndEndsVorn)
{
    TempHome home;
    FakeClaude fake(home);
    fake.setScript({u"wait \"type\":\"user\""_s, u"wait never"_s});
    FakeTelegramServer telegram;
    const QString alpha = home.path() + u"/projects/alpha"_s;
    const QString issues = alpha + u"/issues"_s;
    ASSERT_TRUE(QDir().mkpath(issues));
    const QString issue = home.writeFile(u"projects/alpha/issues/AL-001-first.md"_s,
                                         "# AL-001 · first\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n");
    home.writeFile(u".local/share/vorn/projects.json"_s,
                   QJsonDocument(QJsonArray{QJsonObject{
                                     {"alias", "alpha"}, {"path", alpha}, {"extraEnv", QJsonObject{}}}})
                       .toJson());
    home.writeFile(u".local/share/vorn/whitelist.json"_s,
                   R"({"allowedSlackUserIds":[],"allowedTelegramUserIds":["42"]})");
    home.writeFile(u".local/share/vorn/secrets.env"_s,
                   "VORN_TELEMETRY_NOTICE_SHOWN=1\nTELEGRAM_BOT_TOKEN=777:session-secret\n");
    const QString runtimeFolder = UsedApp::runtimeFolder(home);
    ASSERT_FALSE(runtimeFolder.isEmpty());

    SessionManagerStandIn manager;
    ASSERT_FALSE(manager.address().isEmpty()) << manager.problem().toStdString();
    OwnDesktop desktop(runtimeFolder, {u"org.a11y.Bus"_s});
    ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
    QProcessEnvironment env;
    env.insert(u"SESSION_MANAGER"_s, manager.address());
    env.insert(u"VORN_TELEGRAM_API_URL"_s, telegram.endpoint().toString());
    UsedApp app(desktop, home.path(), env);

    ASSERT_TRUE(TestWait::until([&] { return manager.clients() == 1; })) << "vorn did not join the session\n"
                                                                         << app.errors();
    ASSERT_TRUE(TestWait::until([&] { return telegram.waitingPolls() > 0; })) << app.errors();
    ASSERT_TRUE(app.press(u"push button"_s, u"alpha 이슈 열기"_s)) << app.errors();
    ASSERT_TRUE(app.press(u"push button"_s, u"폴더 지정…"_s));
    ASSERT_TRUE(app.shown(u"combo box"_s, issues)) << "the dialog opens in the issues folder";
    ASSERT_TRUE(desktop.type(issues));
    ASSERT_TRUE(desktop.key(u"Return"_s));
    ASSERT_TRUE(app.press(u"list item"_s, u"AL-001"_s, true));
    ASSERT_TRUE(app.press(u"push button"_s, u"편집 모드로 전환"_s));
    ASSERT_TRUE(app.press(u"text"_s, u"원문 편집"_s));

    int outside = 0;
    // A line typed and, at once, another program's change to the file: the save lands first, or it holds
    // over the change. The keys go through the X server and the session manager's word through its own
    // socket, which may overtake them on a busy machine: the save is asked once the editor holds the line.
    const auto typeAndChange = [&](const QString& line) {
        EXPECT_TRUE(desktop.key(u"ctrl+End"_s));
        EXPECT_TRUE(desktop.type(u"\n"_s + line));
        EXPECT_TRUE(TestWait::until([&] {
            const std::optional<AccessibleObject> editor = app.screen().find(u"text"_s, u"원문 편집"_s);
            return editor && app.screen().text(*editor).contains(line);
        })) << "the typed line did not reach the editor";
        QFile file(issue);
        EXPECT_TRUE(file.open(QIODevice::Append));
        file.write("outside change " + QByteArray::number(++outside) + "\n");
    };
    qint64 update = 0;
    const auto linkAnswers = [&] {
        const qsizetype before = telegram.calls(u"sendMessage"_s).size();
        if (!TestWait::until([&] { return telegram.waitingPolls() > 0; }))
            return false;
        ++update;
        telegram.answerPoll(telegramMessage(update, 100 + update, u"!start alpha"_s));
        return TestWait::until([&] { return telegram.calls(u"sendMessage"_s).size() > before; });
    };

    const struct {
        const char* name;
        QString line;
        bool shutdown;
    } saves[] = {
        {"Save Session", u"- typed before the checkpoint"_s, false},
        {"a logout another program cancels", u"- typed before the cancelled logout"_s, true},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        typeAndChange(save.line);
        manager.saveYourself(save.shutdown);
        ASSERT_TRUE(TestWait::until([&] { return manager.savesDone() == 1; })) << app.errors();
        EXPECT_EQ(manager.savesSucceeded(), 1);
        if (save.shutdown)
            manager.shutdownCancelled();
        else
            manager.saveComplete();
        EXPECT_TRUE(TestWait::until([&] { return kept(issue, save.line); }))
            << TempHome::readFile(issue).toStdString();
        EXPECT_TRUE(linkAnswers()) << "the Telegram link stopped\n" << app.errors();
        ASSERT_TRUE(app.runs()) << app.errors();
        EXPECT_EQ(manager.clients(), 1);
        if (const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR"); !folder.isEmpty()) {
            EXPECT_TRUE(desktop.screen().save(QDir(folder).filePath(
                save.shutdown ? u"session-logout-cancelled.png"_s : u"session-saved.png"_s)));
        }
    }

    const QString last = u"- typed before the logout"_s;
    typeAndChange(last);
    manager.saveYourself(true);
    ASSERT_TRUE(TestWait::until([&] { return manager.savesDone() == 1; })) << app.errors();
    manager.die();
    // Only a bound for a quit that never ends: nobody answers at a logout, so nothing may be asked.
    EXPECT_TRUE(app.ended(TestWait::childTimeoutMs)) << "vorn stays after the session's end\n"
                                                     << app.errors();
    for (const auto& save : saves)
        EXPECT_TRUE(kept(issue, save.line)) << save.name;
    EXPECT_TRUE(kept(issue, last)) << TempHome::readFile(issue).toStdString();
}
