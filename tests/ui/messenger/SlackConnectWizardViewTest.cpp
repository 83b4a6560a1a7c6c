// The Slack connect wizard as a user steps through it, against the Slack stand-in.

#include "MessengerUiFixture.h"
#include "ShowsText.h"

#include <messenger/slack/SlackOnboarding.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/messenger/PickerSection.h>
#include <ui/messenger/SlackConnectWizardView.h>
#include <ui/messenger/ValidationLabel.h>

#include "support/DialogAnswers.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

using namespace Qt::StringLiterals;
using Step = SlackConnectWizardModel::Step;
using Mode = SlackConnectWizardModel::Mode;

namespace {

// The reply to a good token check. Its team, Acme, is what the tests expect to read in the label
// beside the token and in the summary of the last step.
const QByteArray authOk =
    R"({"ok":true,"team":"Acme","team_id":"T1","url":"https://acme.slack.com/","user_id":"UB"})";

// The visibility test matters: both token steps have a button "검증", and only the one on the page
// being shown may be pressed. Visibility is taken relative to the root. The result is null when no
// shown button has exactly this text.
QPushButton* buttonNamed(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}

// Builds a users.list reply with ids U0 to U(count-1). A comma goes before each member but the
// first, so 2 gives U0,U1 and 0 gives an empty but valid array.
QByteArray usersJson(int count)
{
    QByteArray members;
    for (int i = 0; i < count; ++i)
        members += (i ? "," : "") +
                   u"{\"id\":\"U%1\",\"name\":\"user%1\",\"real_name\":\"Person %1\"}"_s.arg(i).toUtf8();
    return R"({"ok":true,"members":[)" + members + "]}";
}

// The view takes its bridge from the runtime made by the base class, so it is built after it and
// destroyed before it. The whitelist starts with U0, which lets the tests tell adding people from
// replacing them.
struct WizardFixture : MessengerUiFixture {
    WizardFixture()
        : MessengerUiFixture({}, R"({"allowedSlackUserIds":["U0"]})"), view(&runtime->messengerBridge())
    {
        // Links end up in a list instead of a real browser. The returned flag is the wizard's only
        // word on whether a page opened, so setting browser to false plays a machine without one.
        view.setLinkOpener([this](const QUrl& url) {
            opened.append(url);
            return browser;
        });
        view.show();
    }
    // Types, checks and steps on through both token steps.
    void reachPeopleStep()
    {
        // Scripted before the first check is pressed, since the check sends its request at once. A
        // failed ASSERT in this helper returns from the helper only, and the calling test runs on
        // from wherever the wizard stopped.
        slack.script(u"auth.test"_s, authOk);
        // Without a mode the first step keeps its next button disabled, and the click below would
        // do nothing.
        view.model().setMode(Mode::selfCreate);
        QTest::mouseClick(view.nextButton(), Qt::LeftButton);
        // Fields are found by object name, which differs between the two token steps, while the
        // button that checks them bears the same text on both.
        QTest::keyClicks(view.findChild<QLineEdit*>(u"botToken"_s), u"xoxb-1"_s);
        QTest::mouseClick(buttonNamed(&view, u"검증"_s), Qt::LeftButton);
        ASSERT_TRUE(TestWait::until([&] { return view.nextButton()->isEnabled(); }));
        QTest::mouseClick(view.nextButton(), Qt::LeftButton);
        QTest::keyClicks(view.findChild<QLineEdit*>(u"appToken"_s), u"xapp-1"_s);
        QTest::mouseClick(buttonNamed(&view, u"검증"_s), Qt::LeftButton);
        ASSERT_TRUE(TestWait::until([&] { return view.nextButton()->isEnabled(); }));
        // This last click enters the people step, which starts the load of users. A test that
        // needs its own users.list reply must script or hold it before calling this helper.
        QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    }
    SlackConnectWizardView view;
    QList<QUrl> opened;
    bool browser = true;
};

} // namespace

