// The Telegram connect wizard's model against the Telegram stand-in: the getMe check, the capture of the
// user's own id from the bot's pending messages, the steps and the save.

#include "MessengerRoadFixture.h"

#include <core/secrets/EnvFileSecretStore.h>
#include <runtime/MessengerBridge.h>
#include <runtime/TelegramConnectWizardModel.h>

#include "support/Wait.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using BotStep = TelegramConnectWizardModel::Step;

// Starts with 42 already allowed, so the save tests can show that the existing entry survives. The
// model is destroyed before the base fixture, and with it before whatever the base owns.
struct BotWizardFixture : MessengerRoadFixture {
    BotWizardFixture()
        : MessengerRoadFixture(Options{.slack = false, .whitelist = R"({"allowedTelegramUserIds":["42"]})"})
    {
        runtime = &make();
        model = std::make_unique<TelegramConnectWizardModel>(&runtime->messengerBridge());
    }
    // Returns once the check has ended in success or failure; the token and any special getMe
    // answer must be set beforehand.
    void check()
    {
        model->validateBot();
        ASSERT_TRUE(
            TestWait::until([&] { return model->botValidation().kind != WizardValidation::checking; }));
    }
    void capture()
    {
        model->captureSelfId();
        // Capturing has to be reported as soon as the call returns. Without that, the wait below
        // could pass before the capture had begun and the test would read the old result.
        ASSERT_TRUE(model->capturing());
        ASSERT_TRUE(TestWait::until([&] { return !model->capturing(); }));
    }
    Runtime* runtime = nullptr;
    std::unique_ptr<TelegramConnectWizardModel> model;
};

// Builds one update as getUpdates returns it. The chat takes the sender's id, as in a private
// chat, and the update id serves as the message id too, so one number identifies a message
// throughout a test.
QJsonObject message(qint64 updateId, const QString& chatType, const QJsonObject& from)
{
    return {{"update_id", updateId},
            {"message", QJsonObject{{"message_id", updateId},
                                    {"date", 1700000000},
                                    {"text", u"hi"_s},
                                    {"chat", QJsonObject{{"id", from.value("id")}, {"type", chatType}}},
                                    {"from", from}}}};
}

} // namespace

TEST(TelegramConnectWizardModel, StepsFollowTheCheckAndTheCapture)
{
    BotWizardFixture f;
    TelegramConnectWizardModel& m = *f.model;
    // Raw values 4 and -1 lie just outside the four steps, numbered from 0, and give no step
    // instead of a wrong one.
    EXPECT_EQ(TelegramConnectWizardModel::stepFromRaw(4), std::nullopt);
    EXPECT_EQ(TelegramConnectWizardModel::stepFromRaw(-1), std::nullopt);
    EXPECT_EQ(m.step(), BotStep::createBot);
    EXPECT_TRUE(m.canAdvance());
    m.goBack();
    EXPECT_EQ(m.step(), BotStep::createBot);
    m.goNext();
    // The token step stays closed until a check has succeeded; typing a token is not enough.
    EXPECT_FALSE(m.canAdvance());
    m.setBotToken(u" \n\t"_s);
    EXPECT_FALSE(m.canValidateBot());
    m.setBotToken(u"777:abc\n"_s);
    f.check();
    EXPECT_TRUE(m.canAdvance());
    m.setBotToken(u"777:abd"_s);
    EXPECT_EQ(m.botValidation(), WizardValidation{});
    // One changed character is enough to withdraw the earlier success, so the check is run again
    // before moving on.
    EXPECT_FALSE(m.canAdvance());
    f.check();
    m.goNext();
    EXPECT_EQ(m.step(), BotStep::identify);
    EXPECT_FALSE(m.canAdvance());
    f.telegram.answerPoll(QJsonArray{message(1, u"private"_s, {{"id", 501}, {"first_name", u"Min"_s}})});
    f.capture();
    EXPECT_TRUE(m.canAdvance());
    m.goNext();
    // The first call reaches the last step and the second has no further effect.
    m.goNext();
    EXPECT_EQ(m.step(), BotStep::done);
    EXPECT_FALSE(m.canAdvance());
    m.goBack();
    EXPECT_EQ(m.step(), BotStep::identify);
    EXPECT_EQ(m.capturedUserId(), u"501"_s); // going back keeps the capture
}

