// The Telegram connect wizard as a user steps through it, against the Telegram stand-in.

#include "MessengerUiFixture.h"
#include "ShowsText.h"

#include <messenger/telegram/TelegramOnboarding.h>
#include <ui/messenger/TelegramConnectWizardView.h>
#include <ui/messenger/ValidationLabel.h>

#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Steps the wizard with real clicks and keystrokes, then checks what it shows and, once it closes,
// what was stored. Each test builds its own BotWizardFixture, whose link opener records URLs
// instead of launching a program. checkToken carries the view from the first step to a checked
// token, and the capture test goes on from there, setting a poll answer made by privateMessage
// before it clicks capture. The allowed users and the saved token are read only after finish or
// cancel has hidden the view.
QJsonObject privateMessage(qint64 id, const QJsonObject& from)
{
    // One id serves as both update and message id. The chat id is copied from the sender, as in a
    // Telegram private chat: a sender with id 501 writes in chat 501.
    return {{"update_id", id},
            {"message", QJsonObject{{"message_id", id},
                                    {"date", 1700000000},
                                    {"text", u"hi"_s},
                                    {"chat", QJsonObject{{"id", from.value("id")}, {"type", u"private"_s}}},
                                    {"from", from}}}};
}

// The base is built first and destroyed last, so the runtime's bridge exists before the view takes
// its address and outlives the view. The link opener captures this, so a fixture must stay where
// it was built.
struct BotWizardFixture : MessengerUiFixture {
    BotWizardFixture() : view(&runtime->messengerBridge())
    {
        // Reads browser at each call, so a test can change the answer midway; false stands for no
        // program taking the link. The URL is recorded either way.
        view.setLinkOpener([this](const QUrl& url) {
            opened.append(url);
            return browser;
        });
        view.show();
    }
    // Call this on the first step, since its opening click on Next is what brings up the token
    // field. It returns void because ASSERT_TRUE needs that, and a failed assertion leaves only
    // this helper, not the calling test.
    void checkToken()
    {
        QTest::mouseClick(view.nextButton(), Qt::LeftButton);
        QTest::keyClicks(view.findChild<QLineEdit*>(u"botToken"_s), u"777:abc"_s);
        // The check button is found by its caption; if that text changes, nothing is clicked and
        // the wait below runs out.
        for (QPushButton* b : view.findChildren<QPushButton*>())
            if (b->text() == u"검증"_s)
                QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(TestWait::until([&] { return view.nextButton()->isEnabled(); }));
    }
    TelegramConnectWizardView view;
    QList<QUrl> opened;
    bool browser = true;
};

} // namespace

TEST(TelegramConnectWizardView, FirstStepOpensBotFatherAndLetsTheUserOn)
{
    BotWizardFixture f;
    EXPECT_FALSE(f.view.backButton()->isVisible());
    EXPECT_TRUE(f.view.nextButton()->isEnabled());
    MessengerUiFixture::snapshot(&f.view, u"telegram-1"_s);
    QTest::mouseClick(f.view.findChild<QPushButton*>(u"openBotFather"_s), Qt::LeftButton);
    // Comparing the whole list also proves that one click opened one link.
    EXPECT_EQ(f.opened, QList<QUrl>{TelegramOnboarding::botFatherURL()});
    EXPECT_EQ(f.view.model().step(), TelegramConnectWizardModel::Step::createBot);
}

