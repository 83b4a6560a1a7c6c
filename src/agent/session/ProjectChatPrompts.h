#pragma once
// The decisions of the prompt flow as pure operations: what a control request of the CLI leads to (the
// answers to write at once and the prompt to show), the answer that a choice on a permission card gives,
// and the status line after an answer. ProjectChat calls them and keeps the prompts they make pending.

#include "PermissionChoice.h"
#include "PermissionDecision.h"
#include "PermissionRequest.h"
#include "QuestionAnswer.h"
#include "QuestionRequest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ProjectChatPrompts {

// What a control request leads to: answers to write now (each a whole line) and the prompt to show.
template <typename Request> struct ControlOutcome {
    QStringList denyLines;
    std::optional<Request> newPending;
    bool operator==(const ControlOutcome&) const = default;
};

ControlOutcome<PermissionRequest> controlRequestOutcome(const QString& line, bool interactive, bool remote,
                                                        const std::optional<PermissionRequest>& pending);
ControlOutcome<QuestionRequest> questionRequestOutcome(const QString& line, bool interactive, bool remote,
                                                       const std::optional<QuestionRequest>& pending);

// The control-response line, with its LF, that denies `requestId` with `message`.
QString denyLine(const QString& requestId, const QString& message);
PermissionDecision permissionDecision(const PermissionRequest& request, PermissionChoice choice);
QString activityAfterPermission(const PermissionRequest& request, PermissionChoice choice);
QString activityAfterQuestion(const QuestionRequest& request, const QList<QuestionAnswer>& answers);

// The conversation note and the controller's note when an unattended run refused a question.
QString unattendedQuestionNote();
QString unattendedQuestionSkip();

} // namespace ProjectChatPrompts
