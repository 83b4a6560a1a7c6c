/*
 * Translates between JSON lines and the session's request and answer types. On the way in, the
 * request parsers read the line as an object, check its can_use_tool envelope, and keep the tool
 * input as compact JSON beside the fields made for display. On the way out, encodeControlResponse
 * reads the JSON text held by the decision back into an object and wraps it in the answer record.
 * No state is kept between calls, and a line that does not fit gives an absent value instead of an
 * error.
 */
#include "ProjectChatRecords.h"

#include "agent/text/GraphemeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The limit holds for one value, not for the whole detail text, and is measured in the units of
// GraphemeText rather than in QChars.
constexpr qsizetype kDetailValueCap = 600;

// Compact form has no line breaks, and the writer escapes those inside strings, so a record stays
// on one line.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> parseObject(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON that is not an object, such as an array, is refused like broken text.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The "request" object of a can_use_tool control request with a text tool name.
std::optional<QJsonObject> canUseToolRequest(const QJsonObject& line)
{
    // A missing key reads as an undefined value, which fails the type checks and text comparisons
    // below, so no separate test for presence is needed.
    const QJsonValue request = line.value("request"_L1);
    if (line.value("type"_L1) != "control_request"_L1 || !request.isObject())
        return std::nullopt;
    const QJsonObject body = request.toObject();
    if (body.value("subtype"_L1) != "can_use_tool"_L1 || !body.value("tool_name"_L1).isString())
        return std::nullopt;
    return body;
}

// An empty array passes, so callers that need at least one element check that themselves. One
// element that is not an object rejects the whole array.
bool isArrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); });
}