// Where neither a browser nor the Telegram app takes the link, the user is told so and given it to copy, as
// the Slack wizard does; once a program takes it, the note goes.
TEST(TelegramConnectWizardView, WithoutABrowserBotFathersLinkIsOfferedToCopy)
{
    BotWizardFixture f;
    f.browser = false;
    auto* note = f.view.findChild<QWidget*>(u"unopenedNote"_s);
    ASSERT_NE(note, nullptr);
    // Asks about the note's own state relative to the view, whether or not the window itself is on
    // screen.
    EXPECT_FALSE(note->isVisibleTo(&f.view));
    QTest::mouseClick(f.view.findChild<QPushButton*>(u"openBotFather"_s), Qt::LeftButton);
    EXPECT_EQ(f.opened, QList<QUrl>{TelegramOnboarding::botFatherURL()});
    EXPECT_TRUE(note->isVisibleTo(&f.view)) << "no program took the link: the user is told";
    EXPECT_TRUE(showsText(
        note, u"브라우저를 열지 못했습니다 — 아래 링크를 복사해 브라우저 주소창에 붙여넣으세요."_s));
    auto* link = note->findChild<QLineEdit*>(u"unopenedLink"_s);
    ASSERT_NE(link, nullptr);
    // Compared as URLs, so a different spelling of the same address in the field would still
    // match.
    EXPECT_EQ(QUrl(link->text()), TelegramOnboarding::botFatherURL());
    QTest::mouseClick(note->findChild<QPushButton*>(u"copyUnopenedLink"_s), Qt::LeftButton);
    EXPECT_EQ(QUrl(QGuiApplication::clipboard()->text()), TelegramOnboarding::botFatherURL());
    MessengerUiFixture::snapshot(&f.view, u"telegram-1-no-browser"_s);

    f.browser = true;
    QTest::mouseClick(f.view.findChild<QPushButton*>(u"openBotFather"_s), Qt::LeftButton);
    EXPECT_FALSE(note->isVisibleTo(&f.view));
}

TEST(TelegramConnectWizardView, NextWaitsForTheCheckAndAnEditTakesItBack)
{
    BotWizardFixture f;
    f.checkToken();
    auto* label = f.view.currentPage()->findChild<ValidationLabel*>();
    EXPECT_EQ(label->shownText(), u"봇 ‘@vorn_test_bot’ 확인됨"_s);
    MessengerUiFixture::snapshot(&f.view, u"telegram-2-checked"_s);
    // The letter turns 777:abc into 777:abcd, which nobody has checked. Next and the label must
    // change at once, so there is no wait here.
    QTest::keyClicks(f.view.findChild<QLineEdit*>(u"botToken"_s), u"d"_s);
    EXPECT_FALSE(f.view.nextButton()->isEnabled());
    EXPECT_EQ(label->shownText(), QString());
}

TEST(TelegramConnectWizardView, CaptureShowsGuidanceOrTheSenderAndTheIndicatorFollows)
{
    BotWizardFixture f;
    f.checkToken();
    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    // Two clicks on Next, one in checkToken and one above, put the wizard at index 2: labels 0 and
    // 1 lie before it and 3 after.
    const QList<QLabel*>& steps = f.view.stepLabels();
    EXPECT_EQ(steps[0]->property("stepState"), u"before"_s);
    EXPECT_EQ(steps[1]->property("stepState"), u"before"_s);
    EXPECT_EQ(steps[2]->property("stepState"), u"current"_s);
    EXPECT_EQ(steps[3]->property("stepState"), u"after"_s);
    EXPECT_FALSE(f.view.nextButton()->isEnabled());

    auto* capture = f.view.findChild<QPushButton*>(u"capture"_s);
    f.telegram.answerPoll(QJsonArray{});
    QTest::mouseClick(capture, Qt::LeftButton);
    // The button being enabled again marks the end of the poll, which relies on the click having
    // disabled it before returning.
    ASSERT_TRUE(TestWait::until([&] { return capture->isEnabled(); }));
    auto* error = f.view.findChild<QLabel*>(u"captureError"_s);
    EXPECT_TRUE(error->isVisibleTo(&f.view));
    EXPECT_EQ(error->text(), TelegramConnectWizardModel::guidanceText());
    EXPECT_TRUE(error->text().contains(u"이미 Vorn이 이 봇으로 연결돼 있으면"_s)) << "the product's name";
    MessengerUiFixture::snapshot(&f.view, u"telegram-3-nothing"_s);

    f.telegram.answerPoll(
        QJsonArray{privateMessage(1, {{"id", 501}, {"first_name", u"Min"_s}, {"username", u"min"_s}})});
    QTest::mouseClick(capture, Qt::LeftButton);
    ASSERT_TRUE(TestWait::until([&] { return capture->isEnabled(); }));
    EXPECT_FALSE(error->isVisibleTo(&f.view));
    EXPECT_TRUE(showsText(&f.view, u"Min · @min (id 501)"_s));
    // Read on one line, not wrapped into a narrow column beside the button.
    QLabel* captured = nullptr;
    // The text is matched exactly and must be visible, because the label itself is needed for
    // measuring, not just proof that the words appear.
    for (QLabel* label : f.view.findChildren<QLabel*>(u"text"_s))
        if (label->isVisibleTo(&f.view) && label->text() == u"Min · @min (id 501)"_s)
            captured = label;
    ASSERT_NE(captured, nullptr);
    // Settles pending layout work first; otherwise the sizes below could be those from before the
    // sender appeared.
    f.view.layout()->activate();
    QApplication::processEvents();
    // Two line spacings leave room for padding: with a spacing of 16, a height of 32 passes and 33
    // fails. The width check then shows that the text fits on one line.
    EXPECT_LE(captured->height(), 2 * captured->fontMetrics().lineSpacing()) << captured->width();
    EXPECT_GE(captured->width(), captured->fontMetrics().horizontalAdvance(captured->text()));
    EXPECT_TRUE(f.view.nextButton()->isEnabled());
    MessengerUiFixture::snapshot(&f.view, u"telegram-3-captured"_s);

    QTest::mouseClick(f.view.nextButton(), Qt::LeftButton);
    EXPECT_TRUE(showsText(&f.view, u"봇: @vorn_test_bot"_s));
    EXPECT_TRUE(showsText(&f.view, u"허용 사용자: Min · @min (id 501) · DM 전용"_s));
    MessengerUiFixture::snapshot(&f.view, u"telegram-4-done"_s);
    QTest::mouseClick(f.view.finishButton(), Qt::LeftButton);
    EXPECT_FALSE(f.view.isVisible());
    // The sender's numeric id 501 is kept as the string "501".
    EXPECT_TRUE(f.runtime->messengerBridge().whitelist().allowedTelegramUserIds.contains(u"501"_s));
    EXPECT_EQ(f.secret(u"TELEGRAM_BOT_TOKEN"_s), u"777:abc"_s);
}