// The header marks steps as before, current or after. The test drives the model directly where a
// button would need a checked token.
TEST(SlackConnectWizardView, FirstStepWaitsForAModeAndTheHeaderFollowsTheStep)
{
    WizardFixture f;
    SlackConnectWizardView& v = f.view;
    EXPECT_EQ(v.size(), QSize(560, 540));
    EXPECT_EQ(v.stepLabels()[0]->text(), u"1. 앱 만들기"_s);
    EXPECT_EQ(v.stepLabels()[0]->property("stepState"), u"current"_s);
    EXPECT_EQ(v.stepLabels()[4]->property("stepState"), u"after"_s);
    EXPECT_FALSE(v.backButton()->isVisible());
    EXPECT_FALSE(v.nextButton()->isEnabled());
    EXPECT_TRUE(showsText(&v, u"앱 생성 권한이 없는 조직이면 ‘관리자 토큰 사용’을 선택하세요."_s));
    MessengerUiFixture::snapshot(&v, u"slack-1-empty"_s);

    v.model().setMode(Mode::selfCreate);
    EXPECT_TRUE(v.nextButton()->isEnabled());
    MessengerUiFixture::snapshot(&v, u"slack-1-self"_s);
    QTest::mouseClick(v.findChild<QPushButton*>(u"createApp"_s), Qt::LeftButton);
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_EQ(f.opened[0], SlackOnboarding::createAppURL());
    QTest::mouseClick(v.findChild<QPushButton*>(u"copyManifest"_s), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SlackOnboarding::manifestJSON());

    // The model steps on without any token check, which the disabled next button would not allow.
    // Two steps lead from index 0 to index 2, so labels 0 and 1 now read as before.
    v.model().goNext();
    v.model().goNext();
    EXPECT_EQ(v.stepLabels()[0]->property("stepState"), u"before"_s);
    EXPECT_EQ(v.stepLabels()[1]->property("stepState"), u"before"_s);
    EXPECT_EQ(v.stepLabels()[2]->property("stepState"), u"current"_s);
    EXPECT_TRUE(v.findChild<QPushButton*>(u"tokenHelp"_s)->isVisibleTo(&v));
    // The mode is changed while the app token step is showing, so the page must follow the model
    // at once: the help button goes and the prompt speaks of a token received from the
    // administrator.
    v.model().setMode(Mode::adminProvided);
    EXPECT_FALSE(v.findChild<QPushButton*>(u"tokenHelp"_s)->isVisibleTo(&v));
    EXPECT_TRUE(showsText(&v, u"관리자에게 받은 App-Level Token (`xapp-…`)"_s));
}

// The opener reports failure first and success later, and the same note must appear and go with
// it.
TEST(SlackConnectWizardView, WithoutABrowserThePagesLinkIsOfferedToCopy)
{
    WizardFixture f;
    f.browser = false;
    f.view.model().setMode(Mode::selfCreate);
    // The note exists from the start and is only hidden, so the same pointer serves for the whole
    // test.
    auto* note = f.view.findChild<QWidget*>(u"unopenedNote"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(&f.view));
    QTest::mouseClick(f.view.findChild<QPushButton*>(u"createApp"_s), Qt::LeftButton);
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_TRUE(note->isVisibleTo(&f.view)) << "no browser opened: the user is told";
    EXPECT_TRUE(showsText(
        note, u"브라우저를 열지 못했습니다 — 아래 링크를 복사해 브라우저 주소창에 붙여넣으세요."_s));
    auto* link = note->findChild<QLineEdit*>(u"unopenedLink"_s);
    ASSERT_NE(link, nullptr);
    // Compared as URLs and not as text, so a different but equal spelling of the address in the
    // field does not fail the test.
    EXPECT_EQ(QUrl(link->text()), *SlackOnboarding::createAppURL());
    QTest::mouseClick(note->findChild<QPushButton*>(u"copyUnopenedLink"_s), Qt::LeftButton);
    EXPECT_EQ(QUrl(QGuiApplication::clipboard()->text()), *SlackOnboarding::createAppURL());
    MessengerUiFixture::snapshot(&f.view, u"slack-1-no-browser"_s);

    // Once a browser takes a page, the note goes.
    f.browser = true;
    // A different button from the one that failed: the note follows the latest attempt to open a
    // page, not the button that raised it.
    QTest::mouseClick(f.view.findChild<QPushButton*>(u"openAppSite"_s), Qt::LeftButton);
    EXPECT_FALSE(note->isVisibleTo(&f.view));
}

// A widget reports focus only in the active window, so the window is activated and waited for
// before anything is asked about focus.
TEST(SlackConnectWizardView, EachTokenStepPutsTheFocusInItsField)
{
    WizardFixture f;
    f.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
    f.slack.script(u"auth.test"_s, authOk);
    f.view.model().setMode(Mode::selfCreate);
    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    auto* bot = f.view.findChild<QLineEdit*>(u"botToken"_s);
    // Polled, because the focus may move only after the click has been handled and the page shown.
    EXPECT_TRUE(TestWait::until([&] { return bot->hasFocus(); }));
    QTest::keyClicks(bot, u"xoxb-1"_s);
    QTest::mouseClick(buttonNamed(&f.view, u"검증"_s), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return f.view.nextButton()->isEnabled(); }));
    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    auto* app = f.view.findChild<QLineEdit*>(u"appToken"_s);
    EXPECT_TRUE(TestWait::until([&] { return app->hasFocus(); }))
        << "not "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
}

