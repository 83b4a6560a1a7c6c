#pragma once
// One line printed by the `claude` CLI in stream-json mode, decoded strictly, with the records nested in it.
//
// Decoding rules: the line must be one JSON object with a text `type`; a key that is missing or null is
// absent; a present value of the wrong JSON type (text for a number, a fraction for an integer, a number for
// a boolean) discards the whole line; unknown keys are ignored at every level. Free-form tool input and
// results are kept as `JSONValue`. Entry point: `StreamLine::decode`.

#include "agent/session/WorkflowProgress.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

// A JSON tree for free-form values (tool input, tool results): string, number, bool, object, array or null.
using JSONValue = QJsonValue;

struct StreamRateLimitWindow {
    std::optional<double> utilization;
    // Seconds since 1970-01-01 UTC.
    std::optional<double> resetsAt;
    bool operator==(const StreamRateLimitWindow&) const = default;
};

struct StreamRateLimitInfo {
    std::optional<QString> status;
    std::optional<QString> overageStatus;
    std::optional<QString> overageDisabledReason;
    std::optional<bool> isUsingOverage;
    std::optional<QMap<QString, StreamRateLimitWindow>> unifiedWindows;
    bool operator==(const StreamRateLimitInfo&) const = default;
};

// Counters of a background task.
struct StreamUsage {
    std::optional<qint64> totalTokens;
    std::optional<qint64> toolUses;
    std::optional<qint64> durationMs;
    bool operator==(const StreamUsage&) const = default;
};

// One model's share of a result record.
struct StreamModelUsage {
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> cacheReadInputTokens;
    std::optional<qint64> cacheCreationInputTokens;
    std::optional<qint64> contextWindow;
    bool operator==(const StreamModelUsage&) const = default;
};

// One phase or agent entry of a workflow task: the same fields as a workflow progress entry.
using StreamWorkflowEntry = WorkflowProgress::Entry;

// What changed in a task ("task_updated"): the fields a task record carries, given here instead.
struct StreamPatch {
    std::optional<QString> status;
    // A foreground command the CLI moved to the background: it runs on after its call was answered.
    std::optional<bool> isBackgrounded;
    std::optional<QString> description;
    std::optional<QString> summary;
    std::optional<QString> outputFile;
    bool operator==(const StreamPatch&) const = default;
};

struct StreamDelta {
    // "text_delta" and "thinking_delta" are the ones the session reads.
    std::optional<QString> type;
    std::optional<QString> text;
    bool operator==(const StreamDelta&) const = default;
};

// The streaming event of a "stream_event" record; an event without `type` discards the line.
struct StreamInner {
    QString type;
    std::optional<StreamDelta> delta;
    bool operator==(const StreamInner&) const = default;
};

struct StreamMessageUsage {
    std::optional<qint64> inputTokens;
    std::optional<qint64> cacheReadInputTokens;
    std::optional<qint64> cacheCreationInputTokens;
    std::optional<qint64> outputTokens;
    bool operator==(const StreamMessageUsage&) const = default;
};

// One content block of a message. A text block's own text is not kept: the reply comes from the deltas.
struct StreamContent {
    std::optional<QString> type;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<JSONValue> input;
    std::optional<QString> toolUseId;
    std::optional<JSONValue> content;
    std::optional<bool> isError;
    bool operator==(const StreamContent&) const = default;

    // The text of a "tool_result" block: a string content, or the "text" strings of an array joined with LF.
    std::optional<QString> resultText() const;
    // A tool result shortened for a task summary: trimmed, at most 400 characters plus "…"; blank gives none.
    static std::optional<QString> clip(const QString& text);
};

struct StreamMessage {
    std::optional<QList<StreamContent>> content;
    std::optional<StreamMessageUsage> usage;
    std::optional<QString> model;
    bool operator==(const StreamMessage&) const = default;
};

// One element of `permission_denials`; an element of any other shape gives a denial without a tool name.
struct DenialInfo {
    std::optional<QString> toolName;
    // The file the denied call would have written ("file_path" or "notebook_path" of its input).
    std::optional<QString> filePath;
    // The shell command of a denied Bash call ("command" of its input).
    std::optional<QString> command;
    std::optional<QString> toolUseId;
    bool operator==(const DenialInfo&) const = default;
};

