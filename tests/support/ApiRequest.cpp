/*
 * Reads parts of a request out of its parsed JSON body, afresh on each call and without keeping
 * state. Absent or mistyped fields do not fail: Qt's JSON conversions turn them into an empty
 * string or array, 0 or false.
 */
#include "ApiRequest.h"

namespace {

// Content may be a plain string or an array of blocks. Blocks of other types are skipped: text
// "a", a tool_result and text "b" give "a\nb".
QString joinedTexts(const QJsonValue& content)
{
    if (content.isString())
        return content.toString();
    QStringList texts;
    for (const QJsonValue& block : content.toArray()) {
        const QJsonObject object = block.toObject();
        if (object.value(QStringLiteral("type")).toString() == QStringLiteral("text"))
            texts.append(object.value(QStringLiteral("text")).toString());
    }
    return texts.join(QLatin1Char('\n'));
}

QJsonObject lastUserMessage(const QJsonObject& body)
{
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    // Searched from the end, so an assistant message after the user's is passed over.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() == QStringLiteral("user"))
            return message;
    }
    return {};
}

} // namespace

QString ApiRequest::model() const
{
    return body.value(QStringLiteral("model")).toString();
}

int ApiRequest::maxTokens() const
{
    return body.value(QStringLiteral("max_tokens")).toInt();
}

bool ApiRequest::isStreaming() const
{
    return body.value(QStringLiteral("stream")).toBool();
}

QString ApiRequest::systemText() const
{
    return joinedTexts(body.value(QStringLiteral("system")));
}

bool ApiRequest::isSubagent() const
{
    return systemText().contains(QStringLiteral("cc_is_subagent=true"));
}

QString ApiRequest::lastUserText() const
{
    return joinedTexts(lastUserMessage(body).value(QStringLiteral("content")));
}

QJsonArray ApiRequest::toolResults() const
{
    QJsonArray out;
    // Plain string content converts to an empty array and so yields no results.
    for (const QJsonValue& block : lastUserMessage(body).value(QStringLiteral("content")).toArray()) {
        if (block.toObject().value(QStringLiteral("type")).toString() == QStringLiteral("tool_result"))
            out.append(block);
    }
    return out;
}

QStringList ApiRequest::toolNames() const
{
    QStringList names;
    for (const QJsonValue& tool : body.value(QStringLiteral("tools")).toArray())
        names.append(tool.toObject().value(QStringLiteral("name")).toString());
    return names;
}