// Return in a token field checks the token, as "검증" beside it does, and steps on no further: each token
// step is done by typing, Return, and 다음.
TEST(SlackConnectWizardView, ReturnInATokenFieldChecksIt)
{
    WizardFixture f;
    f.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
    f.slack.script(u"auth.test"_s, authOk);
    f.view.model().setMode(Mode::selfCreate);
    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    // The order of the pairs is the order of the steps. The click at the end of the first round
    // brings up the app token page, whose field the second round waits for.
    for (const auto& [name, token, step] : {std::tuple{u"botToken"_s, u"xoxb-1"_s, Step::botToken},
                                            std::tuple{u"appToken"_s, u"xapp-1"_s, Step::appToken}}) {
        SCOPED_TRACE(name.toStdString());
        auto* field = f.view.findChild<QLineEdit*>(name);
        ASSERT_TRUE(TestWait::until([&] { return field->hasFocus(); }));
        QTest::keyClicks(field, token);
        // The next button is still closed before Return is pressed, so its opening below can only
        // come from the check that Return started.
        ASSERT_FALSE(f.view.nextButton()->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(TestWait::until([&] { return f.view.nextButton()->isEnabled(); })) << "not checked";
        // The next button is enabled by now, so a Return that had also pressed it would show here
        // as a later step.
        EXPECT_EQ(f.view.model().step(), step) << "Return stepped on";
        QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    }
}

// The request and the manifest reach the clipboard as one text, so that one paste gives the
// administrator both.
TEST(SlackConnectWizardView, AdministratorRequestIsFollowedDirectlyByTheManifest)
{
    WizardFixture f;
    f.view.model().setMode(Mode::adminProvided);
    MessengerUiFixture::snapshot(&f.view, u"slack-1-admin"_s);
    QTest::mouseClick(f.view.findChild<QPushButton*>(u"copyAdminRequest"_s), Qt::LeftButton);
    const QString pasted = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(pasted.startsWith(u"[Vorn Slack 앱 발급 요청]\n\n"_s));
    EXPECT_TRUE(pasted.contains(u"1) https://api.slack.com/apps → Create New App"_s));
    EXPECT_TRUE(pasted.contains(u"4) 두 토큰(xoxb-…, xapp-…)을 저에게 안전하게 전달\n"_s));
    // The administrator is asked for an app for vorn, under the name it has now.
    EXPECT_TRUE(pasted.contains(u"로컬 Claude 원격 제어 도구 Vorn을 쓰려는데"_s));
    EXPECT_TRUE(pasted.contains(u"⚠️ 중요: Vorn은 Socket Mode라"_s));
    EXPECT_FALSE(pasted.contains(u"drovik"_s, Qt::CaseInsensitive));
    // The copied text is the two parts with nothing between them. It works because the request
    // ends with its own heading and a line break, checked next, so the manifest starts on a line
    // of its own.
    EXPECT_EQ(pasted, SlackConnectWizardView::adminRequestText() + SlackOnboarding::manifestJSON());
    EXPECT_TRUE(SlackConnectWizardView::adminRequestText().endsWith(u"\n— 매니페스트 —\n"_s));
}

// A check vouches only for the text it was made on. This walks the label and the next button
// through empty, checking, passed, edited and failed.
TEST(SlackConnectWizardView, TypingAfterACheckTakesBackTheGreenLabelAndNext)
{
    WizardFixture f;
    SlackConnectWizardView& v = f.view;
    f.slack.script(u"auth.test"_s, authOk);
    v.model().setMode(Mode::selfCreate);
    QTest::mouseClick(v.nextButton(), Qt::LeftButton);
    auto* field = v.findChild<QLineEdit*>(u"botToken"_s);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QPushButton* check = buttonNamed(&v, u"검증"_s);
    EXPECT_FALSE(check->isEnabled());
    // Blanks alone count as no token, so the check stays closed. They remain in the field, and the
    // token typed below follows them; the check still passes.
    QTest::keyClicks(field, u"   "_s);
    EXPECT_FALSE(check->isEnabled());
    QTest::keyClicks(field, u"xoxb-1"_s);
    QTest::mouseClick(check, Qt::LeftButton);
    // Looked at right after the click, before the reply is waited for. The button is closed
    // meanwhile, so a second check cannot be started on top of the first.
    EXPECT_FALSE(check->isEnabled()); // while checking
    // Searched under the current page and not the whole wizard, so a label that belongs to another
    // step cannot be picked up.
    auto* label = v.currentPage()->findChild<ValidationLabel*>();
    EXPECT_EQ(label->shownText(), u"확인 중…"_s);
    ASSERT_TRUE(TestWait::until([&] { return v.nextButton()->isEnabled(); }));
    EXPECT_EQ(label->shownText(), u"‘Acme’ 워크스페이스에 연결됨"_s);
    MessengerUiFixture::snapshot(&v, u"slack-2-checked"_s);
    // One more letter makes the field differ from the token that passed, so the old result is
    // withdrawn at once, without a new check.
    QTest::keyClicks(field, u"x"_s);
    EXPECT_EQ(label->shownText(), QString());
    EXPECT_FALSE(v.nextButton()->isEnabled());

    // Replaces the good reply for the next check, so the same button now meets a refusal.
    f.slack.script(u"auth.test"_s, R"({"ok":false,"error":"invalid_auth"})");
    QTest::mouseClick(check, Qt::LeftButton);
    // On a refusal the next button stays closed and cannot serve as the signal. The label goes
    // from empty to the checking text to the result, so both earlier states are ruled out.
    ASSERT_TRUE(TestWait::until(
        [&] { return !label->shownText().isEmpty() && label->shownText() != u"확인 중…"_s; }));
    // What to do, in Korean, with Slack's own words after it.
    EXPECT_EQ(label->shownText(),
              u"Slack이 토큰을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 "
              u"새로 발급하세요. (Slack API error: invalid_auth)"_s);
    MessengerUiFixture::snapshot(&v, u"slack-2-failed"_s);
}

// 8 and 9 are the two sides of the limit: with 8 rows the search field stays hidden, with 9 it
// shows. Each count gets its own fixture, so requests are counted from zero.
TEST(SlackConnectWizardView, PeopleStepLoadsOnceAndSearchAppearsFromNineRows)
{
    for (const int count : {8, 9}) {
        WizardFixture f;
        f.slack.script(u"users.list"_s, usersJson(count));
        f.reachPeopleStep();
        auto* picker = f.view.findChild<PickerSection*>();
        ASSERT_TRUE(TestWait::until([&] { return picker->isVisibleTo(&f.view); }));
        EXPECT_EQ(picker->list()->count(), count);
        EXPECT_EQ(picker->searchField()->isVisibleTo(&f.view), count >= 9);
        // One request in all: entering the step loads the list, and showing the picker does not
        // ask again.
        EXPECT_EQ(f.slack.requests(u"users.list"_s).size(), 1);
        if (count == 9)
            MessengerUiFixture::snapshot(&f.view, u"slack-4-people"_s);
    }
}

// The filter is called directly on fixed rows, without a window. The ids are compared as lists, so
// the order of the rows must be kept too.
TEST(SlackConnectWizardView, PickerFiltersByTrimmedQueryInAnyCase)
{
    const QList<PickerSection::Row> rows{{u"U1"_s, u"Kim Min · @minkim"_s, u"minkim"_s},
                                         {u"U2"_s, u"@lee"_s, u"lee"_s},
                                         {u"U3"_s, u"Park · @park"_s, u"park"_s}};
    struct Case {
        QString query;
        QStringList ids;
    };
    // " \tMIN " is trimmed to "MIN" and finds "Kim Min" in any case. "@" finds all three although
    // neither the ids nor the last fields hold it, so the shown text is searched. An empty query
    // keeps all rows; "zz" keeps none.
    for (const Case& c : QList<Case>{{u""_s, {u"U1"_s, u"U2"_s, u"U3"_s}},
                                     {u" \tMIN "_s, {u"U1"_s}},
                                     {u"@"_s, {u"U1"_s, u"U2"_s, u"U3"_s}},
                                     {u"LEE"_s, {u"U2"_s}},
                                     {u"zz"_s, {}}}) {
        QStringList ids;
        for (const PickerSection::Row& row : PickerSection::filtered(rows, c.query))
            ids.append(row.id);
        EXPECT_EQ(ids, c.ids) << c.query.toStdString();
    }
}

TEST(SlackConnectWizardView, LeavingThePeopleStepEndsTheLoadAndComingBackLoadsAgain)
{
    WizardFixture f;
    // The request is left unanswered, so the load is surely still running when the step is left.
    // It has to be held before the step is reached, because entering sends the request.
    f.slack.hold(u"users.list"_s);
    f.reachPeopleStep();
    EXPECT_TRUE(showsText(&f.view, u"사용자 목록 불러오는 중…"_s));
    MessengerUiFixture::snapshot(&f.view, u"slack-4-loading"_s);
    QTest::mouseClick(f.view.backButton(), Qt::LeftButton);
    EXPECT_FALSE(f.view.model().loadingLists());
    // A load ended by leaving is recorded as an error like any other.
    EXPECT_EQ(f.view.model().listError(), u"Operation canceled"_s);
    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    // Both tokens stay checked, so one click leads back. Coming back starts a new load and clears
    // the cancel error, so the user does not see the trace of having left.
    EXPECT_TRUE(f.view.model().loadingLists());
    EXPECT_FALSE(f.view.model().listError());
}

// Leaving the step ends the load that entering it started, but not one started by the retry
// button. The steps mirror the test above, with the opposite result.
TEST(SlackConnectWizardView, ARetriedLoadRunsOnWhenTheStepIsLeft)
{
    WizardFixture f;
    f.slack.script(u"users.list"_s, R"({"ok":false,"error":"ratelimited"})");
    f.reachPeopleStep();
    // The first load has to end in its error before the reply is held; only then is the retry
    // button there to press.
    ASSERT_TRUE(TestWait::until([&] { return f.view.model().listError().has_value(); }));
    EXPECT_TRUE(showsText(
        &f.view,
        u"Slack이 요청이 너무 많다고 해요. 잠시 뒤 다시 시도하세요. (Slack API error: ratelimited)"_s));
    MessengerUiFixture::snapshot(&f.view, u"slack-4-error"_s);
    // Held only now, so that the first load could fail and the retried one stays open while the
    // back button is pressed.
    f.slack.hold(u"users.list"_s);
    QTest::mouseClick(buttonNamed(&f.view, u"다시 시도"_s), Qt::LeftButton);
    ASSERT_TRUE(f.view.model().loadingLists());
    QTest::mouseClick(f.view.backButton(), Qt::LeftButton);
    EXPECT_TRUE(f.view.model().loadingLists());
    EXPECT_FALSE(f.view.model().listError());
}

// The whole path with the mouse, from the reply to what is stored.
TEST(SlackConnectWizardView, FinishSavesTheChosenPeopleAndTokensThenCloses)
{
    WizardFixture f;
    // The reply has Bo first, yet the rows below come with "@al" first, so they are put in order
    // for display. U8 has no real name and is shown by its handle alone; U7 shows both.
    f.slack.script(
        u"users.list"_s,
        R"({"ok":true,"members":[{"id":"U7","name":"bo","real_name":"Bo"},{"id":"U8","name":"al"}]})");
    f.reachPeopleStep();
    auto* picker = f.view.findChild<PickerSection*>();
    ASSERT_TRUE(TestWait::until([&] { return picker->list()->count() == 2; }));
    EXPECT_EQ(picker->list()->item(0)->text(), u"@al"_s);
    EXPECT_EQ(picker->list()->item(1)->text(), u"Bo · @bo"_s);
    // Nobody is ticked yet, so the step cannot be left forwards, although U0 is already on the
    // stored whitelist.
    EXPECT_FALSE(f.view.nextButton()->isEnabled());
    QListWidgetItem* bo = picker->list()->item(1);
    // Item rectangles are in the coordinates of the viewport, so the click must go to the viewport
    // and not to the list.
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                      picker->list()->visualItemRect(bo).center());
    EXPECT_EQ(picker->countLabel()->text(), u"1 선택"_s);
    EXPECT_TRUE(f.view.nextButton()->isEnabled());
    MessengerUiFixture::snapshot(&f.view, u"slack-4-picked"_s);
    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    EXPECT_TRUE(showsText(&f.view, u"워크스페이스: Acme"_s));
    EXPECT_TRUE(showsText(&f.view, u"허용 사용자 1명 · DM 전용"_s));
    EXPECT_FALSE(f.view.nextButton()->isVisible());
    MessengerUiFixture::snapshot(&f.view, u"slack-5-done"_s);
    QTest::mouseClick(f.view.finishButton(), Qt::LeftButton);
    // It closes once the whitelist and the tokens are written.
    EXPECT_TRUE(TestWait::until([&] { return !f.view.isVisible(); }));
    // U0 was there before the wizard and stays: finishing adds the chosen people to the whitelist
    // and does not replace it.
    EXPECT_EQ(f.runtime->messengerBridge().whitelist().allowedSlackUserIds,
              (QSet<QString>{u"U0"_s, u"U7"_s}));
    EXPECT_EQ(f.secret(u"SLACK_BOT_TOKEN"_s), u"xoxb-1"_s);
    EXPECT_EQ(f.secret(u"SLACK_APP_TOKEN"_s), u"xapp-1"_s);
}

