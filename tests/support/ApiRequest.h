#pragma once
// One request the stand-in Messages API received, with readers for the parts the tests look at.

#include "HttpRequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct ApiRequest {
    HttpRequest http;
    QJsonObject body; // empty when the body is not a JSON object
    // "queue", the name of the rule that answered, "count_tokens", "unscripted" or "not found".
    QString answeredBy;

    QString model() const;
    int maxTokens() const;
    bool isStreaming() const;
    // Every text of the system prompt, joined by line feeds.
    QString systemText() const;
    // The CLI marks the conversation of a sub-agent in its system prompt.
    bool isSubagent() const;
    // The text blocks of the last user message (or its plain text content), joined by line feeds.
    QString lastUserText() const;
    // The tool_result blocks of the last user message.
    QJsonArray toolResults() const;
    QStringList toolNames() const;
    bool operator==(const ApiRequest&) const = default;
};
