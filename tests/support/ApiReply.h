#pragma once
// One scripted answer of the stand-in Messages API: content blocks streamed as the real service streams
// them, or an error status with its JSON body.

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

struct ApiReply {
    // One content block of the reply.
    struct Block {
        enum class Kind { Text, Thinking, ToolUse };
        Kind kind = Kind::Text;
        QString text; // the text, or the thinking
        QString signature;
        QString toolId; // empty: one is made up
        QString toolName;
        QJsonObject toolInput;
        bool operator==(const Block&) const = default;
    };

    std::vector<Block> blocks;
    // Non-zero: the request is answered with this status and an error body instead of a message.
    int errorStatus = 0;
    QString errorType;
    QString errorMessage;
    // Texts and tool inputs are sent in deltas of at most this many characters (0: one delta each).
    int deltaChars = 0;
    // Pause before each streamed event, so that a test can act while the reply is still streaming.
    int eventDelayMs = 0;
    // Absent: "tool_use" when a block calls a tool, "end_turn" otherwise.
    std::optional<QString> stopReason;
    int inputTokens = 100;
    int outputTokens = 20;

    static ApiReply text(const QString& text);
    static ApiReply thinking(const QString& thought, const QString& text);
    static ApiReply toolCall(const QString& toolName, const QJsonObject& input, const QString& leadText = {});
    static ApiReply error(int status, const QString& type, const QString& message);
    // `text` in deltas of `deltaChars` characters, one every `delayMs`.
    static ApiReply slowText(const QString& text, int deltaChars, int delayMs);

    bool operator==(const ApiReply&) const = default;
};