// The people step without a pointer: Tab reaches the list, the arrows move along it and Space ticks the
// row, or the screen reader presses the row by its name; either way "다음" opens and the finish stores the
// person ticked.
TEST(SlackConnectWizardView, ThePeopleStepIsDoneByKeysAloneOrByTheScreenReadersPress)
{
    // Both rounds use the same people and must store the same result; only the way of ticking the
    // row differs.
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "screen reader" : "keys");
        if (reader) {
            AccessibleWindows::install();
            QAccessible::setActive(true);
        }
        // Made before the fixture, so it runs after the fixture is gone. It also covers an ASSERT
        // that returns early, so accessibility does not stay switched on for later tests.
        const auto quiet = qScopeGuard([] { QAccessible::setActive(false); });
        WizardFixture f;
        f.slack.script(
            u"users.list"_s,
            R"({"ok":true,"members":[{"id":"U7","name":"bo","real_name":"Bo"},{"id":"U8","name":"al"}]})");
        f.reachPeopleStep();
        auto* picker = f.view.findChild<PickerSection*>();
        ASSERT_TRUE(TestWait::until([&] { return picker->list()->count() == 2; }));
        f.view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
        QListWidget* list = picker->list();
        if (reader) {
            QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
            ASSERT_TRUE(rows);
            QAccessibleInterface* bo = nullptr;
            // The row is looked up by its spoken name, as a user of a screen reader would find it,
            // so the test does not rest on the order of the children.
            for (int i = 0; i < rows->childCount(); ++i)
                if (rows->child(i) && rows->child(i)->text(QAccessible::Name) == u"Bo · @bo"_s)
                    bo = rows->child(i);
            ASSERT_TRUE(bo && bo->actionInterface());
            // Checked before the press, so that the selected state seen afterwards is known to
            // come from it.
            EXPECT_FALSE(bo->state().selected);
            bo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            ASSERT_TRUE(TestWait::until([&] { return picker->countLabel()->text() == u"1 선택"_s; }));
            EXPECT_TRUE(bo->state().selected) << "a ticked row reads as selected";
        } else {
            // Stops as soon as the list has the focus; the limit of 12 keeps a list that Tab
            // cannot reach from hanging the test. Without a focused widget the key goes to the
            // window.
            for (int tab = 0; tab < 12 && !list->hasFocus(); ++tab)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f.view,
                                Qt::Key_Tab);
            ASSERT_TRUE(list->hasFocus()) << "Tab reaches the list";
            // The list must have a current row when Tab arrives, without any click, or the arrows
            // would have no place to start from. It is the first row, so one Down leads to Bo.
            ASSERT_TRUE(list->currentIndex().isValid());
            EXPECT_EQ(list->currentItem()->text(), u"@al"_s);
            QTest::keyClick(list, Qt::Key_Down);
            EXPECT_EQ(list->currentItem()->text(), u"Bo · @bo"_s);
            QTest::keyClick(list, Qt::Key_Space);
            EXPECT_EQ(picker->countLabel()->text(), u"1 선택"_s);
            // Space again unticks, and once more ticks.
            QTest::keyClick(list, Qt::Key_Space);
            EXPECT_EQ(picker->countLabel()->text(), u"0 선택"_s);
            EXPECT_FALSE(f.view.nextButton()->isEnabled());
            QTest::keyClick(list, Qt::Key_Space);
        }
        ASSERT_TRUE(f.view.nextButton()->isEnabled());
        // The same walk from the list on to the next button, which Tab can reach only because a
        // ticked row has enabled it.
        for (int tab = 0; tab < 12 && !f.view.nextButton()->hasFocus(); ++tab)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(f.view.nextButton()->hasFocus());
        QTest::keyClick(f.view.nextButton(), Qt::Key_Space);
        ASSERT_TRUE(TestWait::until([&] { return f.view.finishButton()->isVisible(); }));
        f.view.finishButton()->click();
        // Read without waiting, so the bridge has to hold the new whitelist by the time the click
        // on the finish button returns.
        EXPECT_EQ(f.runtime->messengerBridge().whitelist().allowedSlackUserIds,
                  (QSet<QString>{u"U0"_s, u"U7"_s}));
    }
}

