/*
 * Turns one line of JSON into a StreamLine and sorts the result by kind. decode parses the bytes
 * onto a tape, requires an object at the root and runs readLine, which hands small read functions
 * to a JsonFieldReader for the nested records. None of those functions reports an error itself: a
 * failure stays in the reader, and decode asks for it once, after the whole record was read. kind
 * works on the decoded fields alone, and the StreamContent methods turn a tool result's free-form
 * content into short text.
 */
#include "StreamLine.h"

#include "JsonFieldReader.h"
#include "agent/text/GraphemeText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

StreamRateLimitWindow readRateLimitWindow(JsonFieldReader& r)
{
    return {
        .utilization = r.number("utilization"_L1),
        .resetsAt = r.number("resetsAt"_L1),
    };
}

StreamRateLimitInfo readRateLimitInfo(JsonFieldReader& r)
{
    return {
        .status = r.text("status"_L1),
        .overageStatus = r.text("overageStatus"_L1),
        .overageDisabledReason = r.text("overageDisabledReason"_L1),
        .isUsingOverage = r.boolean("isUsingOverage"_L1),
        .unifiedWindows = r.objectMap("unifiedWindows"_L1, readRateLimitWindow),
    };
}

StreamUsage readUsage(JsonFieldReader& r)
{
    return {
        .totalTokens = r.integer("total_tokens"_L1),
        .toolUses = r.integer("tool_uses"_L1),
        .durationMs = r.integer("duration_ms"_L1),
    };
}

// The keys here are camelCase, while readUsage and readMessageUsage use snake_case; a misspelt key
// would not fail, its field would just stay absent.
StreamModelUsage readModelUsage(JsonFieldReader& r)
{
    return {
        .inputTokens = r.integer("inputTokens"_L1),
        .outputTokens = r.integer("outputTokens"_L1),
        .cacheReadInputTokens = r.integer("cacheReadInputTokens"_L1),
        .cacheCreationInputTokens = r.integer("cacheCreationInputTokens"_L1),
        .contextWindow = r.integer("contextWindow"_L1),
    };
}

StreamPatch readPatch(JsonFieldReader& r)
{
    return {
        .status = r.text("status"_L1),
        .isBackgrounded = r.boolean("is_backgrounded"_L1),
        .description = r.text("description"_L1),
        .summary = r.text("summary"_L1),
        .outputFile = r.text("output_file"_L1),
    };
}

StreamDelta readDelta(JsonFieldReader& r)
{
    return {
        .type = r.text("type"_L1),
        .text = r.text("text"_L1),
    };
}

StreamInner readInner(JsonFieldReader& r)
{
    // Only type is required, so an event without a delta decodes, while one without a type makes
    // decode report missingKey.
    return {
        .type = r.requiredText("type"_L1),
        .delta = r.object("delta"_L1, readDelta),
    };
}

StreamMessageUsage readMessageUsage(JsonFieldReader& r)
{
    return {
        .inputTokens = r.integer("input_tokens"_L1),
        .cacheReadInputTokens = r.integer("cache_read_input_tokens"_L1),
        .cacheCreationInputTokens = r.integer("cache_creation_input_tokens"_L1),
        .outputTokens = r.integer("output_tokens"_L1),
    };
}

StreamContent readContent(JsonFieldReader& r)
{
    // input and content are taken as any JSON value, so their shape cannot fail the line;
    // resultText sorts out the shapes of content later.
    return {
        .type = r.text("type"_L1),
        .id = r.text("id"_L1),
        .name = r.text("name"_L1),
        .input = r.any("input"_L1),
        .toolUseId = r.text("tool_use_id"_L1),
        .content = r.any("content"_L1),
        .isError = r.boolean("is_error"_L1),
    };
}

StreamMessage readMessage(JsonFieldReader& r)
{
    return {
        .content = r.objectList("content"_L1, readContent),
        .usage = r.object("usage"_L1, readMessageUsage),
        .model = r.text("model"_L1),
    };
}

