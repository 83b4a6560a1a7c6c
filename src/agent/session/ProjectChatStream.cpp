/*
 * Turns decoded stream records into the values a session shows: context use, token totals, tool
 * calls, rate limits, and the texts for retries and failed endings. contextAfterUsage sets the
 * token count, and contextWithWindow adds the window size from a map such as contextWindows
 * builds. The functions keep no state, so the caller passes in the current context and the time.
 * Optional results are absent when the record holds nothing usable.
 */
#include "ProjectChatStream.h"

#include "ProjectChatTasks.h"

#include <core/secrets/SecretText.h>

#include <QTimeZone>
#include <QUuid>
#include <cmath>

using namespace Qt::StringLiterals;

std::optional<ContextLive> ProjectChatStream::contextAfterUsage(const std::optional<ContextLive>& current,
                                                                const StreamMessage& message)
{
    if (!message.usage)
        return std::nullopt;
    const StreamMessageUsage& usage = *message.usage;
    // All four counters fill the context, and a missing one counts as 0: input 10, cache read 2000
    // and output 90 give 2100.
    const std::optional<qint64> parts[] = {usage.inputTokens, usage.cacheReadInputTokens,
                                           usage.cacheCreationInputTokens, usage.outputTokens};
    qint64 tokens = 0;
    for (const auto& part : parts)
        tokens += part.value_or(0);
    // A total of zero is treated as no reading, not as an empty context.
    if (tokens < 1)
        return std::nullopt;
    ContextLive live;
    live.tokens = tokens;
    // A message that names no model keeps the earlier one.
    live.model = message.model ? message.model : (current ? current->model : std::nullopt);
    // A window size belongs to its model, so after a change of model it stays absent until
    // contextWithWindow sets it.
    if (current && current->model == live.model)
        live.window = current->window;
    return live;
}

std::optional<ContextLive> ProjectChatStream::contextWithWindow(const std::optional<ContextLive>& current,
                                                                const QMap<QString, qint64>& windows)
{
    if (!current)
        return std::nullopt;
    const std::optional<qint64> window = ContextLive::windowFor(current->model, windows);
    // Gives absent rather than the unchanged context, so the caller can tell that no usable window
    // was found.
    if (!window || *window < 1)
        return std::nullopt;
    ContextLive live = *current;
    live.window = window;
    return live;
}

std::optional<SessionTokenUsage> ProjectChatStream::tokenTotals(const QMap<QString, StreamModelUsage>& models)
{
    QList<SessionTokenUsage> perModel;
    // The initializer goes by position: input, output, cache read, cache creation. This is not the
    // order of `parts` in contextAfterUsage.
    for (const StreamModelUsage& m : models)
        perModel.append(SessionTokenUsage{m.inputTokens.value_or(0), m.outputTokens.value_or(0),
                                          m.cacheReadInputTokens.value_or(0),
                                          m.cacheCreationInputTokens.value_or(0)});
    return SessionTokenUsage::make(perModel);
}

QMap<QString, qint64> ProjectChatStream::contextWindows(const QMap<QString, StreamModelUsage>& models)
{
    QMap<QString, qint64> windows;
    // A model that reports no window gets no entry. Values are not checked here; contextWithWindow
    // refuses those below 1.
    for (auto it = models.begin(); it != models.end(); ++it)
        if (it->contextWindow)
            windows.insert(it.key(), *it->contextWindow);
    return windows;
}

QStringList ProjectChatStream::deniedToolNames(const QList<DenialInfo>& denials)
{
    QStringList names;
    // One name for each denial, in order and with repeats.
    for (const DenialInfo& denial : denials)
        names << ToolActivity::nameOrFallback(denial.toolName);
    return names;
}

QList<ToolActivity> ProjectChatStream::toolCalls(const QList<StreamContent>& blocks, const QDateTime& now)
{
    QList<ToolActivity> calls;
    // Each block becomes a call with no check of its kind, so the caller must pass tool calls
    // only.
    for (const StreamContent& block : blocks) {
        ToolActivity call;
        // Only an absent id is replaced by a random one; an empty id is kept.
        call.id = block.id.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
        call.name = ToolActivity::nameOrFallback(block.name);
        call.summary = ProjectChatTasks::activitySummary(call.name, block.input);
        call.startedAt = now;
        calls.append(call);
    }
    return calls;
}