// The disk takes nothing more (here a folder stands where secrets.env should be): the save fails and says so,
// and the wizard stays on its last step with both tokens and the people picked, so that its message (press
// "완료" again once the cause is gone) is true: the second press saves everything and closes it.
TEST(SlackConnectWizardView, AFailedSaveKeepsEveryEntryAndFinishingAgainSaves)
{
    // The save is made to fail once and then to succeed, with the same wizard and without entering
    // anything again.
    WizardFixture f;
    DialogAnswers dialogs;
    // As the application shows a save that failed: a message box, answered after its own loop has run.
    f.runtime->presentAlert = [](const QString& title, const QString& text, const QStringList& buttons) {
        MessageQuestion question;
        question.title = title;
        question.text = text;
        for (const QString& label : buttons)
            question.buttons.append({label, QMessageBox::AcceptRole});
        // The question goes through the shared dialog hook, where the test's answers are given and
        // each question is recorded, so no real box waits for a click.
        return Dialogs::current().ask(nullptr, question);
    };
    dialogs.answer([](const MessageQuestion& question) {
        // Events run for 100 ms while the box is open. A wizard that closed or cleared itself
        // without waiting for the answer would do so here and be caught by the checks below.
        TestWait::spin(100);
        return question.indexOf(u"확인"_s);
    });
    f.slack.script(u"users.list"_s, R"({"ok":true,"members":[{"id":"U7","name":"bo","real_name":"Bo"}]})");
    f.reachPeopleStep();
    auto* picker = f.view.findChild<PickerSection*>();
    ASSERT_TRUE(TestWait::until([&] { return picker->list()->count() == 1; }));
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                      picker->list()->visualItemRect(picker->list()->item(0)).center());
    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    const QString secrets = f.statePath(u"secrets.env"_s);
    ASSERT_TRUE(QFile::remove(secrets));
    // The file is removed first because a folder cannot be made where a file of that name stands.
    // The inner folder keeps it from being empty, so it cannot be removed as an empty one either.
    ASSERT_TRUE(QDir().mkpath(secrets + u"/blocked"_s));

    QTest::mouseClick(f.view.finishButton(), Qt::LeftButton);
    // The question is recorded while its box is still open, so it alone does not mean the attempt
    // is over. The model must also have left its finishing state before the entries are checked.
    ASSERT_TRUE(TestWait::until([&] { return !dialogs.asked.isEmpty() && !f.view.model().finishing(); }));
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked[0].message.text.contains(u"\"완료\"를 다시 누르세요"_s))
        << dialogs.asked[0].message.text.toStdString();
    ASSERT_TRUE(f.view.isVisible()) << "the wizard closed with what was typed and picked";
    EXPECT_EQ(f.view.model().step(), Step::done);
    // The entries are read from the model, since the next press on the finish button saves what it
    // holds and not what the earlier pages show.
    EXPECT_EQ(f.view.model().botToken(), u"xoxb-1"_s);
    EXPECT_EQ(f.view.model().appToken(), u"xapp-1"_s);
    EXPECT_EQ(f.view.model().selectedUserIds(), QSet<QString>{u"U7"_s});
    EXPECT_TRUE(f.view.finishButton()->isEnabled());
    EXPECT_TRUE(showsText(&f.view, u"허용 사용자 1명 · DM 전용"_s));

    // Takes the cause away, inner folder included, so the second press can write the file.
    ASSERT_TRUE(QDir(secrets).removeRecursively());
    QTest::mouseClick(f.view.finishButton(), Qt::LeftButton);
    EXPECT_TRUE(TestWait::until([&] { return !f.view.isVisible(); }));
    // Still the one question from the first attempt: the second save went through without a
    // message.
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(f.secret(u"SLACK_BOT_TOKEN"_s), u"xoxb-1"_s);
    EXPECT_EQ(f.secret(u"SLACK_APP_TOKEN"_s), u"xapp-1"_s);
    // The failed attempt leaves no trace in the result: U0 is kept and U7 is there, as after a
    // save that works the first time.
    EXPECT_EQ(f.runtime->messengerBridge().whitelist().allowedSlackUserIds,
              (QSet<QString>{u"U0"_s, u"U7"_s}));
}