// Why a line gave no record.
struct StreamDecodeError {
    enum class Kind {
        invalidUtf8,
        invalidJson,
        notAnObject,
        // A required key (`type`, or `event.type`) is missing or null.
        missingKey,
        wrongType,
    };
    Kind kind = Kind::invalidJson;
    // The dotted path of the offending key for missingKey and wrongType ("message.content[0].is_error").
    QString key;
    bool operator==(const StreamDecodeError&) const = default;
};

struct StreamLine {
    // What the session does with a record, in the order its dispatch decides it.
    enum class Kind {
        controlRequest,   // type "control_request": the raw line goes to the prompt flow
        rateLimitEvent,   // type "rate_limit_event"
        systemTask,       // type "system", subtype starting with "task_"
        subagentActivity, // any other record carrying `parent_tool_use_id`
        systemInit,       // type "system", subtype "init"
        streamEvent,      // type "stream_event"
        assistant,        // type "assistant"
        user,             // type "user"
        result,           // type "result"
        // Records the CLI prints in normal operation that the session does not show: counted as known.
        systemStatus,    // type "system", subtype "status"
        systemApiRetry,  // type "system", subtype "api_retry": shown while the turn waits
        controlResponse, // type "control_response", the CLI's answer to our own control requests
        // The real CLI prints these too: a running estimate while the model thinks (often a third of a
        // thinking reply's lines) and the list of its background tasks, whose news the task records carry.
        systemThinkingTokens,  // type "system", subtype "thinking_tokens"
        systemBackgroundTasks, // type "system", subtype "background_tasks_changed"
        // A hook of the user's or the project's settings began or answered; its output is the hook's own.
        systemHook, // type "system", subtype "hook_started" or "hook_response"
        // The CLI refused a tool call (a shell command writing where a deny rule forbids); the turn's result
        // lists the same refusal among its permission denials.
        systemPermissionDenied, // type "system", subtype "permission_denied"
        controlCancelRequest,   // type "control_cancel_request": the CLI withdrew one of its own requests
        keepAlive,              // type "keep_alive": a long background job's heartbeat, nothing to show
        unknown, // anything else; counted and noted under StreamObservation::name(type, subtype)
    };

    QString type;
    std::optional<QString> subtype;
    std::optional<QString> sessionId;
    std::optional<QString> permissionMode;
    std::optional<QStringList> capabilities;
    std::optional<QStringList> slashCommands;
    std::optional<QStringList> skills;
    std::optional<StreamInner> event;
    std::optional<StreamMessage> message;
    std::optional<QString> result;
    // A result's list of errors: how a CLI that refused to start explains itself (texts only).
    std::optional<QStringList> errors;
    std::optional<bool> isError;
    std::optional<double> totalCostUsd;
    std::optional<QList<DenialInfo>> permissionDenials;
    // What a result's turn answered (`origin.kind`): "task-notification" for a turn the CLI took of its own
    // to tell of its background work; none for a prompt's.
    std::optional<QString> originKind;
    std::optional<QString> parentToolUseId;
    std::optional<QString> taskId;
    // Task records: the tool call that started the task, and whether it runs in the background. A
    // refusal record: the refused call.
    std::optional<QString> toolUseId;
    std::optional<bool> isBackgrounded;
    std::optional<QString> subagentType;
    std::optional<QString> taskDescription;
    std::optional<QString> description;
    std::optional<QString> lastToolName;
    std::optional<QString> summary;
    std::optional<QString> outputFile;
    std::optional<QString> status;
    std::optional<StreamPatch> patch;
    std::optional<StreamUsage> usage;
    std::optional<QMap<QString, StreamModelUsage>> modelUsage;
    std::optional<QList<StreamWorkflowEntry>> workflowProgress;
    std::optional<QString> workflowName;
    std::optional<QString> taskType;
    std::optional<StreamRateLimitInfo> rateLimitInfo;
    // A refusal record: why the CLI refused ("subcommandResults": a deny rule stopped part of a command).
    std::optional<QString> decisionReasonType;
    // A retry of the model's API: which attempt of how many, and the HTTP status that failed (none when no
    // answer came at all).
    std::optional<double> retryAttempt;
    std::optional<double> retryMax;
    std::optional<double> retryErrorStatus;

    bool operator==(const StreamLine&) const = default;

    // Decodes one line (without its line feed). Has no other effect.
    static std::expected<StreamLine, StreamDecodeError> decode(QByteArrayView utf8Line);
    static std::expected<StreamLine, StreamDecodeError> decode(const QString& line);

    Kind kind() const;
};