// An empty string counts as present; a missing key, null or a number gives absent.
std::optional<QString> textOf(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

// The order is the priority: permissionSummary stops at the first key that has text.
const QLatin1StringView kSummaryKeys[] = {"command"_L1, "file_path"_L1, "path"_L1,   "url"_L1,
                                          "pattern"_L1, "query"_L1,     "prompt"_L1, "description"_L1};

// The position in this list is the sort rank in the detail text, so moving an entry changes the
// order of the lines shown.
const QLatin1StringView kDetailKeys[] = {"command"_L1, "file_path"_L1, "path"_L1,       "url"_L1,
                                         "pattern"_L1, "query"_L1,     "prompt"_L1,     "description"_L1,
                                         "name"_L1,    "content"_L1,   "old_string"_L1, "new_string"_L1};

// A key that is not listed gets the array's length, 12, and so sorts after "new_string", which has
// rank 11.
qsizetype detailRank(const QString& key)
{
    const auto it = std::find(std::begin(kDetailKeys), std::end(kDetailKeys), key);
    return it - std::begin(kDetailKeys);
}

// The note comes on top of the cap: a text of length 650 keeps its first 600 and ends in "…
// (+50자)".
QString capped(const QString& text)
{
    const qsizetype length = GraphemeText::count(text);
    if (length <= kDetailValueCap)
        return text;
    return GraphemeText::left(text, kDetailValueCap) + u"\u2026 (+"_s +
           QString::number(length - kDetailValueCap) + u"자)"_s;
}

QString numberText(const QJsonValue& value)
{
    // Whole numbers keep every digit of their 64-bit form; toInteger() gives its default for the rest.
    const qint64 whole = value.toInteger(0);
    // A zero from the first call may be a real 0 or the default, and the second call with another
    // default tells them apart. For 0 both calls give 0, so "0" is returned; for 0.5 they give 0
    // and 1, so it goes on to the double form.
    if (whole != 0 || value.toInteger(1) == 0)
        return QString::number(whole);
    // Gives the shortest text that reads back as the same double, so 0.1 stays "0.1".
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString ProjectChatRecords::encodeUserMessage(const QString& text)
{
    const QJsonObject message{{"role"_L1, "user"_L1}, {"content"_L1, text}};
    return compact(QJsonObject{{"type"_L1, "user"_L1}, {"message"_L1, message}});
}

QString ProjectChatRecords::encodeInterruptRequest()
{
    // A fresh UUID gives each interrupt its own id. The upper-casing applies to the UUID only, not
    // to the prefix.
    const QString id = u"drovik-interrupt-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QJsonObject record{{"type"_L1, "control_request"_L1},
                             {"request_id"_L1, id},
                             {"request"_L1, QJsonObject{{"subtype"_L1, "interrupt"_L1}}}};
    return compact(record) + u'\n';
}

QString ProjectChatRecords::encodeControlResponse(const QString& requestId,
                                                  const PermissionDecision& decision)
{
    QJsonObject answer;
    switch (decision.kind) {
    case PermissionDecision::Kind::allow:
    case PermissionDecision::Kind::allowWithPermissions: {
        answer.insert("behavior"_L1, "allow"_L1);
        // The allow answer carries "updatedInput" in each case; stored text that is not an object
        // becomes {}.
        answer.insert("updatedInput"_L1, parseObject(decision.updatedInputJSON).value_or(QJsonObject()));
        if (decision.kind == PermissionDecision::Kind::allowWithPermissions) {
            // If the stored rules are not a JSON array the key is left out, and the answer remains
            // a plain allow.
            const QJsonDocument rules = QJsonDocument::fromJson(decision.permissionsJSON.toUtf8());
            if (rules.isArray())
                answer.insert("updatedPermissions"_L1, rules.array());
        }
        break;
    }
    case PermissionDecision::Kind::deny:
        answer.insert("behavior"_L1, "deny"_L1);
        answer.insert("message"_L1, decision.message);
        break;
    }
    // "success" says that the request was answered, not that the tool may run: a denial is sent
    // with it too. The id goes inside "response" here, while incoming requests carry it at the top
    // level.
    const QJsonObject response{
        {"subtype"_L1, "success"_L1}, {"request_id"_L1, requestId}, {"response"_L1, answer}};
    const QByteArray json =
        QJsonDocument(QJsonObject{{"type"_L1, "control_response"_L1}, {"response"_L1, response}})
            .toJson(QJsonDocument::Compact);
    // Qt's writer has no failure report; an empty text is the only sign it could give.
    if (json.isEmpty())
        return encodeControlErrorResponse(requestId);
    return QString::fromUtf8(json);
}

QString ProjectChatRecords::encodeControlErrorResponse(const QString& requestId)
{
    // The id goes in as an encoded JSON string, so a quote or backslash in it cannot break the record.
    QString id = compact(QJsonArray{requestId});
    // Cuts the brackets off ["id"] and leaves "id" with its quotes, which is why the literals
    // around it add none.
    id = id.mid(1, id.size() - 2);
    return uR"({"type":"control_response","response":{"subtype":"error","request_id":)"_s + id +
           uR"(,"error":"encode failed"}})"_s;
}

QString ProjectChatRecords::encodeQuestionUpdatedInput(const QuestionRequest& request,
                                                       const QList<QuestionAnswer>& answers)
{
    // Starting from the raw input keeps fields that QuestionRequest does not model. Only
    // unreadable input is replaced by an empty question list.
    QJsonObject input =
        parseObject(request.rawInputJSON).value_or(QJsonObject{{"questions"_L1, QJsonArray()}});
    QJsonObject answerMap;
    // Answers belong to questions by position, so the caller must keep them in the order of
    // request.questions. Surplus entries on either side are ignored.
    const qsizetype pairs = std::min(request.questions.size(), answers.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        QStringList values = answers.at(i).selected;
        const QString other = answers.at(i).other.trimmed();
        if (!other.isEmpty())
            values.append(other);
        // The key is the question's text, not its id. Selections "A" and "B" with the free text "
        // C " give "A, B, C"; a question without an answer gets no entry.
        if (!values.isEmpty())
            answerMap.insert(request.questions.at(i).question, values.join(u", "_s));
    }
    // Replaces an "answers" value already in the input, and is written even when the map is empty.
    input.insert("answers"_L1, answerMap);
    return compact(input);
}

std::optional<QString> ProjectChatRecords::parseControlRequestId(const QString& line)
{
    const std::optional<QJsonObject> object = parseObject(line);
    if (!object)
        return std::nullopt;
    // Only the id is required, not the type or the tool, so a line that the request parsers refuse
    // can still be denied by its id.
    return textOf(*object, "request_id"_L1);
}

std::optional<QString> ProjectChatRecords::controlRequestToolName(const QString& line)
{
    const std::optional<QJsonObject> object = parseObject(line);
    if (!object)
        return std::nullopt;
    const std::optional<QJsonObject> request = canUseToolRequest(*object);
    if (!request)
        return std::nullopt;
    // canUseToolRequest has already checked that this is a string. The request id is not needed
    // for the name.
    return request->value("tool_name"_L1).toString();
}

std::optional<PermissionRequest> ProjectChatRecords::parsePermissionRequest(const QString& line, bool remote)
{
    const std::optional<QJsonObject> object = parseObject(line);
    if (!object)
        return std::nullopt;
    const std::optional<QString> requestId = textOf(*object, "request_id"_L1);
    const std::optional<QJsonObject> request = canUseToolRequest(*object);
    // Without an id no answer could be addressed to the request, so it can not become a prompt.
    if (!requestId || !request)
        return std::nullopt;

    const QString toolName = request->value("tool_name"_L1).toString();
    const QJsonValue inputValue = request->value("input"_L1);
    // An input that is not an object does not fail the parse. It becomes {}, and the summary and
    // detail then fall back to the tool name.
    const QJsonObject input = inputValue.isObject() ? inputValue.toObject() : QJsonObject();
    const std::optional<QList<QJsonObject>> suggestions =
        sanitizeSuggestions(request->contains("permission_suggestions"_L1)
                                ? std::optional(request->value("permission_suggestions"_L1))
                                : std::nullopt);
    // Stays absent, rather than "[]", when no rule is left; permissionDecision relies on that to
    // choose between the two kinds of allow.
    std::optional<QString> suggestionsJSON;
    if (suggestions) {
        QJsonArray rules;
        for (const QJsonObject& rule : *suggestions)
            rules.append(rule);
        suggestionsJSON = compact(rules);
    }
    return PermissionRequest{
        .requestId = *requestId,
        .toolName = toolName,
        .displayName = textOf(*request, "display_name"_L1).value_or(toolName),
        .toolUseId = textOf(*request, "tool_use_id"_L1),
        .summary = permissionSummary(toolName, input),
        .detail = permissionDetail(toolName, input),
        .rawInputJSON = compact(input),
        .rawSuggestionsJSON = suggestionsJSON,
        .remote = remote,
    };
}

std::optional<QuestionRequest> ProjectChatRecords::parseQuestionRequest(const QString& line, bool remote)
{
    const std::optional<QJsonObject> object = parseObject(line);
    if (!object)
        return std::nullopt;
    const std::optional<QString> requestId = textOf(*object, "request_id"_L1);
    const std::optional<QJsonObject> request = canUseToolRequest(*object);
    if (!requestId || !request || request->value("tool_name"_L1) != "AskUserQuestion"_L1)
        return std::nullopt;
    const QJsonValue inputValue = request->value("input"_L1);
    // toObject() gives an empty object for other types, so this read may come before the type
    // check on the next line.
    const QJsonValue questionsValue = inputValue.toObject().value("questions"_L1);
    if (!inputValue.isObject() || !isArrayOfObjects(questionsValue))
        return std::nullopt;

    QList<QuestionRequest::Question> questions;
    for (const QJsonValue element : questionsValue.toArray()) {
        const QJsonObject q = element.toObject();
        const std::optional<QString> text = textOf(q, "question"_L1);
        // A question without text is skipped and the others are kept.
        if (!text)
            continue;
        QList<QuestionRequest::Option> options;
        const QJsonValue optionsValue = q.value("options"_L1);
        // Malformed options leave the question in place with an empty option list.
        if (isArrayOfObjects(optionsValue)) {
            for (const QJsonValue optionValue : optionsValue.toArray()) {
                const QJsonObject option = optionValue.toObject();
                const std::optional<QString> label = textOf(option, "label"_L1);
                if (!label)
                    continue;
                std::optional<QString> description = textOf(option, "description"_L1);
                // An empty description becomes absent, so "no description" has one form.
                if (description && description->isEmpty())
                    description.reset();
                options.append({*label, description});
            }
        }
        const QJsonValue multiSelect = q.value("multiSelect"_L1);
        // The id is read before the append, so it equals the index in the kept list: if the second
        // of three questions is skipped, the third gets id 1.
        questions.append({
            .id = questions.size(),
            .question = *text,
            .header = textOf(q, "header"_L1).value_or(QString()),
            .options = options,
            .multiSelect = multiSelect.isBool() && multiSelect.toBool(),
        });
    }
    // Also catches an empty "questions" array, which isArrayOfObjects lets through.
    if (questions.isEmpty())
        return std::nullopt;
    // The raw input still holds the skipped questions and options, so the answer can send the
    // tool's input back whole.
    return QuestionRequest{
        .requestId = *requestId,
        .toolUseId = textOf(*request, "tool_use_id"_L1),
        .questions = questions,
        .rawInputJSON = compact(inputValue.toObject()),
        .remote = remote,
    };
}

std::optional<QList<QJsonObject>>
ProjectChatRecords::sanitizeSuggestions(const std::optional<QJsonValue>& value)
{
    if (!value || !isArrayOfObjects(*value))
        return std::nullopt;
    QList<QJsonObject> kept;
    for (const QJsonValue element : value->toArray()) {
        QJsonObject rule = element.toObject();
        // A rule whose behavior is missing or is not text fails this comparison too and is
        // dropped.
        if (rule.value("behavior"_L1) != "allow"_L1)
            continue;
        // Overwrites the destination that came with the rule, so a suggestion can not choose a
        // different one.
        rule.insert("destination"_L1, "localSettings"_L1);
        kept.append(rule);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept;
}

QString ProjectChatRecords::permissionSummary(const QString& toolName, const QJsonObject& input)
{
    for (const QLatin1StringView key : kSummaryKeys) {
        const QJsonValue v = input.value(key);
        // Empty text and other types are passed over. {"description":"list","command":"ls"} gives
        // "ls", because "command" comes first in kSummaryKeys. The text is not capped here.
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return toolName;
}

QString ProjectChatRecords::permissionDetail(const QString& toolName, const QJsonObject& input)
{
    QStringList keys = input.keys();
    // Only unlisted keys can share a rank, and they go by name: "timeout", "command" and "cwd"
    // come out as "command", "cwd", "timeout".
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const qsizetype ra = detailRank(a);
        const qsizetype rb = detailRank(b);
        return ra != rb ? ra < rb : a < b;
    });
    QStringList lines;
    for (const QString& key : keys) {
        // A value that renders as absent drops its whole line, key included.
        if (const std::optional<QString> rendered = renderDetailValue(input.value(key)))
            lines.append(key + u": "_s + *rendered);
    }
    return lines.isEmpty() ? toolName : lines.join(u'\n');
}

std::optional<QString> ProjectChatRecords::renderDetailValue(const std::optional<QJsonValue>& value)
{
    if (!value)
        return std::nullopt;
    // Null and blank text are left out, but false, 0 and an empty array are shown, as they are
    // real values. Text is trimmed before the cap, so outer spaces do not count towards it.
    switch (value->type()) {
    case QJsonValue::String: {
        const QString trimmed = value->toString().trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        return capped(trimmed);
    }
    case QJsonValue::Bool:
        return value->toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
        return numberText(*value);
    case QJsonValue::Array:
        return capped(compact(value->toArray()));
    case QJsonValue::Object:
        return capped(compact(value->toObject()));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}