std::optional<RateLimitStatus> ProjectChatStream::rateLimitStatus(const StreamRateLimitInfo& info,
                                                                  const QDateTime& now)
{
    const auto trimmedOrNone = [](const std::optional<QString>& text) -> std::optional<QString> {
        if (!text || text->trimmed().isEmpty())
            return std::nullopt;
        return text->trimmed();
    };
    QList<RateLimitStatus::Window> windows;
    const QMap<QString, StreamRateLimitWindow> reported =
        info.unifiedWindows.value_or(QMap<QString, StreamRateLimitWindow>());
    for (auto it = reported.begin(); it != reported.end(); ++it) {
        const std::optional<double> use = it->utilization;
        // A window without a finite, non-negative use is dropped whole. There is no upper limit.
        if (!use || !std::isfinite(*use) || *use < 0)
            continue;
        RateLimitStatus::Window window;
        window.keyRaw = it.key();
        window.utilization = *use;
        const std::optional<double> reset = it->resetsAt;
        // The time is in seconds since the epoch, and the range runs from 2001 to 2096. A value in
        // milliseconds, such as 1700000000000, falls outside; the window is then kept without a
        // reset time.
        if (reset && std::isfinite(*reset) && *reset >= 1'000'000'000.0 && *reset <= 4'000'000'000.0)
            window.resetsAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*reset * 1000.0)), Qt::UTC);
        windows.append(window);
    }
    RateLimitStatus status;
    status.statusRaw = trimmedOrNone(info.status).value_or(u"allowed"_s);
    status.overageStatusRaw = trimmedOrNone(info.overageStatus);
    status.overageDisabledReason = trimmedOrNone(info.overageDisabledReason);
    status.isUsingOverage = info.isUsingOverage;
    status.windows = RateLimitStatus::sorted(windows);
    status.observedAt = now;
    // With no windows, a plain "allowed" is not reported, even if overage fields are set. Another
    // status is reported without windows too.
    if (status.windows.isEmpty() && status.statusRaw == u"allowed"_s)
        return std::nullopt;
    return status;
}

QString ProjectChatStream::unexplainedErrorReason(const std::optional<QString>& subtype)
{
    return u"에이전트가 오류로 끝냈습니다"_s + (subtype ? u"("_s + *subtype + u")"_s : QString());
}

QString ProjectChatStream::apiRetryActivity(const StreamLine& record)
{
    // The range check comes before the cast, because converting a double that does not fit is
    // undefined. NaN fails the comparisons and gives "?", and a fraction is cut off. Attempt 2 of
    // 10 with status 529 reads "API 재시도 2/10 … HTTP 529".
    const auto whole = [](const std::optional<double>& n) {
        return n && *n >= 0 && *n < 1e9 ? QString::number(qint64(*n)) : u"?"_s;
    };
    QString text = u"API 재시도 "_s + whole(record.retryAttempt);
    if (record.retryMax)
        text += u'/' + whole(record.retryMax);
    // No status: the request got no answer at all (no network, the service unreachable or hung).
    return text + u" … "_s +
           (record.retryErrorStatus ? u"HTTP "_s + whole(record.retryErrorStatus) : u"응답 없음"_s);
}

QString ProjectChatStream::endedWithoutResultReason(const QStringList& errorLines,
                                                    const ChildProcess::Exit& exit)
{
    // Error lines take priority over the exit state, and are masked before they become the reason.
    if (!errorLines.isEmpty())
        return SecretText::masked(errorLines.join(u'\n'));
    // Tested before the code, so a crash that also has a non-zero code is reported as a forced
    // end.
    if (exit.crashed)
        return u"claude가 결과 없이 끝났습니다(강제 종료됨)"_s;
    if (exit.code != 0)
        return u"claude가 결과 없이 끝났습니다(종료 코드 "_s + QString::number(exit.code) + u")"_s;
    // Exit code 0 is still a failure here, since no result came.
    return u"claude가 결과 없이 끝났습니다"_s;
}
