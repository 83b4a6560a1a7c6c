// The permission card answers each request it shows exactly once, through a real session whose child
// records what it was sent.

#include "PromptSession.h"

#include <ui/session/PermissionPromptCard.h>
#include <ui/session/RemoteRequestBadge.h>

#include "support/Wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Nearly all p1 requests in the session-driven tests carry this input. It only has to be a
// plausible Bash call, because the checks look at the answers and not at the command.
const QJsonObject kBashInput{{"command", "mkdir -p made-by-bash && echo made-by-bash"},
                             {"description", "Run a fake command"}};

// A window holding the card as the chat screen would, active so its keys can reach it.
struct CardWindow {
    // A permission must already be pending, since the constructor dereferences
    // pendingPermission(); call waitPending() first. The layout hands the editor and the card to
    // the window as children, so the window deletes them. The check at the end is an EXPECT
    // because gtest's ASSERT macros return from the function and cannot be used in a constructor.
    explicit CardWindow(PromptSession& session, bool isActive = true)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        editor = new QPlainTextEdit;
        // The stretch factor gives the editor the spare height, so the card sits below it like a
        // prompt above nothing else. The editor also takes part in focus, which is why tests that
        // send keys first move focus to the card on purpose.
        layout->addWidget(editor, 1);
        card = new PermissionPromptCard(session.chat.get(), *session.chat->pendingPermission(), isActive);
        layout->addWidget(card);
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Polls until the card is willing to take an answer, or until the wait runs out and it returns
    // false. A request that has just come up is refused answers for a short while, so a test that
    // clicked without this wait could see nothing sent and blame the wrong thing.
    bool waitArmed() const
    {
        return TestWait::until([this] { return card->acceptsAnswer(); });
    }

    // Declare a CardWindow after its PromptSession: locals are destroyed in reverse order, so the
    // card goes while the chat it was given still exists. The two pointers below own nothing.
    QWidget window;
    QPlainTextEdit* editor = nullptr;
    PermissionPromptCard* card = nullptr;
};

// Requests come from a child process, so they turn up only while the event loop runs. Comparing
// the id matters when one request follows another: waiting for p2 must not be satisfied by p1
// still pending.
bool waitPending(PromptSession& session, const QString& id)
{
    return TestWait::until([&] {
        const auto pending = session.chat->pendingPermission();
        return pending && pending->requestId == id;
    });
}

// "id behavior" per response, in the order written: "p1 allow; p2 deny".
std::string answered(const QList<QJsonObject>& responses)
{
    QStringList out;
    for (const QJsonObject& r : responses) {
        const QJsonObject decision = PromptSession::decisionOf(r);
        // Allow and allow always both have the behavior "allow"; only the presence of
        // updatedPermissions tells them apart. The suffix keeps them distinct in the result, as
        // "p1 allow" against "p1 allow rules".
        out << PromptSession::requestIdOf(r) + u' ' + decision.value(u"behavior"_s).toString() +
                   (decision.contains(u"updatedPermissions"_s) ? u" rules"_s : QString());
    }
    return out.join(u"; "_s).toStdString();
}

} // namespace