TEST(TelegramConnectWizardModel, GetMeSuccessNamesTheBotAndFailuresAreDescribed)
{
    struct Case {
        int status;
        QByteArray body;
        QString shown;
        bool ok;
    };
    // Covers a bot with a user name, one without, a refused token and a gateway page that is not
    // JSON. The second bot falls back to its id, 123456789012, which does not fit in 32 bits and
    // must be shown without loss.
    const QList<Case> cases{
        {200, R"({"ok":true,"result":{"id":9,"is_bot":true,"first_name":"B","username":"my_bot"}})",
         u"봇 ‘@my_bot’ 확인됨"_s, true},
        {200, R"({"ok":true,"result":{"id":123456789012,"is_bot":true,"first_name":"B"}})",
         u"봇 ‘id 123456789012’ 확인됨"_s, true},
        {401, R"({"ok":false,"error_code":401,"description":"Unauthorized"})",
         u"Telegram이 봇 토큰을 받아들이지 않았어요. @BotFather에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(Telegram API error: Unauthorized)"_s,
         false},
        {502, "<html>bad gateway</html>",
         u"Telegram 서버가 지금 응답하지 못해요. 잠시 뒤 다시 시도하세요. (Telegram API error: HTTP 502 "
         u"(unparseable): <html>bad gateway</html>)"_s,
         false},
    };
    for (const Case& c : cases) {
        BotWizardFixture f;
        TelegramConnectWizardModel& m = *f.model;
        f.telegram.answerNext(u"getMe"_s, c.status, c.body);
        m.setBotToken(u"  777:secret "_s);
        f.check();
        EXPECT_EQ(m.botValidation(),
                  c.ok ? WizardValidation::makeOk(c.shown) : WizardValidation::makeFailed(c.shown))
            << c.body.constData();
        EXPECT_EQ(m.botInfo().has_value(), c.ok);
        ASSERT_EQ(f.telegram.calls(u"getMe"_s).size(), 1);
        // The token is typed with spaces around it; the call must use it trimmed.
        EXPECT_EQ(f.telegram.calls(u"getMe"_s)[0].token, u"777:secret"_s);
        // In Telegram's API the token is part of the request address, so an error text that quoted
        // the address would put it on screen.
        EXPECT_FALSE(m.botValidation().message.contains(u"secret"_s));
    }
}