// Denials never fail one by one: an odd element gives a denial without a tool name.
std::optional<QList<DenialInfo>> readDenials(JsonFieldReader& r)
{
    return r.looseElements("permission_denials"_L1, [](JsonFieldReader* element) {
        // Without a reader for the element there are no fields to take, but an empty denial is
        // still returned so that the refusal stays in the list.
        if (!element)
            return DenialInfo{};
        const std::optional<QString> name = element->text("tool_name"_L1);
        struct Input {
            std::optional<QString> filePath;
            std::optional<QString> command;
        };
        const std::optional<Input> input = element->object("tool_input"_L1, [](JsonFieldReader& fields) {
            // file_path wins over notebook_path, which is read only when the first is absent: an
            // input with just notebook_path "a.ipynb" gives filePath "a.ipynb".
            const std::optional<QString> file = fields.text("file_path"_L1);
            return Input{file ? file : fields.text("notebook_path"_L1), fields.text("command"_L1)};
        });
        return DenialInfo{name, input ? input->filePath : std::nullopt, input ? input->command : std::nullopt,
                          element->text("tool_use_id"_L1)};
    });
}

// The texts of a list; anything else in it is passed over, and a value that is not a list is none.
std::optional<QStringList> texts(const std::optional<QJsonValue>& value)
{
    if (!value || !value->isArray())
        return std::nullopt;
    // An empty list, or one without texts, gives an empty QStringList and not an absent one: ["a",
    // 1, "b"] gives "a" and "b", [1] gives no entries.
    QStringList result;
    for (const QJsonValue& element : value->toArray())
        if (element.isString())
            result.append(element.toString());
    return result;
}

// Read only where it is what a result carries: another shape in another record fails nothing.
std::optional<QString> originKind(const std::optional<QJsonValue>& origin)
{
    // toObject gives an empty object for any other JSON type, and value gives Undefined for a
    // missing key, so an origin such as "x" or {} ends as none without a type check here.
    const QJsonValue kind = origin ? origin->toObject().value("kind"_L1) : QJsonValue();
    return kind.isString() ? std::optional<QString>(kind.toString()) : std::nullopt;
}

StreamLine readLine(JsonFieldReader& r)
{
    // Braced initialisers are evaluated in the order written, which must also be the order in
    // which StreamLine declares its members; a new field goes at the same place in both.
    return {
        .type = r.requiredText("type"_L1),
        .subtype = r.text("subtype"_L1),
        .sessionId = r.text("session_id"_L1),
        .permissionMode = r.text("permissionMode"_L1),
        .capabilities = r.textList("capabilities"_L1),
        .slashCommands = r.textList("slash_commands"_L1),
        .skills = r.textList("skills"_L1),
        .event = r.object("event"_L1, readInner),
        // A system record may carry its note as plain words (a refused shell redirection): that is not
        // the conversation's message.
        .message = r.holdsText("message"_L1) && r.text("type"_L1) == "system"_L1
                       ? std::nullopt
                       : r.object("message"_L1, readMessage),
        .result = r.text("result"_L1),
        .errors = texts(r.any("errors"_L1)),
        .isError = r.boolean("is_error"_L1),
        .totalCostUsd = r.number("total_cost_usd"_L1),
        .permissionDenials = readDenials(r),
        .originKind = originKind(r.any("origin"_L1)),
        .parentToolUseId = r.text("parent_tool_use_id"_L1),
        .taskId = r.text("task_id"_L1),
        .toolUseId = r.text("tool_use_id"_L1),
        .isBackgrounded = r.boolean("is_backgrounded"_L1),
        .subagentType = r.text("subagent_type"_L1),
        .taskDescription = r.text("task_description"_L1),
        .description = r.text("description"_L1),
        .lastToolName = r.text("last_tool_name"_L1),
        .summary = r.text("summary"_L1),
        .outputFile = r.text("output_file"_L1),
        .status = r.text("status"_L1),
        .patch = r.object("patch"_L1, readPatch),
        .usage = r.object("usage"_L1, readUsage),
        .modelUsage = r.objectMap("modelUsage"_L1, readModelUsage),
        .workflowProgress = r.objectList("workflow_progress"_L1, WorkflowProgress::readEntry),
        .workflowName = r.text("workflow_name"_L1),
        .taskType = r.text("task_type"_L1),
        .rateLimitInfo = r.object("rate_limit_info"_L1, readRateLimitInfo),
        .decisionReasonType = r.text("decision_reason_type"_L1),
        .retryAttempt = r.number("attempt"_L1),
        .retryMax = r.number("max_retries"_L1),
        .retryErrorStatus = r.number("error_status"_L1),
    };
}

StreamDecodeError::Kind errorKind(JsonFieldReader::Failure failure)
{
    return failure == JsonFieldReader::Failure::missingKey ? StreamDecodeError::Kind::missingKey
                                                           : StreamDecodeError::Kind::wrongType;
}

} // namespace

