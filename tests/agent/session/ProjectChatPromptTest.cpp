// Permission and question prompts: what becomes pending, what is answered on the child's input, and what
// is refused on its own.

#include "agent/ChatHarness.h"
#include "agent/StreamRecords.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;
using Send = ChatHarness::Send;

namespace {

// Session prompts are tested from the wire inwards: raw stream lines go in through
// `dispatch().handleLine`, the pending permission or question is inspected, a choice is made, and
// the records written back to the child are read with `writtenAfterPrompt`. A turn has to be open
// before any prompt line is fed, because the kind of turn decides whether the prompt is raised,
// refused or marked remote. The small helpers unwrap a written answer, whose id and decision sit
// at different depths. Each case builds its own harness, so no pending prompt or written record
// leaks into the next. The last test drives a scripted child instead of injected lines, since it
// depends on when that child ends.
QJsonObject responseOf(const QJsonObject& record)
{
    return record.value(u"response"_s).toObject();
}

QString requestIdOf(const QJsonObject& record)
{
    return responseOf(record).value(u"request_id"_s).toString();
}

// The decision is a second `response` object nested inside the outer one, beside `request_id`. Qt
// returns an empty object for a missing key, so a malformed answer shows up as a failed
// comparison, not a crash.
QJsonObject decisionOf(const QJsonObject& record)
{
    return responseOf(record).value(u"response"_s).toObject();
}

// A request that carries the CLI's suggestions: one allow rule (to be kept, with its destination forced to
// the local settings) unless `withAllowRule` is false, and one deny rule (to be dropped).
QString requestWithSuggestions(const QString& id, bool withAllowRule = true)
{
    // The deny rule is present in both variants, so a request without an allow rule still carries
    // a non-empty suggestion list.
    QJsonArray suggestions{QJsonObject{{"type", "addRules"}, {"behavior", "deny"}}};
    // With the allow rule the list is [allow, deny]. Its destination is "session" on purpose: the
    // answer is expected to say "localSettings", so passing the rule through unchanged would fail
    // the test.
    if (withAllowRule)
        suggestions.prepend(
            QJsonObject{{"type", "addRules"}, {"behavior", "allow"}, {"destination", "session"}});
    return R::line(QJsonObject{{"type", "control_request"},
                               {"request_id", id},
                               {"request", QJsonObject{{"subtype", "can_use_tool"},
                                                       {"tool_name", "Bash"},
                                                       {"display_name", "Bash"},
                                                       {"input", QJsonObject{{"command", "mkdir x"}}},
                                                       {"permission_suggestions", suggestions}}}});
}

} // namespace