// Runs several captures on one model, so each step also shows what remains of the previous one: a
// success replaces the id and clears the error, while a failure leaves the id alone.
TEST(TelegramConnectWizardModel, CaptureTakesTheNewestPrivateSenderOnce)
{
    BotWizardFixture f;
    TelegramConnectWizardModel& m = *f.model;
    m.setBotToken(u"777:tok \n"_s);
    // No pending message is not a failure of the call, but there is no id to take; the user is
    // told what to do instead.
    f.telegram.answerPoll(QJsonArray{});
    f.capture();
    EXPECT_EQ(m.captureError(), TelegramConnectWizardModel::guidanceText());
    EXPECT_FALSE(m.capturedUserId());
    const auto call = f.telegram.calls(u"getUpdates"_s).last();
    EXPECT_EQ(call.token, u"777:tok"_s);
    // The whole form is compared. A timeout of 0 makes Telegram answer at once instead of holding
    // the request, and there is no offset, so the capture does not confirm the messages it reads
    // and they stay pending for the later connection.
    EXPECT_EQ(call.form,
              (QMap<QString, QString>{{u"timeout"_s, u"0"_s},
                                      {u"limit"_s, u"100"_s},
                                      {u"allowed_updates"_s, uR"(["message","callback_query"])"_s}}));

    // The group message is the newer one, with update 2 against 1, but it is passed over because
    // its chat is not private. The result is therefore 501 and not 777.
    f.telegram.answerPoll(
        QJsonArray{message(1, u"private"_s, {{"id", 501}, {"first_name", u"Min"_s}, {"username", u"min"_s}}),
                   message(2, u"group"_s, {{"id", 777}, {"first_name", u"G"_s}})});
    f.capture();
    EXPECT_FALSE(m.captureError());
    EXPECT_EQ(m.capturedUserId(), u"501"_s);
    EXPECT_EQ(m.capturedLabel(), u"Min · @min"_s);

    f.telegram.answerPoll(QJsonArray{message(3, u"private"_s, {{"id", 502}})});
    f.capture();
    EXPECT_EQ(m.capturedUserId(), u"502"_s);
    // With neither a first name nor a user name, the label falls back to the id.
    EXPECT_EQ(m.capturedLabel(), u"502"_s);

    // Another poller holds the bot: the error, a blank line and the guidance; the earlier capture stays.
    f.telegram.answerPoll(
        409,
        R"({"ok":false,"error_code":409,"description":"Conflict: terminated by other getUpdates request"})");
    f.capture();
    EXPECT_EQ(
        m.captureError(),
        u"같은 봇을 다른 곳에서 쓰고 있어요. 이 토큰을 쓰는 다른 프로그램을 끄거나 봇의 웹훅을 지운 뒤 다시 "
        u"시도하세요. (Telegram API error: Conflict: terminated by other getUpdates request)\n\n"_s +
            TelegramConnectWizardModel::guidanceText());
    // Still 502 from the capture before: the conflict does not undo what was already found.
    EXPECT_EQ(m.capturedUserId(), u"502"_s);
}

// The order matters: storing the token starts the connection, and a message arriving before the id
// is allowed would find its sender still unknown to the bridge.
TEST(TelegramConnectWizardModel, FinishWhitelistsTheIdThenStoresTheTrimmedTokenAndConnects)
{
    BotWizardFixture f;
    TelegramConnectWizardModel& m = *f.model;
    m.setBotToken(u" 777:final\n"_s);
    f.telegram.answerPoll(QJsonArray{message(1, u"private"_s, {{"id", 501}, {"first_name", u"Min"_s}})});
    f.capture();
    bool whitelistFirst = false;
    // The signal fires when the token becomes set. Looking at the whitelist inside the handler
    // captures the order of the two saves, which could not be told apart once both are done.
    QObject::connect(&f.runtime->messengerBridge(), &MessengerBridge::telegramBotTokenSetChanged, [&] {
        whitelistFirst = f.runtime->messengerBridge().whitelist().allowedTelegramUserIds.contains(u"501"_s);
    });
    m.finish();
    ASSERT_TRUE(TestWait::until([&] { return !m.finishing(); }));
    EXPECT_TRUE(whitelistFirst);
    EXPECT_EQ(f.runtime->messengerBridge().whitelist().allowedTelegramUserIds,
              (QSet<QString>{u"42"_s, u"501"_s}));
    EXPECT_EQ(EnvFileSecretStore(f.statePath(u"secrets.env"_s)).read(u"TELEGRAM_BOT_TOKEN"_s),
              u"777:final"_s);
    // A waiting poll shows that the connection really started from the save; its token is then
    // checked to be the trimmed one.
    EXPECT_TRUE(TestWait::until([&] { return f.telegram.waitingPolls() > 0; }));
    EXPECT_EQ(f.telegram.calls(u"getUpdates"_s).last().token, u"777:final"_s);
}

