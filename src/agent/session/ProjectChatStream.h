#pragma once
// What stream records report, read as plain values: the context figure after a message's usage or a
// result's windows, a result's token totals and denials, the tool calls of an assistant record and the
// status of a rate-limit event, and why a turn ended in an error. ProjectChat calls them and publishes what
// they give.

#include "ToolActivity.h"
#include "agent/context/ContextLive.h"
#include "agent/limits/RateLimitStatus.h"
#include "agent/stream/SessionTokenUsage.h"
#include "agent/stream/StreamLine.h"

#include <core/process/ChildProcess.h>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace ProjectChatStream {

// The figure after a main-chain message; absent when its usage counts no token, leaving the figure as
// it was. The window is carried over while the model stays the same.
std::optional<ContextLive> contextAfterUsage(const std::optional<ContextLive>& current,
                                             const StreamMessage& message);
// The figure with its model's window taken from a result; absent when that changes nothing.
std::optional<ContextLive> contextWithWindow(const std::optional<ContextLive>& current,
                                             const QMap<QString, qint64>& windows);
// A result's token counts summed over its models, and the context window of each model that has one.
std::optional<SessionTokenUsage> tokenTotals(const QMap<QString, StreamModelUsage>& models);
QMap<QString, qint64> contextWindows(const QMap<QString, StreamModelUsage>& models);
// One tool name per denial, "도구" for a denial that names none.
QStringList deniedToolNames(const QList<DenialInfo>& denials);
// The running calls that the "tool_use" blocks of one assistant record start.
QList<ToolActivity> toolCalls(const QList<StreamContent>& blocks, const QDateTime& now);
// The status a rate-limit event reports; absent when it has no usable window and says "allowed".
std::optional<RateLimitStatus> rateLimitStatus(const StreamRateLimitInfo& info, const QDateTime& now);
// What a turn waiting on the model's API shows while the CLI tries again: "API 재시도 3/10 … HTTP 529".
QString apiRetryActivity(const StreamLine& record);
// Why a turn ended with an error result that gives no text of its own.
QString unexplainedErrorReason(const std::optional<QString>& subtype);
// Why a turn ended when its child ended without a result: the child's own words on stderr, else how it
// ended.
QString endedWithoutResultReason(const QStringList& errorLines, const ChildProcess::Exit& exit);

} // namespace ProjectChatStream
