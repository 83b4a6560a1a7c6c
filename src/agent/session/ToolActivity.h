#pragma once
// One tool call of the agent as the conversation shows it: name, input summary, clipped output, outcome.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct ToolActivity {
    enum class Outcome { running, ok, failed };

    QString id;
    QString name;
    QString summary;
    std::optional<QString> output;
    Outcome outcome = Outcome::running;
    QDateTime startedAt;
    std::optional<QDateTime> finishedAt;

    bool operator==(const ToolActivity&) const = default;

    static QString outcomeRawValue(Outcome outcome);
    static std::optional<Outcome> outcomeFromRawValue(const QString& raw);

    // The name shown for a tool call or denial that names no tool: "도구".
    static QString nameOrFallback(const std::optional<QString>& name);
    // The input keys that may carry the summary, in priority order.
    static const QStringList& summaryFieldOrder();

    // Records the result: trimmed and clipped output (absent when blank), outcome and finish time.
    void finish(const std::optional<QString>& rawOutput, bool isError, const QDateTime& at);

    // "Name · value" from the first summary key the lookup answers with text; paths keep their last two
    // parts.
    static QString summaryLine(const QString& name,
                               const std::function<std::optional<QString>(const QString& key)>& stringField);
    // The text unchanged when it fits `limit` UTF-8 bytes, else its head and a note of the bytes left out.
    static QString clipBytes(const QString& text, qint64 limit);
    // The output as the screen shows it: clipped to 4000 bytes and 400 lines.
    static QString displayOutput(const QString& text);
    // "도구 N개 사용됨, 명령어 M개 실행함 · 실패 K개" for a group of calls; "" for none.
    static QString headline(const QList<ToolActivity>& activities);
    static qsizetype failedCount(const QList<ToolActivity>& activities);
};
