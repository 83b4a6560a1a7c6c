#pragma once
// The records a session writes to its `claude` child (user turns, interrupts, control responses) and the
// reading of the CLI's permission and question requests. Pure functions, no state; callers
// write `ProjectChatRecords::encodeUserMessage(...)`.
//
// Records are compact JSON objects built with the JSON library; callers append one LF when writing,
// except `encodeInterruptRequest`, which returns its LF already. Parsers give absent for a line that is
// not a JSON object or lacks what they require.

#include "PermissionDecision.h"
#include "PermissionRequest.h"
#include "QuestionAnswer.h"
#include "QuestionRequest.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace ProjectChatRecords {

QString encodeUserMessage(const QString& text);
QString encodeInterruptRequest();
QString encodeControlResponse(const QString& requestId, const PermissionDecision& decision);
// The error answer for a request whose success answer could not be encoded; the id is a JSON string.
QString encodeControlErrorResponse(const QString& requestId);
// The question tool's input with an "answers" object added, as JSON text for an allow answer.
QString encodeQuestionUpdatedInput(const QuestionRequest& request, const QList<QuestionAnswer>& answers);

std::optional<QString> parseControlRequestId(const QString& line);
std::optional<QString> controlRequestToolName(const QString& line);
std::optional<PermissionRequest> parsePermissionRequest(const QString& line, bool remote);
std::optional<QuestionRequest> parseQuestionRequest(const QString& line, bool remote);

// Keeps the "allow" rules, each with its destination set to "localSettings"; absent when none is left.
std::optional<QList<QJsonObject>> sanitizeSuggestions(const std::optional<QJsonValue>& value);
QString permissionSummary(const QString& toolName, const QJsonObject& input);
QString permissionDetail(const QString& toolName, const QJsonObject& input);
std::optional<QString> renderDetailValue(const std::optional<QJsonValue>& value);

} // namespace ProjectChatRecords