// Runs every permission choice through the same request and checks the answer's shape, the
// activity text and that a repeated choice writes nothing more.
TEST(ProjectChatPrompt, EachChoiceWritesExactlyOneAnswer)
{
    // `allowRuleOffered` shapes the incoming request, while `rules` says whether the answer must
    // carry `updatedPermissions`. They are separate because an offered rule is only used by "allow
    // always".
    struct Case {
        const char* name;
        PermissionChoice choice;
        bool allowRuleOffered;
        QString behavior;
        bool rules;
        QString activity;
    };
    // In the third row the suggestions are just [deny]; dropping that leaves nothing to keep, so
    // "allow always" has to come out the same as "allow once".
    const Case cases[] = {
        {"allow once", PermissionChoice::allowOnce, true, u"allow"_s, false, u"승인됨 — 도구 실행 중…"_s},
        {"allow always", PermissionChoice::allowAlways, true, u"allow"_s, true, u"승인됨 — 도구 실행 중…"_s},
        {"allow always with no allow rule offered is a plain allow", PermissionChoice::allowAlways, false,
         u"allow"_s, false, u"승인됨 — 도구 실행 중…"_s},
        {"deny", PermissionChoice::deny, true, u"deny"_s, false, u"거부 전달됨 — 계속 진행 중…"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        ASSERT_TRUE(h.openTurn());
        h.chat->dispatch().handleLine(requestWithSuggestions(u"req-1"_s, c.allowRuleOffered));
        // Must be an ASSERT, as the next line dereferences the pending request.
        ASSERT_TRUE(h.chat->pendingPermission());
        EXPECT_EQ(h.chat->pendingPermission()->summary, u"mkdir x"_s);
        EXPECT_EQ(h.chat->currentActivity(), u"권한 승인 대기 중…"_s);
        ASSERT_EQ(h.permissionWaits.size(), 1);
        h.chat->respondToPermission(c.choice);
        // The second call is deliberate: the first one already cleared the pending request, so
        // this one must find nothing to answer. The size check of 1 below proves it.
        h.chat->respondToPermission(c.choice);
        EXPECT_FALSE(h.chat->pendingPermission());
        EXPECT_EQ(h.chat->currentActivity(), c.activity);
        const QList<QJsonObject> written = h.writtenAfterPrompt(1);
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(written[0].value(u"type"_s).toString(), u"control_response"_s);
        EXPECT_EQ(requestIdOf(written[0]), u"req-1"_s);
        const QJsonObject decision = decisionOf(written[0]);
        EXPECT_EQ(decision.value(u"behavior"_s).toString(), c.behavior);
        // An allow has to hand the tool input back, here the original command untouched; a deny
        // carries a message instead.
        if (c.behavior == u"allow"_s)
            EXPECT_EQ(decision.value(u"updatedInput"_s).toObject(), (QJsonObject{{"command", "mkdir x"}}));
        else
            EXPECT_EQ(decision.value(u"message"_s).toString(), u"사용자가 거부했습니다"_s);
        // Tests for the key itself, so an empty rules array in a plain allow or a deny would also
        // fail.
        EXPECT_EQ(decision.contains(u"updatedPermissions"_s), c.rules);
        if (c.rules) {
            const QJsonArray rules = decision.value(u"updatedPermissions"_s).toArray();
            // Two suggestions went in and one comes out: the deny rule was filtered away.
            ASSERT_EQ(rules.size(), 1);
            EXPECT_EQ(rules[0].toObject().value(u"destination"_s).toString(), u"localSettings"_s);
        }
    }
}

// In a programmatic turn nobody can answer, so prompts are denied at once and never become
// pending.
TEST(ProjectChatPrompt, NonInteractiveRunsRefuseEveryPromptOnTheirOwn)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn(Send::programmatic));
    h.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    h.chat->dispatch().handleLine(R::question(u"q1"_s));
    // A question without an id can not be answered and leaves no note.
    QJsonObject idless = QJsonDocument::fromJson(R::question(u"x"_s).toUtf8()).object();
    // Starts from a valid question and removes only the id, so the missing id is the sole reason
    // for the different outcome.
    idless.remove(u"request_id"_s);
    h.chat->dispatch().handleLine(R::line(idless));
    // Three prompts were fed but two answers are expected, in arrival order; the question without
    // an id gets none.
    const QList<QJsonObject> written = h.writtenAfterPrompt(2);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(requestIdOf(written[0]), u"p1"_s);
    EXPECT_EQ(decisionOf(written[0]).value(u"message"_s).toString(), u"비대화형 실행 — 자동 거부"_s);
    EXPECT_EQ(requestIdOf(written[1]), u"q1"_s);
    EXPECT_EQ(decisionOf(written[1]).value(u"message"_s).toString(), u"비대화형 실행 — 질문 자동 거부"_s);
    EXPECT_FALSE(h.chat->pendingPermission());
    EXPECT_FALSE(h.chat->pendingQuestion());
    // The activity still shows the starting text, so no waiting state was left behind by the
    // refused prompts.
    EXPECT_EQ(h.chat->currentActivity(), u"시작 중…"_s);
    // Two questions arrived, yet one skip is recorded: the permission refusal and the question
    // without an id add no entry.
    EXPECT_EQ(
        h.unattendedSkips,
        QStringList{
            u"무인 실행 중 결정 질문(AskUserQuestion) 자동 스킵 — 이 일이 무인 반복에 부적합할 수 있음"_s});
    EXPECT_EQ(
        h.rows().filter(u"activity:⚠️ 무인 실행 중 에이전트가 결정을 물었으나"_s).size(),
        1);
}

// Checks how chosen options and free text are folded into one answer string, and that answering
// with nothing still lets the tool proceed.
TEST(ProjectChatPrompt, QuestionIsAnsweredWithTheChosenOptions)
{
    struct Case {
        QList<QuestionAnswer> answers;
        QJsonObject expectedAnswers;
        QString activity;
    };
    // In the first row option "B" and the free text "  more  " become "B, more": the text is
    // trimmed, then joined with a comma, under the question's own text as key. The second row
    // passes no answers and expects an empty object with its own activity text.
    const Case cases[] = {
        {{QuestionAnswer{{u"B"_s}, u"  more  "_s}},
         QJsonObject{{"Which?", "B, more"}},
         u"답 전달됨 — 계속 진행 중…"_s},
        {{}, QJsonObject{}, u"답 없이 진행 — 계속 진행 중…"_s},
    };
    for (const Case& c : cases) {
        ChatHarness h;
        ASSERT_TRUE(h.openTurn());
        h.chat->dispatch().handleLine(R::question(u"q1"_s));
        ASSERT_TRUE(h.chat->pendingQuestion());
        EXPECT_EQ(h.chat->currentActivity(), u"질문 답변 대기 중…"_s);
        EXPECT_EQ(h.questionWaits.size(), 1);
        h.chat->respondToQuestion(c.answers);
        EXPECT_FALSE(h.chat->pendingQuestion());
        EXPECT_EQ(h.chat->currentActivity(), c.activity);
        const QList<QJsonObject> written = h.writtenAfterPrompt(1);
        ASSERT_EQ(written.size(), 1);
        const QJsonObject decision = decisionOf(written[0]);
        EXPECT_EQ(decision.value(u"behavior"_s).toString(), u"allow"_s);
        EXPECT_EQ(decision.value(u"updatedInput"_s).toObject().value(u"answers"_s).toObject(),
                  c.expectedAnswers);
        // The original question list travels back together with the answers.
        EXPECT_EQ(decision.value(u"updatedInput"_s).toObject().value(u"questions"_s).toArray().size(), 1);
    }
}