std::expected<StreamLine, StreamDecodeError> StreamLine::decode(QByteArrayView utf8Line)
{
    // One tape per thread, kept between lines so a line costs no allocation for its layout.
    thread_local JsonTape tape;
    // Runs on each way out, errors included, and after the returned value was built, so trimming
    // the tape cannot disturb the reading. The lambda needs no capture because tape is
    // thread_local.
    const auto done = qScopeGuard([] { tape.trim(); });
    switch (tape.parse(utf8Line)) {
    case JsonTape::Error::none:
        break;
    case JsonTape::Error::invalidUtf8:
        return std::unexpected(StreamDecodeError{StreamDecodeError::Kind::invalidUtf8, {}});
    case JsonTape::Error::invalidJson:
        return std::unexpected(StreamDecodeError{StreamDecodeError::Kind::invalidJson, {}});
    }
    // The root value is entry 0 of the tape; it is looked at only after a successful parse, and an
    // array or a bare number ends here as notAnObject.
    if (tape.at(0).type != JsonTape::Type::object)
        return std::unexpected(StreamDecodeError{StreamDecodeError::Kind::notAnObject, {}});
    JsonFieldReader reader(tape);
    StreamLine line = readLine(reader);
    // readLine returns a StreamLine even after a failed read, so this check has to come before the
    // line is handed out; the key goes along to tell which field was at fault.
    if (reader.failed())
        return std::unexpected(StreamDecodeError{errorKind(reader.failure()), reader.failedKey()});
    return line;
}

std::expected<StreamLine, StreamDecodeError> StreamLine::decode(const QString& line)
{
    // The temporary from toUtf8 lives until the full expression ends, so the view stays valid for
    // the whole call.
    return decode(QByteArrayView(line.toUtf8()));
}

StreamLine::Kind StreamLine::kind() const
{
    const bool isSystem = type == "system"_L1;
    if (type == "control_request"_L1)
        return Kind::controlRequest;
    if (type == "rate_limit_event"_L1)
        return Kind::rateLimitEvent;
    // Tested before parentToolUseId, so a task record that names a parent call stays systemTask:
    // system with subtype task_updated and a parent is not subagentActivity.
    if (isSystem && subtype && subtype->startsWith("task_"_L1))
        return Kind::systemTask;
    // Takes every record left over that has a parent, whatever its type: an assistant record with
    // one never reaches Kind::assistant below. Moving this down would let such records pass for
    // the main conversation's.
    if (parentToolUseId)
        return Kind::subagentActivity;
    if (isSystem) {
        // An absent subtype compares unequal to each literal, so it needs no check of its own and
        // ends as unknown.
        if (subtype == "init"_L1)
            return Kind::systemInit;
        if (subtype == "status"_L1)
            return Kind::systemStatus;
        if (subtype == "api_retry"_L1)
            return Kind::systemApiRetry;
        if (subtype == "thinking_tokens"_L1)
            return Kind::systemThinkingTokens;
        if (subtype == "background_tasks_changed"_L1)
            return Kind::systemBackgroundTasks;
        if (subtype == "hook_started"_L1 || subtype == "hook_response"_L1)
            return Kind::systemHook;
        if (subtype == "permission_denied"_L1)
            return Kind::systemPermissionDenied;
        return Kind::unknown;
    }
    if (type == "stream_event"_L1)
        return Kind::streamEvent;
    if (type == "assistant"_L1)
        return Kind::assistant;
    if (type == "user"_L1)
        return Kind::user;
    if (type == "result"_L1)
        return Kind::result;
    if (type == "control_response"_L1)
        return Kind::controlResponse;
    if (type == "control_cancel_request"_L1)
        return Kind::controlCancelRequest;
    if (type == "keep_alive"_L1)
        return Kind::keepAlive;
    return Kind::unknown;
}

std::optional<QString> StreamContent::resultText() const
{
    if (!content)
        return std::nullopt;
    if (content->isString())
        return content->toString();
    if (!content->isArray())
        return std::nullopt;
    QStringList pieces;
    for (const QJsonValue element : content->toArray()) {
        const QJsonValue text = element.toObject().value("text"_L1);
        if (element.isObject() && text.isString())
            pieces.append(text.toString());
    }
    // Tells a list without texts from one whose text is empty: [] gives none, [{"text": ""}] gives
    // an empty string.
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(u'\n');
}

std::optional<QString> StreamContent::clip(const QString& text)
{
    // Trimming comes first, so blanks at the ends do not use up the 400 characters: 10 blanks and
    // 400 letters come back as the 400 letters without an ellipsis.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return GraphemeText::clip(trimmed, 400);
}
