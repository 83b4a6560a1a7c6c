/*
 * Recovers a session's context size from its transcript and finds the window that belongs to a
 * model name. restored() searches backwards for the newest main-conversation answer with usage
 * figures and stops at a compaction boundary. Its result has no window; windowFor() looks one up
 * in a map keyed by model name, tolerating differences in the bracket suffix.
 */
#include "ContextLive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

// A JSON number that is a whole 64-bit integer.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The bound is 2^63 as a double, which the cast could not represent.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9223372036854775807.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Adds up the answer's token counts: 5 input, 20000 cache read, 3000 cache creation and 400 output
// make 23405. Missing or non-integer counts are skipped, but at least one must be present and the
// sum positive.
std::optional<ContextLive> fromAssistant(const QJsonObject& record)
{
    // Sidechain records have a context of their own, which says nothing about the main
    // conversation.
    if (record.value(QStringLiteral("isSidechain")) == QJsonValue(true))
        return std::nullopt;
    const QJsonValue message = record.value(QStringLiteral("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonValue usage = message.toObject().value(QStringLiteral("usage"));
    if (!usage.isObject())
        return std::nullopt;
    const QJsonObject u = usage.toObject();
    bool any = false;
    qint64 sum = 0;
    for (const char* key :
         {"input_tokens", "cache_read_input_tokens", "cache_creation_input_tokens", "output_tokens"}) {
        if (const std::optional<qint64> n = integerValue(u.value(QLatin1String(key)))) {
            any = true;
            // Clamp instead of overflowing on absurd figures.
            if (__builtin_add_overflow(sum, *n, &sum))
                sum = std::numeric_limits<qint64>::max();
        }
    }
    if (!any || sum < 1)
        return std::nullopt;
    const QJsonValue model = message.toObject().value(QStringLiteral("model"));
    return ContextLive{sum, model.isString() ? std::optional<QString>(model.toString()) : std::nullopt,
                       std::nullopt, true};
}

} // namespace

// Cuts at the first bracket after the name begins, so "opus[1m]" gives "opus". Leading brackets
// are skipped and dropped, so a name starting with one does not end up empty: "[a[1m]" gives "a".
QString ContextLive::stripSuffix(const QString& model)
{
    qsizetype start = 0;
    while (start < model.size() && model.at(start) == QLatin1Char('['))
        ++start;
    const qsizetype bracket = model.indexOf(QLatin1Char('['), start);
    if (start == 0)
        return bracket < 0 ? model : model.left(bracket);
    return bracket < 0 ? model.mid(start) : model.mid(start, bracket - start);
}

// Tries the exact name, then the name without suffix, then a sole entry whatever its name. If
// several keys share a bare name, the first in key order wins.
std::optional<qint64> ContextLive::windowFor(const std::optional<QString>& model,
                                             const QMap<QString, qint64>& windows)
{
    const auto onlyEntry = [&]() -> std::optional<qint64> {
        if (windows.size() == 1)
            return windows.first();
        // With several windows and no match, any choice would be a guess.
        return std::nullopt;
    };
    if (!model)
        return onlyEntry();
    if (const auto it = windows.constFind(*model); it != windows.constEnd())
        return it.value();
    const QString bare = stripSuffix(*model);
    for (auto it = windows.constBegin(); it != windows.constEnd(); ++it)
        if (stripSuffix(it.key()) == bare)
            return it.value();
    return onlyEntry();
}

std::optional<ContextLive> ContextLive::restored(const QList<QByteArray>& transcriptLines)
{
    for (auto line = transcriptLines.crbegin(); line != transcriptLines.crend(); ++line) {
        // Cheap test first, so only candidate lines near the end are parsed.
        if (!line->contains("\"type\":\"assistant\"") && !line->contains("\"compact_boundary\""))
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(*line);
        if (!doc.isObject())
            continue;
        const QJsonObject record = doc.object();
        const QJsonValue type = record.value(QStringLiteral("type"));
        // Reached before any usable answer, the boundary means that all older figures count a
        // conversation since replaced by its summary.
        if (type == QJsonValue(QStringLiteral("system")) &&
            record.value(QStringLiteral("subtype")) == QJsonValue(QStringLiteral("compact_boundary")))
            return std::nullopt;
        // An answer without usable figures, such as one from a sidechain, does not end the search;
        // the next older line is tried.
        if (type == QJsonValue(QStringLiteral("assistant")))
            if (const std::optional<ContextLive> figure = fromAssistant(record))
                return figure;
    }
    return std::nullopt;
}