// Only one prompt can be pending across both kinds. The sequence p1, p1, p2, q1, q2, p3 must deny
// p1, p2, q1 and q2 in that order and leave p3 open.
TEST(ProjectChatPrompt, ANewerRequestReplacesThePendingOneWithADenial)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    h.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    // Repeating the same id is not a replacement: it raises another wait signal but writes no
    // denial, which is why p1 appears once in the expected list.
    h.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    EXPECT_EQ(h.permissionWaits.size(), 2) << "the same request announces itself again";
    h.chat->dispatch().handleLine(R::permissionRequest(u"p2"_s));
    EXPECT_EQ(h.chat->pendingPermission()->requestId, u"p2"_s);
    h.chat->dispatch().handleLine(R::question(u"q1"_s));
    EXPECT_FALSE(h.chat->pendingPermission());
    h.chat->dispatch().handleLine(R::question(u"q2"_s));
    h.chat->dispatch().handleLine(R::permissionRequest(u"p3"_s));
    EXPECT_FALSE(h.chat->pendingQuestion());
    EXPECT_EQ(h.chat->pendingPermission()->requestId, u"p3"_s);

    const QList<QJsonObject> written = h.writtenAfterPrompt(4);
    ASSERT_EQ(written.size(), 4);
    // The message depends on the newcomer's kind and on whether it matches the kind it displaces,
    // so the four rows cover all four pairings.
    const std::pair<QString, QString> expected[] = {
        {u"p1"_s, u"새 권한 요청으로 대체됨"_s},
        {u"p2"_s, u"질문 요청으로 대체됨"_s},
        {u"q1"_s, u"새 질문 요청으로 대체됨"_s},
        {u"q2"_s, u"권한 요청으로 대체됨"_s},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(requestIdOf(written[i]), expected[i].first);
        EXPECT_EQ(decisionOf(written[i]).value(u"behavior"_s).toString(), u"deny"_s);
        EXPECT_EQ(decisionOf(written[i]).value(u"message"_s).toString(), expected[i].second);
    }
}

TEST(ProjectChatPrompt, UnreadableRequestsAreDeniedAndLeaveThePendingPromptAlone)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    h.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    // Both bad requests keep an id, so they can be answered: this one has an unsupported subtype,
    // the next has no `request` object at all.
    h.chat->dispatch().handleLine(R::line(QJsonObject{{"type", "control_request"},
                                                      {"request_id", "other-subtype"},
                                                      {"request", QJsonObject{{"subtype", "mcp_message"}}}}));
    h.chat->dispatch().handleLine(
        R::line(QJsonObject{{"type", "control_request"}, {"request_id", "no-request"}}));
    // p1 must still be waiting: an unreadable request is refused on its own and does not count as
    // a newer prompt.
    EXPECT_EQ(h.chat->pendingPermission()->requestId, u"p1"_s);
    const QList<QJsonObject> written = h.writtenAfterPrompt(2);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(requestIdOf(written[0]), u"other-subtype"_s);
    EXPECT_EQ(requestIdOf(written[1]), u"no-request"_s);
    for (const QJsonObject& w : written)
        EXPECT_EQ(decisionOf(w).value(u"message"_s).toString(), u"해석할 수 없는 권한 요청 — 자동 거부"_s);
}

TEST(ProjectChatPrompt, WithdrawnRequestClearsItsCardWithoutAnAnswer)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    h.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    const auto cancel = [](const QString& id) {
        return R::line(QJsonObject{{"type", "control_cancel_request"}, {"request_id", id}});
    };
    h.chat->dispatch().handleLine(cancel(u"someone-else"_s));
    EXPECT_TRUE(h.chat->pendingPermission()) << "only the card with that id goes away";
    h.chat->dispatch().handleLine(cancel(u"p1"_s));
    EXPECT_FALSE(h.chat->pendingPermission());
    EXPECT_NE(h.chat->currentActivity(), u"권한 승인 대기 중…"_s);
    h.chat->dispatch().handleLine(R::question(u"q1"_s));
    h.chat->dispatch().handleLine(cancel(u"q1"_s));
    EXPECT_FALSE(h.chat->pendingQuestion());
    // Late answers to both withdrawn prompts must do nothing, so that the written list stays
    // empty.
    h.chat->respondToPermission(PermissionChoice::allowOnce);
    h.chat->respondToQuestion({});
    EXPECT_TRUE(h.writtenAfterPrompt(0).isEmpty()) << "a withdrawn request is never answered";
    // The cancel records, including the one whose id matched nothing, must be recognised and not
    // counted as unknown.
    EXPECT_TRUE(h.chat->streamObservation().unknownCounts.isEmpty());
}

