/*
 * Condenses tool calls into short display text and records how each one ended. A call's input is
 * reached through a lookup the caller supplies and becomes one summary line. Its output is clipped
 * by bytes when the result is recorded, and by bytes and then lines when it is prepared for
 * display. Groups of calls are reduced to a headline of counts.
 */
#include "ToolActivity.h"

#include "agent/text/GraphemeText.h"

#include <core/text/UTF8Clip.h>

#include <algorithm>

using namespace Qt::StringLiterals;

QString ToolActivity::nameOrFallback(const std::optional<QString>& name)
{
    return name.value_or(QStringLiteral("도구"));
}

QString ToolActivity::outcomeRawValue(Outcome outcome)
{
    switch (outcome) {
    case Outcome::running:
        return QStringLiteral("running");
    case Outcome::ok:
        return QStringLiteral("ok");
    case Outcome::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new outcome is not handled.
    return {};
}

std::optional<ToolActivity::Outcome> ToolActivity::outcomeFromRawValue(const QString& raw)
{
    // Reading goes through the writing function, so the two directions agree. A new outcome must
    // also join this list, or its text reads back as nullopt.
    for (const Outcome outcome : {Outcome::running, Outcome::ok, Outcome::failed}) {
        if (outcomeRawValue(outcome) == raw)
            return outcome;
    }
    return std::nullopt;
}

namespace {

// The limit covers the kept text only; the note about omitted bytes is added on top of it.
constexpr qint64 kOutputClipBytes = 4000;
constexpr qsizetype kDisplayLines = 400;
constexpr qsizetype kSummaryCharacters = 80;

} // namespace

const QStringList& ToolActivity::summaryFieldOrder()
{
    // Order decides what the user sees: a call with both "description" and "command" shows the
    // description.
    static const QStringList order{u"description"_s, u"command"_s, u"file_path"_s, u"path"_s,   u"pattern"_s,
                                   u"query"_s,       u"url"_s,     u"skill"_s,     u"prompt"_s, u"subject"_s};
    return order;
}

void ToolActivity::finish(const std::optional<QString>& rawOutput, bool isError, const QDateTime& at)
{
    // Cleared first, so a missing or blank result leaves no output from before.
    output.reset();
    if (rawOutput) {
        // Trimming comes before clipping so that surrounding blank space does not use up the byte
        // limit.
        const QString trimmed = rawOutput->trimmed();
        if (!trimmed.isEmpty())
            output = clipBytes(trimmed, kOutputClipBytes);
    }
    outcome = isError ? Outcome::failed : Outcome::ok;
    finishedAt = at;
}

QString
ToolActivity::summaryLine(const QString& name,
                          const std::function<std::optional<QString>(const QString& key)>& stringField)
{
    QString key;
    std::optional<QString> found;
    for (const QString& candidate : summaryFieldOrder()) {
        found = stringField(candidate);
        if (found) {
            key = candidate;
            break;
        }
    }
    if (!found)
        return name;

    QString value = *found;
    // Only the first non-empty line is kept, since the summary has to fit on one line. A value
    // with no such line is left as it is.
    const QStringList lines = GraphemeText::splitLines(value, Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        value = lines.constFirst();
    value = GraphemeText::clip(value, kSummaryCharacters);

    if (key == "file_path"_L1 || key == "path"_L1) {
        // "/a/b/c.txt" has three parts and becomes "…/b/c.txt"; "src/main.cpp" has two and is
        // shown whole.
        const QStringList parts = value.split(u'/', Qt::SkipEmptyParts);
        if (parts.size() >= 3)
            return name + u" \u00B7 \u2026/"_s + parts.at(parts.size() - 2) + u'/' + parts.constLast();
    }
    return name + u" \u00B7 "_s + value;
}

QString ToolActivity::clipBytes(const QString& text, qint64 limit)
{
    const UTF8Clip::Clip clip = UTF8Clip::prefix(text, limit);
    if (clip.omittedBytes == 0)
        return text;
    return clip.head + u"\n\u2026 (이후 "_s + QString::number(clip.omittedBytes) + u"바이트 생략)"_s;
}

QString ToolActivity::displayOutput(const QString& text)
{
    // Bytes are cut first, which bounds the work of splitting. The omission note, if added, then
    // counts among the lines.
    const QString clipped = clipBytes(text, kOutputClipBytes);
    const QStringList lines = GraphemeText::splitLines(clipped, Qt::KeepEmptyParts);
    if (lines.size() <= kDisplayLines)
        return clipped;
    // For 450 lines this keeps the first 400 and reports 50 left out.
    return lines.first(kDisplayLines).join(u'\n') + u"\n\u2026 (이후 "_s +
           QString::number(lines.size() - kDisplayLines) + u"줄 생략)"_s;
}

QString ToolActivity::headline(const QList<ToolActivity>& activities)
{
    if (activities.isEmpty())
        return QString();
    // Only the exact name "Bash" counts as a command. Five calls, two of them Bash and one failed,
    // give "도구 3개 사용됨, 명령어 2개 실행함 · 실패 1개".
    const qsizetype commands = std::count_if(activities.begin(), activities.end(),
                                             [](const ToolActivity& a) { return a.name == "Bash"_L1; });
    const qsizetype tools = activities.size() - commands;
    QStringList parts;
    if (tools > 0)
        parts.append(u"도구 "_s + QString::number(tools) + u"개 사용됨"_s);
    if (commands > 0)
        parts.append(u"명령어 "_s + QString::number(commands) + u"개 실행함"_s);
    QString text = parts.join(u", "_s);
    if (const qsizetype failed = failedCount(activities); failed > 0)
        text += u" \u00B7 실패 "_s + QString::number(failed) + u"개"_s;
    return text;
}

qsizetype ToolActivity::failedCount(const QList<ToolActivity>& activities)
{
    // Calls still running are not counted as failed.
    return std::count_if(activities.begin(), activities.end(),
                         [](const ToolActivity& a) { return a.outcome == Outcome::failed; });
}