// Each case gets a session and window of its own, gives the same answer twice in a row and expects
// one response. A second one would show in the compared string, for example as "p1 deny; p1 deny".
TEST(PermissionPromptCard, EachAnswerReachesTheCliOnceHoweverOftenItIsGiven)
{
    enum class Way { denyButton, allowAlwaysButton, allowButton, escape, returnKey };
    struct Case {
        const char* name;
        Way way;
        std::string expected;
    };
    const Case cases[] = {
        {"deny double-clicked", Way::denyButton, "p1 deny"},
        {"allow always double-clicked", Way::allowAlwaysButton, "p1 allow rules"},
        {"allow double-clicked", Way::allowButton, "p1 allow"},
        {"escape pressed twice", Way::escape, "p1 deny"},
        {"return pressed twice", Way::returnKey, "p1 allow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptSession session;
        // The request carries suggestions in every case, because the allow always case needs its
        // button. "wait never" keeps the child listening after the request, so a surplus answer
        // would still be recorded.
        ASSERT_TRUE(
            session.openTurn({u"out "_s + PromptSession::permissionLine(u"p1"_s, u"Bash"_s, kBashInput, true),
                              u"wait never"_s}));
        ASSERT_TRUE(waitPending(session, u"p1"_s));
        CardWindow w(session);
        ASSERT_TRUE(w.waitArmed());
        // With focus on the card itself, neither the editor nor a button claims Return or Escape,
        // and the keys get the card's default meaning: allow and deny.
        w.card->setFocus();
        // Nothing waits between the two rounds, so the second comes as closely behind the first as
        // in a double click or a hasty second key press.
        for (int i = 0; i < 2; ++i) {
            switch (c.way) {
            case Way::denyButton:
                QTest::mouseClick(w.card->denyButton(), Qt::LeftButton);
                break;
            case Way::allowAlwaysButton:
                QTest::mouseClick(w.card->allowAlwaysButton(), Qt::LeftButton);
                break;
            case Way::allowButton:
                QTest::mouseClick(w.card->allowButton(), Qt::LeftButton);
                break;
            case Way::escape:
                QTest::keyClick(&w.window, Qt::Key_Escape);
                break;
            case Way::returnKey:
                QTest::keyClick(&w.window, Qt::Key_Return);
                break;
            }
        }
        // Waits for the one expected response and then for the child to catch up. Checking right
        // after the first response could miss a second one still on its way.
        EXPECT_EQ(answered(session.settledResponses(1)), c.expected);
        EXPECT_FALSE(session.chat->pendingPermission());
    }
}

// The deny rows carry the weight here: Return on the card would mean allow, so "p1 deny" can only
// come from the focused button. A last session then checks that the default comes back once focus
// leaves the buttons.
TEST(PermissionPromptCard, ReturnAndSpaceActOnTheFocusedButtonNotTheDefaultAnswer)
{
    struct Case {
        const char* name;
        // A pointer to the accessor rather than to a button, since the table is built before any
        // card exists; it is called on each case's own card.
        QPushButton* (PermissionPromptCard::*button)() const;
        Qt::Key key;
        std::string expected;
    };
    const Case cases[] = {
        {"return on deny", &PermissionPromptCard::denyButton, Qt::Key_Return, "p1 deny"},
        {"keypad enter on deny", &PermissionPromptCard::denyButton, Qt::Key_Enter, "p1 deny"},
        {"space on deny", &PermissionPromptCard::denyButton, Qt::Key_Space, "p1 deny"},
        {"return on allow always", &PermissionPromptCard::allowAlwaysButton, Qt::Key_Return,
         "p1 allow rules"},
        {"return on allow", &PermissionPromptCard::allowButton, Qt::Key_Return, "p1 allow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptSession session;
        ASSERT_TRUE(
            session.openTurn({u"out "_s + PromptSession::permissionLine(u"p1"_s, u"Bash"_s, kBashInput, true),
                              u"wait never"_s}));
        ASSERT_TRUE(waitPending(session, u"p1"_s));
        CardWindow w(session);
        ASSERT_TRUE(w.waitArmed());
        QPushButton* button = (w.card->*c.button)();
        // A keyboard user tabs to the button.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        // The keypad's Enter is a key code of its own and arrives with the keypad modifier, so it
        // is sent that way; the other keys go without modifiers.
        QTest::keyClick(button, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(answered(session.settledResponses(1)), c.expected);
    }

    // With the focus back off the buttons, Return is the card's default again.
    PromptSession session;
    ASSERT_TRUE(session.openTurn(
        {u"out "_s + PromptSession::permissionLine(u"p1"_s, u"Bash"_s, kBashInput, false), u"wait never"_s}));
    ASSERT_TRUE(waitPending(session, u"p1"_s));
    CardWindow w(session);
    ASSERT_TRUE(w.waitArmed());
    // Focus visits deny before it returns to the card. Had the button kept its hold on the key,
    // the answer below would be a deny.
    w.card->denyButton()->setFocus(Qt::TabFocusReason);
    w.card->setFocus();
    QTest::keyClick(&w.window, Qt::Key_Return);
    EXPECT_EQ(answered(session.settledResponses(1)), "p1 allow");
}

// Two ways for one gesture to spill over onto the following request are tried in turn: a key that
// stays down, then the second click of a double click. After each, only the request the gesture
// began on may have been answered.
TEST(PermissionPromptCard, AHeldReturnOrADoubleClickNeverAnswersTheNextRequest)
{
    PromptSession session;
    // Each "wait control_response" holds the next request back until the child has read an answer.
    // So answering p1 brings up p2, answering p2 brings up p3, and p3 then stays open.
    ASSERT_TRUE(session.openTurn({
        u"out "_s + PromptSession::permissionLine(u"p1"_s, u"Bash"_s, kBashInput, false),
        u"wait control_response"_s,
        u"out "_s +
            PromptSession::permissionLine(u"p2"_s, u"Bash"_s, QJsonObject{{"command", "rm -rf out"}}, false),
        u"wait control_response"_s,
        u"out "_s + PromptSession::permissionLine(u"p3"_s, u"Bash"_s, QJsonObject{{"command", "ls"}}, false),
        u"wait never"_s,
    }));
    ASSERT_TRUE(waitPending(session, u"p1"_s));
    CardWindow w(session);
    ASSERT_TRUE(w.waitArmed());
    w.card->setFocus();

    // Return goes down once and keeps repeating while the next request arrives.
    QTest::simulateEvent(&w.window, true, Qt::Key_Return, Qt::NoModifier, u"\r"_s, false);
    ASSERT_TRUE(waitPending(session, u"p2"_s));
    EXPECT_EQ(w.card->request().requestId, u"p2"_s) << "the card shows the newer request at once";
    // Twenty repeats 30 ms apart hold the key for about 600 ms with p2 on show. They are flagged
    // as auto-repeat, which is what tells them from a new press, and the release comes only after
    // the last one.
    for (int i = 0; i < 20; ++i)
        QTest::simulateEvent(&w.window, true, Qt::Key_Return, Qt::NoModifier, u"\r"_s, true, 30);
    QTest::simulateEvent(&w.window, false, Qt::Key_Return, Qt::NoModifier, u"\r"_s, false);
    EXPECT_EQ(answered(session.responses(1)), "p1 allow");

    // A deliberate answer to what is now shown, then a double click whose second half lands on p3. That half
    // comes as p3 is shown, as a quick hand's does, within the double-click interval on any machine: clicked
    // only after the test has seen p3, a loaded runner could take longer than that to get there.
    ASSERT_TRUE(w.waitArmed());
    // Serves twice: it limits the slot to a single click, and it proves afterwards that the click
    // took place.
    bool secondHalf = false;
    const QMetaObject::Connection landsOnP3 =
        QObject::connect(session.chat.get(), &ProjectChat::pendingPermissionChanged, &w.window, [&] {
            const auto pending = session.chat->pendingPermission();
            if (secondHalf || !pending || pending->requestId != u"p3"_s)
                return;
            secondHalf = true;
            // Clicks allow although the first half was on deny, so an answer leaking through would
            // stand out as "p3 allow".
            QTest::mouseClick(w.card->allowButton(), Qt::LeftButton);
        });
    QTest::mouseClick(w.card->denyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitPending(session, u"p3"_s));
    // The slot holds references to locals of this test, so it is cut off as soon as it has done
    // its work.
    QObject::disconnect(landsOnP3);
    // Without this check the test would also pass if p3 had come up and no second click had ever
    // been made.
    ASSERT_TRUE(secondHalf);
    // Settling on two responses leaves time for a wrong third one to be recorded, and the next
    // line confirms that p3 is still waiting for its answer.
    EXPECT_EQ(answered(session.settledResponses(2)), "p1 allow; p2 deny");
    EXPECT_EQ(session.chat->pendingPermission()->requestId, u"p3"_s);
}

// A click is a press and a release, and here the request changes between the two. The release must
// not count for p2, and p1 must still get a reply of its own, so the child sees two denials with
// different reasons.
TEST(PermissionPromptCard, APressBegunOnAReplacedRequestDoesNotAnswerTheNewOne)
{
    PromptSession session;
    ASSERT_TRUE(session.openTurn(
        {u"out "_s + PromptSession::permissionLine(u"p1"_s, u"Bash"_s, kBashInput, true), u"wait never"_s}));
    ASSERT_TRUE(waitPending(session, u"p1"_s));
    CardWindow w(session);
    ASSERT_TRUE(w.waitArmed());

    QTest::mousePress(w.card->allowButton(), Qt::LeftButton);
    // The line goes straight into the session instead of coming from the child. That lets p2
    // replace p1 at an exact moment, while the mouse button is down and p1 has no answer.
    session.chat->dispatch().handleLine(
        PromptSession::permissionLine(u"p2"_s, u"Edit"_s, QJsonObject{{"file_path", "/etc/passwd"}}, true));
    // The button stays held past the new request's double-click interval before it is let go.
    ASSERT_TRUE(w.waitArmed());
    QTest::mouseRelease(w.card->allowButton(), Qt::LeftButton);
    // The title names p2's tool after the release, so the card has moved on to the new request and
    // still shows it.
    EXPECT_EQ(w.card->titleLabel()->text(), u"Edit 실행 권한이 필요합니다"_s);

    ASSERT_TRUE(w.waitArmed());
    // A complete click, pressed and released on p2, is a proper answer and must work even though
    // the earlier release was ignored.
    QTest::mouseClick(w.card->denyButton(), Qt::LeftButton);
    const QList<QJsonObject> responses = session.settledResponses(2);
    EXPECT_EQ(answered(responses), "p1 deny; p2 deny");
    ASSERT_EQ(responses.size(), 2);
    // Both behaviors are "deny", so the messages show who decided: p1 was turned down by the
    // session because a new request replaced it, p2 by the user.
    EXPECT_EQ(PromptSession::decisionOf(responses[0]).value(u"message"_s).toString(),
              u"새 권한 요청으로 대체됨"_s);
    EXPECT_EQ(PromptSession::decisionOf(responses[1]).value(u"message"_s).toString(),
              u"사용자가 거부했습니다"_s);
}

// Three stages share the one request: keys in an inactive pane, keys in the editor of an active
// pane, then a mouse click in an inactive pane. Only the last may answer, so p1 has to stay
// pending up to there.
TEST(PermissionPromptCard, KeysActOnlyWhileThePaneIsActiveAndNeverInsideAnEditor)
{
    PromptSession session;
    ASSERT_TRUE(session.openTurn(
        {u"out "_s + PromptSession::permissionLine(u"p1"_s, u"Bash"_s, kBashInput, false), u"wait never"_s}));
    ASSERT_TRUE(waitPending(session, u"p1"_s));
    CardWindow w(session, false);
    // Waiting here rules out the delay as the reason for the silence that follows; what remains is
    // the inactive pane.
    ASSERT_TRUE(w.waitArmed());
    w.card->setFocus();
    QTest::keyClick(&w.window, Qt::Key_Return);
    QTest::keyClick(&w.window, Qt::Key_Escape);
    // With a count of 0 no response is waited for, only the child reading everything written so
    // far. An empty list therefore means that nothing was sent, not that it was late.
    EXPECT_TRUE(session.settledResponses().isEmpty());

    // Typing a message, pressing Return or Escape in the composer answers nothing: the keys are the
    // composer's (send, dismiss its popup, interrupt).
    w.card->setActive(true);
    w.editor->setFocus();
    QTest::keyClicks(w.editor, u"hello"_s);
    QTest::keyClick(w.editor, Qt::Key_Return);
    QTest::keyClick(w.editor, Qt::Key_Escape);
    EXPECT_TRUE(session.settledResponses().isEmpty());
    // The line break shows that Return reached the editor and did its usual work there, and that
    // Escape left the text alone.
    EXPECT_EQ(w.editor->toPlainText(), u"hello\n"_s);
    w.card->setActive(false);
    // Being inactive silences the keys only. A click on a button is unambiguous and answers in any
    // pane.
    QTest::mouseClick(w.card->allowButton(), Qt::LeftButton);
    EXPECT_EQ(answered(session.responses(1)), "p1 allow");
}

// The height is the content's, held between one line and ten. With a line of 14, content 0 gives
// 14, 139 stays 139 just below the limit, and 500 is cut to 10 * 14 = 140. A line height of 0 puts
// the lower bound at 18 and sets no ten-line limit on content of 30.
TEST(PermissionPromptCard, DetailBoxHeightFollowsOneLineAndTheTextUpToTenLines)
{
    struct Case {
        qreal line;
        qreal content;
        qreal expected;
    };
    const Case cases[] = {
        {0, 0, 18}, {0, 30, 30}, {14, 0, 14}, {14, 42, 42}, {14, 139, 139}, {14, 500, 140},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PermissionPromptCard::detailBoxHeight(c.line, c.content), c.expected)
            << c.line << " " << c.content;
}

TEST(PermissionPromptCard, TheDetailBoxIsAsTallAsItsLinesUpToTenThenScrolls)
{
    PromptSession session;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The request is put together by hand and no turn is opened: the card needs a chat to point
    // to, but nothing is answered in this test.
    PermissionRequest request{u"r"_s,           u"Bash"_s, u"Bash"_s,    std::nullopt, u"ls"_s,
                              u"command: ls"_s, u"{}"_s,   std::nullopt, false};
    auto* card = new PermissionPromptCard(session.chat.get(), request, true);
    layout->addWidget(card);
    // The stretch takes the height left over in the tall window. Without it the card could be
    // given more than it asks for, and the measured box would say little about its own size.
    layout->addStretch(1);
    window.resize(900, 900);
    window.show();
    QTextEdit* box = card->detailView();
    // Measured from the box's own font, so the expected heights hold whatever font the platform
    // supplies.
    const auto lineHeight = [box] { return box->fontMetrics().lineSpacing(); };

    struct Case {
        int lines;
        int shownLines;
        bool scrolls;
    };
    // Empty text still takes one line, and 25 lines show as ten with a scroll range. The same card
    // goes through all sizes, so it has to shrink and grow again as well as start out right.
    for (const Case& c : {Case{0, 1, false}, Case{1, 1, false}, Case{3, 3, false}, Case{25, 10, true}}) {
        SCOPED_TRACE(c.lines);
        QStringList text;
        for (int i = 1; i <= c.lines; ++i)
            text << u"key%1: value"_s.arg(i);
        // Every round gets an id of its own, so the card sees a new request and not the old one
        // once more.
        request.requestId = u"r%1"_s.arg(c.lines);
        request.detail = text.join(u'\n');
        card->setRequest(request);
        // Layout changes are applied through posted events, so the heights are right only after
        // these have run.
        QApplication::processEvents();
        // The tolerance grows with the text, one pixel a line and one more, to absorb fractional
        // line heights: 3 lines may be off by 4 pixels, 10 lines by 11.
        EXPECT_NEAR(box->height(), c.shownLines * lineHeight(), c.shownLines + 1);
        EXPECT_EQ(box->verticalScrollBar()->maximum() > 0, c.scrolls);
        EXPECT_EQ(box->toPlainText(), request.detail);
    }
}

// Tool name and detail hold markup and an entity on purpose. If a widget read them as rich text,
// the tags would vanish and "&amp;" would turn into "&", so the exact comparisons would fail.
TEST(PermissionPromptCard, AgentTextIsShownAsWrittenAndSpokenFromItsFirstLine)
{
    PromptSession session;
    PermissionRequest request{
        u"r"_s,       u"Bash"_s,         u"<b>Bash</b>"_s,
        std::nullopt, u"summary line"_s, u"\n\ncommand: echo <i>hi</i> &amp;\nother: x"_s,
        u"{}"_s,      u"[]"_s,           true};
    PermissionPromptCard card(session.chat.get(), request, true);
    card.show();
    EXPECT_EQ(card.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.titleLabel()->text(), u"<b>Bash</b> 실행 권한이 필요합니다"_s);
    EXPECT_EQ(card.detailView()->toPlainText(), request.detail);
    EXPECT_FALSE(card.detailView()->acceptRichText());
    // The spoken name takes the first line of the detail that has text: the two leading line
    // breaks are skipped and "other: x" is left out. The remote origin is spoken as well, so it
    // does not depend on seeing the badge.
    EXPECT_EQ(card.accessibleName(),
              u"<b>Bash</b> 실행 권한 요청, 원격 요청: command: echo <i>hi</i> &amp;"_s);
    EXPECT_TRUE(card.remoteBadge()->isVisible());
    EXPECT_EQ(card.remoteBadge()->text(), u"원격 요청"_s);
    EXPECT_EQ(card.remoteBadge()->toolTip(),
              u"메신저(Slack/Telegram) 메시지에서 시작된 턴 — 승인은 이 머신에서만 가능합니다"_s);

    // Detail made only of line breaks has no line to speak, so the label falls back to the
    // summary. With remote off, the remote part goes too.
    request.detail = u"\n\n\n"_s;
    request.remote = false;
    EXPECT_EQ(PermissionPromptCard::accessibilityLabel(request),
              u"<b>Bash</b> 실행 권한 요청: summary line"_s);
}

// One card is first shown without suggestions and then given a request that has them, so the
// button must appear on a card already on screen.
TEST(PermissionPromptCard, AlwaysAllowIsOfferedOnlyWithTheCliSuggestionsBetweenTheSpaceAndAllow)
{
    PromptSession session;
    PermissionRequest request{u"r"_s,           u"Bash"_s, u"Bash"_s,    std::nullopt, u"ls"_s,
                              u"command: ls"_s, u"{}"_s,   std::nullopt, false};
    PermissionPromptCard card(session.chat.get(), request, true);
    // The card's height depends on its width because text wraps, so it is asked for the height
    // that goes with 900.
    card.resize(900, card.heightForWidth(900));
    card.show();
    QApplication::processEvents();
    EXPECT_FALSE(card.allowAlwaysButton()->isVisible());
    EXPECT_FALSE(card.remoteBadge()->isVisible());
    request.requestId = u"r2"_s;
    // An empty array is enough to bring the button up: what counts is that the request has
    // suggestions at all, not what they hold.
    request.rawSuggestionsJSON = u"[]"_s;
    card.setRequest(request);
    QApplication::processEvents();
    ASSERT_TRUE(card.allowAlwaysButton()->isVisible());
    // Positions are mapped to the window, since x() alone is relative to the parent and could not
    // be compared between buttons in different containers.
    const auto x = [](QWidget* w) { return w->mapTo(w->window(), QPoint()).x(); };
    // More than 50 pixels must lie between the right edge of deny and the left edge of allow
    // always; that is the space that keeps refusing apart from the two allowing buttons.
    EXPECT_LT(x(card.denyButton()) + card.denyButton()->width() + 50, x(card.allowAlwaysButton()));
    EXPECT_LT(x(card.allowAlwaysButton()), x(card.allowButton()));
    EXPECT_EQ(card.denyButton()->toolTip(), u"이번 요청을 거부합니다"_s);
    EXPECT_EQ(card.allowButton()->toolTip(), u"이번 한 번 허용합니다"_s);
    EXPECT_EQ(
        card.allowAlwaysButton()->toolTip(),
        u"이 명령을 프로젝트 설정(.claude/settings.local.json)에 허용으로 저장 — 다음부터 안 묻습니다"_s);
}
