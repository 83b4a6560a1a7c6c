#pragma once
// Small stream-json records as the CLI prints them, for scripts of the stand-in and direct dispatch.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace StreamRecords {

inline QString line(const QJsonObject& o)
{
    // Compact form keeps a record on one line, since line breaks inside strings are escaped.
    // `QJsonObject` sorts its keys, so they do not come out in the order written here.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

inline QString init(const QString& sessionId = QStringLiteral("sess-1"),
                    const QString& permissionMode = QStringLiteral("acceptEdits"), bool interrupts = true)
{
    QJsonObject o{{"type", "system"},
                  {"subtype", "init"},
                  {"session_id", sessionId},
                  {"permissionMode", permissionMode}};
    // Without interrupts the key is left out altogether, not written as an empty array.
    if (interrupts)
        o.insert("capabilities", QJsonArray{"interrupt_receipt_v1"});
    return line(o);
}

inline QString delta(const QString& text)
{
    return line({{"type", "stream_event"},
                 {"event", QJsonObject{{"type", "content_block_delta"},
                                       {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}}}});
}

// Has the same envelope as `delta`; only the inner delta type and its text key differ.
inline QString thinking()
{
    return line(
        {{"type", "stream_event"},
         {"event", QJsonObject{{"type", "content_block_delta"},
                               {"delta", QJsonObject{{"type", "thinking_delta"}, {"thinking", "hm"}}}}}});
}

inline QString result(const QString& text, bool isError = false,
                      const QString& subtype = QStringLiteral("success"))
{
    QJsonObject o{{"type", "result"}, {"subtype", subtype}, {"is_error", isError}};
    // A null text leaves the key out, while an empty but non-null one writes "". `isError` does
    // not change the subtype, so an error result still says "success" unless the caller passes
    // another.
    if (!text.isNull())
        o.insert("result", text);
    return line(o);
}

inline QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input)
{
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
}

inline QString assistant(const QJsonArray& content, const QJsonObject& extra = {})
{
    QJsonObject o{{"type", "assistant"}, {"message", QJsonObject{{"content", content}}}};
    // Extras land at the top level beside "message", and `insert` replaces an existing key, so an
    // extra named "message" would discard `content`.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return line(o);
}

inline QString toolResult(const QString& toolUseId, const QJsonValue& content, bool isError = false)
{
    // Tool results travel in a record of type "user". `toolUseId` must equal the id given to
    // `toolUse` for the two to belong together.
    return line({{"type", "user"},
                 {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                            {"tool_use_id", toolUseId},
                                                                            {"content", content},
                                                                            {"is_error", isError}}}}}}});
}

inline QString permissionRequest(const QString& id, const QString& tool = QStringLiteral("Bash"),
                                 const QJsonObject& input = QJsonObject{{"command", "ls"}})
{
    // The request id sits at the top level, outside "request", while the tool and its input go
    // inside.
    return line(
        {{"type", "control_request"},
         {"request_id", id},
         {"request", QJsonObject{{"subtype", "can_use_tool"}, {"tool_name", tool}, {"input", input}}}});
}

inline QString question(const QString& id)
{
    const QJsonObject input{
        {"questions", QJsonArray{QJsonObject{{"question", "Which?"},
                                             {"header", "Pick"},
                                             {"options", QJsonArray{QJsonObject{{"label", "A"}},
                                                                    QJsonObject{{"label", "B"}}}}}}}};
    // A question is a permission request for the AskUserQuestion tool, with one question and the
    // options A and B as its input.
    return permissionRequest(id, QStringLiteral("AskUserQuestion"), input);
}

inline QString taskRecord(const QString& taskId, const QString& subtype, const QJsonObject& extra = {})
{
    QJsonObject o{{"type", "system"}, {"subtype", subtype}, {"task_id", taskId}};
    // As in `assistant`, an extra may replace a base field, including "task_id".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return line(o);
}

} // namespace StreamRecords
