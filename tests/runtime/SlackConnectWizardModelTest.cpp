// The Slack connect wizard's model against the Slack stand-in: token checks, the people list, the steps
// and the save that whitelists the chosen people before storing the tokens.

#include "MessengerRoadFixture.h"

#include <core/secrets/EnvFileSecretStore.h>
#include <runtime/SlackConnectWizardModel.h>

#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Step = SlackConnectWizardModel::Step;

// The answers to auth.test and users.list that several tests script. The people are listed with Bo
// before Al, so a sorted result differs from the order received.
const QByteArray authOk =
    R"({"ok":true,"team":"Acme","team_id":"T1","url":"https://acme.slack.com/","user_id":"UB"})";
const QByteArray usersOk =
    R"({"ok":true,"members":[{"id":"U2","name":"bo","real_name":"Bo"},{"id":"U3","name":"al","real_name":"Al"}]})";

// Starts without a Slack connection and with U1 already allowed, so a test can tell what the
// wizard adds from what was there. As members of the derived class, the model and the pointer go
// before the base fixture does.
struct WizardFixture : MessengerRoadFixture {
    WizardFixture()
        : MessengerRoadFixture(Options{.slack = false, .whitelist = R"({"allowedSlackUserIds":["U1"]})"})
    {
        runtime = &make();
        model = std::make_unique<SlackConnectWizardModel>(&runtime->messengerBridge());
    }
    // A check is over as soon as it is no longer "checking", whether it succeeded or failed, so
    // the caller still has to look at the result.
    bool idleOf(const WizardValidation& v) const { return v.kind != WizardValidation::checking; }
    void checkBot()
    {
        // Uses the token and the scripted answer as they are now; both have to be set before the
        // call.
        model->validateBot();
        ASSERT_TRUE(TestWait::until([&] { return idleOf(model->botValidation()); }));
    }
    // Borrowed from make(); the wizard fixture does not delete it.
    Runtime* runtime = nullptr;
    std::unique_ptr<SlackConnectWizardModel> model;
};

} // namespace

// The first step is held back by the missing mode alone, and going back from it stays where it is.
TEST(SlackConnectWizardModel, NewModelWaitsForAModeOnTheFirstStep)
{
    WizardFixture f;
    SlackConnectWizardModel& m = *f.model;
    EXPECT_EQ(m.step(), Step::createApp);
    EXPECT_FALSE(m.mode());
    EXPECT_EQ(m.botValidation(), WizardValidation{});
    EXPECT_FALSE(m.canAdvance());
    m.goBack();
    EXPECT_EQ(m.step(), Step::createApp);
    m.setMode(SlackConnectWizardModel::Mode::adminProvided);
    EXPECT_TRUE(m.canAdvance());
    // No token has been entered, yet the wizard reaches the end: goNext itself does not ask
    // canAdvance, which is left to the caller to honour. Surplus calls stay on the last step.
    for (int i = 0; i < 6; ++i)
        m.goNext();
    EXPECT_EQ(m.step(), Step::done);
    // Moving between steps must not contact Slack; only the checks, the list and the save do.
    EXPECT_TRUE(f.slack.allRequests().isEmpty());
}

TEST(SlackConnectWizardModel, BotTokenIsCheckedTrimmedAndAnEditDropsTheResult)
{
    WizardFixture f;
    SlackConnectWizardModel& m = *f.model;
    // Whitespace counts as no token, so there is nothing to check.
    m.setBotToken(u"   \t"_s);
    EXPECT_FALSE(m.canValidateBot());
    f.slack.script(u"auth.test"_s, authOk);
    m.setBotToken(u" xoxb-typed\n"_s);
    f.checkBot();
    ASSERT_EQ(f.slack.requests(u"auth.test"_s).size(), 1);
    // The typed token has a leading space and a trailing newline, as pasted text often does; the
    // header must carry neither.
    EXPECT_EQ(f.slack.requests(u"auth.test"_s)[0].header("authorization"), "Bearer xoxb-typed");
    EXPECT_EQ(m.botValidation(), WizardValidation::makeOk(u"‘Acme’ 워크스페이스에 연결됨"_s));
    ASSERT_TRUE(m.authInfo());
    EXPECT_EQ(m.authInfo()->team, u"Acme"_s);

    m.goNext(); // on the bot-token step
    ASSERT_EQ(m.step(), Step::botToken);
    EXPECT_TRUE(m.canAdvance());
    m.setBotToken(u"xoxb-typed2"_s);
    // The result belonged to the previous token. Dropping it closes the step again until the new
    // token has been checked.
    EXPECT_EQ(m.botValidation(), WizardValidation{});
    EXPECT_FALSE(m.canAdvance());
    EXPECT_TRUE(m.authInfo()); // an edit keeps the identity

    f.slack.script(u"auth.test"_s, R"({"ok":false,"error":"invalid_auth"})");
    f.checkBot();
    EXPECT_EQ(m.botValidation(),
              WizardValidation::makeFailed(
                  u"Slack이 토큰을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 "
                  u"새로 발급하세요. (Slack API error: invalid_auth)"_s));
    // Unlike an edit, a failed check clears the identity, since it may no longer belong to the
    // token in the field.
    EXPECT_FALSE(m.authInfo());
}

