/*
 * Turns one control-request line into the refusals to write at once and the prompt to keep
 * pending, and turns the user's choice into a decision or a status text. Permission and question
 * requests share one template and differ in the parser and the three messages they pass to it.
 * Nothing is stored here: the caller passes the pending request in, writes the returned lines and
 * keeps the new prompt.
 */
#include "ProjectChatPrompts.h"

#include "ProjectChatRecords.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The deny messages of one kind of prompt.
struct DenyTexts {
    QString nonInteractive;
    QString replaced;
    QString unreadable;
};

template <typename Request, typename Parse>
ProjectChatPrompts::ControlOutcome<Request> outcomeOf(const QString& line, bool interactive, bool remote,
                                                      const std::optional<Request>& pending, Parse parse,
                                                      const DenyTexts& texts)
{
    ProjectChatPrompts::ControlOutcome<Request> outcome;
    // Without an interactive user the parser is not called, so even a well-formed request goes
    // down the refusal path.
    std::optional<Request> request = interactive ? parse(line, remote) : std::nullopt;
    if (!request) {
        // A request that can not become a prompt is refused at once, when it can be named.
        if (const auto id = ProjectChatRecords::parseControlRequestId(line))
            outcome.denyLines << ProjectChatPrompts::denyLine(*id, interactive ? texts.unreadable
                                                                               : texts.nonInteractive);
        // The request that was already pending is neither denied nor returned here, so dropping it
        // because `newPending` is empty would leave it unanswered.
        return outcome;
    }
    // The displaced request still needs an answer, so it is denied. With "a" pending, a new "b"
    // gives one deny line for "a"; a second "a" gives none, because a denial would answer the
    // request the new prompt is for.
    if (pending && pending->requestId != request->requestId)
        outcome.denyLines << ProjectChatPrompts::denyLine(pending->requestId, texts.replaced);
    outcome.newPending = std::move(request);
    return outcome;
}

} // namespace

ProjectChatPrompts::ControlOutcome<PermissionRequest>
ProjectChatPrompts::controlRequestOutcome(const QString& line, bool interactive, bool remote,
                                          const std::optional<PermissionRequest>& pending)
{
    return outcomeOf(line, interactive, remote, pending, &ProjectChatRecords::parsePermissionRequest,
                     {u"비대화형 실행 — 자동 거부"_s, u"새 권한 요청으로 대체됨"_s,
                      u"해석할 수 없는 권한 요청 — 자동 거부"_s});
}

ProjectChatPrompts::ControlOutcome<QuestionRequest>
ProjectChatPrompts::questionRequestOutcome(const QString& line, bool interactive, bool remote,
                                           const std::optional<QuestionRequest>& pending)
{
    return outcomeOf(line, interactive, remote, pending, &ProjectChatRecords::parseQuestionRequest,
                     {u"비대화형 실행 — 질문 자동 거부"_s, u"새 질문 요청으로 대체됨"_s,
                      u"해석할 수 없는 질문 요청 — 자동 거부"_s});
}

QString ProjectChatPrompts::denyLine(const QString& requestId, const QString& message)
{
    // encodeControlResponse returns no LF, so it is added here.
    return ProjectChatRecords::encodeControlResponse(requestId, PermissionDecision::deny(message)) + u'\n';
}

PermissionDecision ProjectChatPrompts::permissionDecision(const PermissionRequest& request,
                                                          PermissionChoice choice)
{
    switch (choice) {
    case PermissionChoice::allowOnce:
        return PermissionDecision::allow(request.rawInputJSON);
    case PermissionChoice::allowAlways:
        // When the request carried no usable rules, "always" can only allow this one call.
        return request.rawSuggestionsJSON ? PermissionDecision::allowWithPermissions(
                                                request.rawInputJSON, *request.rawSuggestionsJSON)
                                          : PermissionDecision::allow(request.rawInputJSON);
    case PermissionChoice::deny:
        break;
    }
    // Refusal is the value after the switch, so a choice outside the listed cases would deny
    // rather than allow.
    return PermissionDecision::deny(u"사용자가 거부했습니다"_s);
}

QString ProjectChatPrompts::activityAfterPermission(const PermissionRequest& request, PermissionChoice choice)
{
    if (request.remote)
        return u"원격 요청 처리 중…"_s;
    return choice == PermissionChoice::deny ? u"거부 전달됨 — 계속 진행 중…"_s : u"승인됨 — 도구 실행 중…"_s;
}

QString ProjectChatPrompts::activityAfterQuestion(const QuestionRequest& request,
                                                  const QList<QuestionAnswer>& answers)
{
    if (request.remote)
        return u"원격 요청 처리 중…"_s;
    // Free text is trimmed as in encodeQuestionUpdatedInput, so an answer of spaces counts as none
    // in both places.
    const bool answered = std::any_of(answers.begin(), answers.end(), [](const QuestionAnswer& a) {
        return !a.selected.isEmpty() || !a.other.trimmed().isEmpty();
    });
    return answered ? u"답 전달됨 — 계속 진행 중…"_s : u"답 없이 진행 — 계속 진행 중…"_s;
}

QString ProjectChatPrompts::unattendedQuestionNote()
{
    return u"⚠️ 무인 실행 중 에이전트가 결정을 물었으나(AskUserQuestion) "
           u"답할 사람이 없어 자동으로 건너뛰었습니다 — "
           u"결정 질문이 잦은 일은 무인 반복보다 대화형 실행이 맞습니다."_s;
}

QString ProjectChatPrompts::unattendedQuestionSkip()
{
    return u"무인 실행 중 결정 질문(AskUserQuestion) 자동 스킵 — 이 일이 무인 반복에 부적합할 수 있음"_s;
}