// The request line is the same as in a local turn, so the remote mark can only come from how the
// turn was sent.
TEST(ProjectChatPrompt, RemotePromptsAreRaisedAndAnsweredAsRemote)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn(Send::remote));
    h.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    ASSERT_TRUE(h.chat->pendingPermission());
    EXPECT_TRUE(h.chat->pendingPermission()->remote);
    EXPECT_TRUE(h.permissionWaits.front().remote);
    h.chat->respondToPermission(PermissionChoice::deny);
    // After a denial a remote turn shows its own activity text, not the "denied" text of a local
    // turn.
    EXPECT_EQ(h.chat->currentActivity(), u"원격 요청 처리 중…"_s);
}

// Here no background task was started before the result, unlike in the next test, so the end of
// the turn drops the card and sends no denial.
TEST(ProjectChatPrompt, TurnEndClearsPendingPromptsWithoutWriting)
{
    ChatHarness h;
    ASSERT_TRUE(h.openTurn());
    h.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    h.chat->dispatch().handleLine(R::result(u"done"_s));
    EXPECT_FALSE(h.chat->pendingPermission());
    EXPECT_TRUE(h.writtenAfterPrompt(0).isEmpty());
}

// A background agent of a child that keeps listening after the turn may still be waiting on its prompt:
// the card must stay answerable on that child until the child's input closes, or the CLI waits forever.
TEST(ProjectChatPrompt, PromptOfAListeningChildOutlivesTheTurnUntilItsChildEnds)
{
    const auto out = [](const QString& line) { return u"out "_s + line; };
    // Order matters: the child waits for the user message, starts a background task, raises the
    // prompt and only then reports the result, so the turn ends with the prompt still open.
    const QStringList raisedDuringTurn{u"wait \"type\":\"user\""_s,
                                       out(R::taskRecord(u"t1"_s, u"task_started"_s)),
                                       out(R::permissionRequest(u"bg-1"_s)), out(R::result(u"first"_s))};
    {
        SCOPED_TRACE("answered after the turn ended");
        ChatHarness h;
        h.fake->setScript(raisedDuringTurn + QStringList{u"wait never"_s});
        h.chat->send(u"one"_s);
        ASSERT_TRUE(h.waitIdle());
        ASSERT_TRUE(h.chat->pendingPermission());
        EXPECT_EQ(h.chat->pendingPermission()->requestId, u"bg-1"_s);
        h.chat->respondToPermission(PermissionChoice::allowOnce);
        const QList<QJsonObject> written = h.writtenAfterPrompt(1);
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(requestIdOf(written[0]), u"bg-1"_s);
    }
    {
        SCOPED_TRACE("answered during the next turn on the same child");
        ChatHarness h;
        h.fake->setScript(raisedDuringTurn + QStringList{u"wait never"_s});
        h.chat->send(u"one"_s);
        ASSERT_TRUE(h.waitIdle());
        // The second message is written before the answer, so two records follow the first prompt:
        // the user record, then the decision for bg-1.
        h.chat->send(u"two"_s);
        ASSERT_TRUE(h.chat->pendingPermission());
        h.chat->respondToPermission(PermissionChoice::deny);
        const QList<QJsonObject> written = h.writtenAfterPrompt(2);
        ASSERT_EQ(written.size(), 2);
        EXPECT_EQ(written[0].value(u"type"_s).toString(), u"user"_s);
        EXPECT_EQ(requestIdOf(written[1]), u"bg-1"_s);
        // A single run proves that the second turn reused the child that is waiting for the
        // answer.
        EXPECT_EQ(h.fake->runCount(), 1);
    }
    {
        SCOPED_TRACE("the child ends before anyone answers");
        ChatHarness h;
        h.fake->setScript(raisedDuringTurn + QStringList{u"sleep 100"_s, u"exit 0"_s});
        h.chat->send(u"one"_s);
        ASSERT_TRUE(h.waitIdle());
        // Polls because the child exits some time after the session goes idle; the card has to
        // vanish at that exit with no one answering.
        EXPECT_TRUE(TestWait::until([&] { return !h.chat->pendingPermission(); }));
    }
}