// The app token is checked by asking for a socket address. The check ends there: actually
// connecting would start a live session from an unfinished wizard.
TEST(SlackConnectWizardModel, AppTokenIsCheckedWithConnectionsOpenAndNoSocketIsOpened)
{
    WizardFixture f;
    SlackConnectWizardModel& m = *f.model;
    m.setAppToken(u"xapp-1 "_s);
    m.validateApp();
    ASSERT_TRUE(TestWait::until([&] { return m.appValidation().kind != WizardValidation::checking; }));
    EXPECT_EQ(m.appValidation(), WizardValidation::makeOk(u"App-Level Token 유효"_s));
    EXPECT_EQ(f.slack.requests(u"apps.connections.open"_s)[0].header("authorization"), "Bearer xapp-1");
    // Leaves time for a stray connection to arrive before the count is taken.
    TestWait::spin(100);
    EXPECT_EQ(f.slack.connectionCount(), 0);

    // The body is not JSON, so the message can rest only on the HTTP status.
    f.slack.script(u"apps.connections.open"_s, {{500, "oops"}});
    m.validateApp();
    ASSERT_TRUE(TestWait::until([&] { return m.appValidation().kind != WizardValidation::checking; }));
    EXPECT_EQ(
        m.appValidation(),
        WizardValidation::makeFailed(
            u"Slack 서버가 지금 응답하지 못해요. 잠시 뒤 다시 시도하세요. (Slack API error: HTTP 500)"_s));
}

TEST(SlackConnectWizardModel, PeopleLoadOnlyAfterABotCheckAndAFailedReloadKeepsThem)
{
    WizardFixture f;
    SlackConnectWizardModel& m = *f.model;
    m.setBotToken(u"xoxb-1"_s);
    // A token has been typed but not checked, so the load ends at once without a request.
    m.loadLists();
    EXPECT_FALSE(m.loadingLists());
    EXPECT_TRUE(f.slack.requests(u"users.list"_s).isEmpty());

    f.slack.script(u"auth.test"_s, authOk);
    f.checkBot();
    // Two answers, used in order: the first load succeeds and the second is turned down, although
    // its HTTP status is 200 as well. The error sits in the body.
    f.slack.script(u"users.list"_s, {{200, usersOk}, {200, R"({"ok":false,"error":"ratelimited"})"}});
    m.loadLists();
    EXPECT_TRUE(m.loadingLists());
    ASSERT_TRUE(TestWait::until([&] { return !m.loadingLists(); }));
    ASSERT_EQ(m.users().size(), 2);
    EXPECT_EQ(m.users()[0].id, u"U3"_s); // sorted by display name
    // Chosen before the reload fails, to show that neither the list nor the selection is lost with
    // it.
    m.setUserSelected(u"U2"_s, true);

    m.loadLists();
    ASSERT_TRUE(TestWait::until([&] { return !m.loadingLists(); }));
    EXPECT_EQ(m.listError(),
              u"Slack이 요청이 너무 많다고 해요. 잠시 뒤 다시 시도하세요. (Slack API error: ratelimited)"_s);
    EXPECT_EQ(m.users().size(), 2);
    EXPECT_EQ(m.selectedUserIds(), QSet<QString>{u"U2"_s});
}

TEST(SlackConnectWizardModel, LeavingTheStepEndsTheLoadAsCancelled)
{
    WizardFixture f;
    SlackConnectWizardModel& m = *f.model;
    f.slack.script(u"auth.test"_s, authOk);
    m.setBotToken(u"xoxb-1"_s);
    f.checkBot();
    // Holding the answer keeps the load open, so the cancel is certain to meet a running request.
    f.slack.hold(u"users.list"_s);
    m.loadLists();
    ASSERT_TRUE(TestWait::until([&] { return f.slack.requests(u"users.list"_s).size() == 1; }));
    m.cancelLoad();
    EXPECT_FALSE(m.loadingLists());
    EXPECT_EQ(m.listError(), u"Operation canceled"_s);
}

TEST(SlackConnectWizardModel, FinishWhitelistsEachChosenIdThenStoresTheTrimmedTokens)
{
    WizardFixture f;
    SlackConnectWizardModel& m = *f.model;
    int saves = 0;
    // Counts whitelist changes, to show that several chosen people are saved in one step rather
    // than one by one.
    QObject::connect(&f.runtime->messengerBridge(), &MessengerBridge::whitelistChanged, [&] { ++saves; });
    m.setBotToken(u"  xoxb-final\n"_s);
    m.setAppToken(u"\txapp-final "_s);
    m.setUserSelected(u" U2\t"_s, true);
    m.setUserSelected(u"U3"_s, true);
    m.setUserSelected(u"U1"_s, true); // already allowed
    // A blank id is accepted as a selection but must not reach the whitelist; the comparison below
    // has no empty entry.
    m.setUserSelected(u"  "_s, true);
    m.finish();
    ASSERT_TRUE(TestWait::until([&] { return !m.finishing(); }));
    EXPECT_EQ(saves, 1); // the chosen ids in one change, U1 among them already allowed
    EXPECT_EQ(f.runtime->messengerBridge().whitelist().allowedSlackUserIds,
              (QSet<QString>{u"U1"_s, u"U2"_s, u"U3"_s}));
    const EnvFileSecretStore secrets(f.statePath(u"secrets.env"_s));
    EXPECT_EQ(secrets.read(u"SLACK_BOT_TOKEN"_s), u"xoxb-final"_s);
    EXPECT_EQ(secrets.read(u"SLACK_APP_TOKEN"_s), u"xapp-final"_s);
    EXPECT_TRUE(f.runtime->messengerBridge().slackBotTokenSet());
    // Saving does not move the wizard; the step changes only when the caller asks for it.
    EXPECT_EQ(m.step(), Step::createApp);
    // Reads the file itself, because the whitelist held in memory would look right even if nothing
    // had been written.
    const QString file = QString::fromUtf8([&] {
        QFile whitelist(f.statePath(u"whitelist.json"_s));
        whitelist.open(QIODevice::ReadOnly);
        return whitelist.readAll();
    }());
    EXPECT_TRUE(file.contains(u"\"U3\""_s));
}