TEST(TelegramConnectWizardView, CancelWritesNothing)
{
    BotWizardFixture f;
    f.checkToken();
    QTest::mouseClick(f.view.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(f.view.isVisible());
    // nullopt means no secret is stored at all, which an empty string would not show. The token
    // had already passed its check, so checking alone must not save it.
    EXPECT_EQ(f.secret(u"TELEGRAM_BOT_TOKEN"_s), std::nullopt);
    EXPECT_TRUE(f.runtime->messengerBridge().whitelist().allowedTelegramUserIds.isEmpty());
}

// By keys alone: the wizard opens with the focus on its first control, Return acts on the focused button,
// each step's first control takes the focus as the step comes, and Return in a field never steps on.
TEST(TelegramConnectWizardView, TheKeyboardStartsOnEachStepsFirstControlAndReturnPressesTheFocusedButton)
{
    BotWizardFixture f;
    f.view.activateWindow();
    // focusWidget() is null while no window of the application is active, so the focus checks need
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
    auto* open = f.view.findChild<QPushButton*>(u"openBotFather"_s);
    ASSERT_EQ(QApplication::focusWidget(), open);
    QTest::keyClick(open, Qt::Key_Return);
    EXPECT_EQ(f.opened, QList<QUrl>{TelegramOnboarding::botFatherURL()});

    // Ten Tabs at most, so an unreachable Next button fails the assertion below instead of looping
    // forever.
    for (int i = 0; i < 10 && QApplication::focusWidget() != f.view.nextButton(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f.view.nextButton());
    QTest::keyClick(f.view.nextButton(), Qt::Key_Return);
    EXPECT_EQ(f.view.model().step(), TelegramConnectWizardModel::Step::botToken);
    auto* token = f.view.findChild<QLineEdit*>(u"botToken"_s);
    EXPECT_EQ(QApplication::focusWidget(), token);
    QTest::keyClicks(token, u"777:abc"_s);
    QTest::keyClick(token, Qt::Key_Return);
    EXPECT_EQ(f.view.model().step(), TelegramConnectWizardModel::Step::botToken) << "Return in the field";
    EXPECT_TRUE(f.view.isVisible());
    // It checks the token, as the button beside the field does.
    EXPECT_TRUE(TestWait::until([&] { return f.view.nextButton()->isEnabled(); })) << "Return did not check";
    // Looked at again once the check has finished, since a successful answer must enable Next
    // without stepping on by itself.
    EXPECT_EQ(f.view.model().step(), TelegramConnectWizardModel::Step::botToken);
}