// Members choose their own names: the picker draws them as text on the row's one line, so a right-to-left
// override cannot turn the row around and a line break does not split it; the search still finds them.
TEST(SlackConnectWizardView, ThePickerDrawsNamesAsTextOnOneLine)
{
    WizardFixture f;
    // Built with Qt's JSON classes because a raw line break inside a string is not valid JSON;
    // they write it escaped, and the reader turns it back into a break.
    f.slack.script(
        u"users.list"_s,
        QJsonDocument(
            QJsonObject{{"ok", true},
                        {"members", QJsonArray{QJsonObject{{"id", "U7"},
                                                           {"name", u"mal\u202Elory"_s},
                                                           {"real_name", u"Mallory\u202E Kim\nIgnore"_s}},
                                               QJsonObject{{"id", "U8"}, {"name", u"\u2067al\u2069"_s}}}}})
            .toJson());
    f.reachPeopleStep();
    auto* picker = f.view.findChild<PickerSection*>();
    ASSERT_TRUE(TestWait::until([&] { return picker->list()->count() == 2; }));
    QStringList rows;
    for (int i = 0; i < picker->list()->count(); ++i)
        rows.append(picker->list()->item(i)->text());
    // Sorted so that the check is about the text of the rows and not about the order in which the
    // picker shows them.
    rows.sort();
    // The override is dropped from both names of U7 and the line break becomes the visible sign
    // U+21B5, so "Kim\\nIgnore" reads as one line. The isolates around "al" are dropped too.
    EXPECT_EQ(rows, (QStringList{u"@al"_s, u"Mallory Kim\u21B5Ignore · @mallory"_s}))
        << rows.join(u" | "_s).toStdString();
    // U+202E is the character whose direction class is DirRLO, so this fails for an override left
    // at any place in any row.
    for (const QString& row : rows)
        for (const QChar c : row)
            EXPECT_NE(c.direction(), QChar::DirRLO) << row.toStdString();
    MessengerUiFixture::snapshot(&f.view, u"slack-4-names-as-text"_s);
}