// A blank field means that the stored token is kept, not that it is erased. Finishing the wizard
// still counts as a wish to connect, so the off switch is lifted.
TEST(TelegramConnectWizardModel, FinishWithABlankTokenKeepsTheStoredOneAndClearsTheOffSwitch)
{
    BotWizardFixture f;
    // Sets up a bot that was connected earlier and then switched off.
    f.runtime->messengerBridge().saveTelegramToken(u"777:stored"_s);
    f.runtime->messengerBridge().setTelegramDisabled(true);
    TelegramConnectWizardModel& m = *f.model;
    m.setBotToken(u"  "_s);
    m.finish();
    ASSERT_TRUE(TestWait::until([&] { return !m.finishing(); }));
    const EnvFileSecretStore secrets(f.statePath(u"secrets.env"_s));
    EXPECT_EQ(secrets.read(u"TELEGRAM_BOT_TOKEN"_s), u"777:stored"_s);
    // The entry is gone from the file rather than set to some other value.
    EXPECT_EQ(secrets.read(u"VORN_TELEGRAM_DISABLED"_s), std::nullopt);
    EXPECT_FALSE(f.runtime->messengerBridge().telegramDisabled());
}

// The wizard asks the user to send the bot any message ("hi") and reads their id from it. Telegram still
// holds that message, and any the user sent before it, when the new connection first polls: they were
// written before it, and the test message is answered as the wizard's last step says (how to start a
// session), once, never as a message that was not run. One sent after the capture still is.
TEST(TelegramConnectWizardModel, TheTestMessageIsAnsweredWithHowToStartASession)
{
    BotWizardFixture f;
    TelegramConnectWizardModel& m = *f.model;
    m.setBotToken(u"777:final"_s);
    // A minute in the past, so that every message is dated before the connection that later
    // receives it.
    const qint64 before = Clock::now().toSecsSinceEpoch() - 60;
    // Unlike the helper above, this takes the text and dates the message relative to the present,
    // because the answer depends on when it was written.
    auto sent = [&](qint64 id, const QString& text) {
        return QJsonObject{
            {"update_id", id},
            {"message", QJsonObject{{"message_id", id},
                                    {"date", before},
                                    {"text", text},
                                    {"chat", QJsonObject{{"id", 501}, {"type", u"private"_s}}},
                                    {"from", QJsonObject{{"id", 501}, {"first_name", u"Min"_s}}}}}};
    };
    // Two messages are pending when the capture looks, both from the same private sender, so both
    // give the id 501.
    f.telegram.answerPoll(QJsonArray{sent(1, u"hello?"_s), sent(2, u"hi"_s)});
    f.capture();
    ASSERT_EQ(m.capturedUserId(), u"501"_s);
    m.finish();
    ASSERT_TRUE(TestWait::until([&] { return !m.finishing(); }));
    ASSERT_TRUE(f.runtime->messengerBridge().telegramAdapter());

    // The same two updates come again, now to the live connection, as Telegram does with updates
    // that were not confirmed.
    f.telegram.answerPoll(QJsonArray{sent(1, u"hello?"_s), sent(2, u"hi"_s)});
    ASSERT_TRUE(f.waitTelegramSends(1));
    // Waits for the number of sends to come to rest: two messages must give a single answer, and a
    // second could still follow the first.
    EXPECT_EQ(TestWait::settled([&] { return f.telegramSends().size(); }), 1);
    const auto answer = f.telegramSends().first().form;
    EXPECT_EQ(answer.value(u"chat_id"_s), u"501"_s);
    // The answer is attached to message 2, the newer of the two.
    EXPECT_EQ(answer.value(u"reply_to_message_id"_s), u"2"_s);
    EXPECT_NE(answer.value(u"text"_s), MessengerBridge::staleMessageText());
    EXPECT_TRUE(answer.value(u"text"_s).startsWith(u"👋 아직 이 대화에 활성 세션이 없어요."_s))
        << answer.value(u"text"_s).toStdString();

    // Written after the capture, before the connection: not run, and its sender is told so.
    f.telegram.answerPoll(QJsonArray{sent(3, u"!start proj"_s)});
    ASSERT_TRUE(f.waitTelegramSends(2));
    EXPECT_EQ(f.telegramSends().at(1).form.value(u"text"_s), MessengerBridge::staleMessageText());
}