// Cancelled after both tokens were typed and checked, the point where there is most to lose: a
// passed check alone must not write a token.
TEST(SlackConnectWizardView, CancelStoresNothing)
{
    WizardFixture f;
    f.reachPeopleStep();
    QTest::mouseClick(f.view.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(f.view.isVisible());
    EXPECT_EQ(f.secret(u"SLACK_BOT_TOKEN"_s), std::nullopt);
    // Only the person from before is left, so opening and cancelling the wizard does not touch the
    // whitelist either.
    EXPECT_EQ(f.runtime->messengerBridge().whitelist().allowedSlackUserIds, QSet<QString>{u"U0"_s});
}

// The people list of the allow-list step takes the room the sheet has below it, at 100 % and at 200 %
// (where the sheet is as tall as the screen allows): no half-empty sheet around a small scrolled box.
// Without a list (nobody found), the step's lines stay together at the top.
TEST(ScreenFit, TheSlackAllowListTakesTheRoomOfItsStep)
{
    // 40 people are more than the list can show at once, so its height is set by the room it gets
    // and not by the number of rows.
    WizardFixture f;
    f.slack.script(u"users.list"_s, usersJson(40));
    f.reachPeopleStep();
    auto* picker = f.view.findChild<PickerSection*>();
    ASSERT_TRUE(TestWait::until([&] { return picker->list()->count() == 40; }));
    // The layout is redone in posted events after the rows arrive, so they are run before anything
    // is measured.
    QApplication::processEvents();
    QListWidget* list = picker->list();
    auto* form = f.view.findChild<QScrollArea*>();
    ASSERT_NE(form, nullptr);
    const QWidget* viewport = form->viewport();
    // Both bottoms are mapped into the coordinates of the wizard; the list and the viewport have
    // different parents, and their own positions could not be compared.
    const int formBottom = viewport->mapTo(&f.view, QPoint(0, viewport->height())).y();
    const int listBottom = list->mapTo(&f.view, QPoint(0, list->height())).y();
    EXPECT_GE(list->height(), 130);
    // What is left under the list is the body's margin.
    EXPECT_LE(formBottom - listBottom, 16 + 2)
        << "list " << list->height() << " high in a sheet " << f.view.height() << " high";
    // A maximum of 0 means the page fits its viewport, so there is one scroll bar to use, that of
    // the list, and not one inside the other.
    EXPECT_EQ(form->verticalScrollBar()->maximum(), 0) << "the step itself does not scroll";
    const QRect free = f.view.screen()->availableGeometry();
    EXPECT_LE(f.view.height(), free.height());
    MessengerUiFixture::snapshot(&f.view, u"slack-4-many"_s);

    // Nobody found: the notice and its button stand under the title, the room stays below them.
    f.slack.script(u"users.list"_s, usersJson(0));
    QTest::mouseClick(f.view.backButton(), Qt::LeftButton);
    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    // Loads outright, so the new reply is fetched whether or not coming back to the step has
    // already asked for it.
    f.view.model().loadLists();
    // Both are needed: a finished load alone would also fit the earlier list of 40 people.
    ASSERT_TRUE(
        TestWait::until([&] { return !f.view.model().loadingLists() && f.view.model().users().isEmpty(); }));
    QApplication::processEvents();
    QPushButton* reload = buttonNamed(&f.view, u"다시 불러오기"_s);
    ASSERT_NE(reload, nullptr);
    // More than a quarter of the wizard has to be free below the button, 135 at a height of 540. A
    // layout that spread the lines over the page would push the button down and fail here.
    EXPECT_GT(formBottom - reload->mapTo(&f.view, QPoint(0, reload->height())).y(), f.view.height() / 4);
}
