#pragma once
// The short texts of background work: a session's cumulative tokens and their breakdown, and the one-line
// scale of a task (agents, tokens, time taken or running so far).

#include <agent/session/BackgroundTask.h>
#include <agent/stream/SessionTokenUsage.h>

#include <QDateTime>
#include <QString>
#include <optional>

namespace BackgroundWorkSummary {

// "이 세션 누적 1.2만 토큰"; none without figures.
std::optional<QString> sessionLine(const std::optional<SessionTokenUsage>& usage);
// "입력 … · 출력 … · 캐시 읽기 … · 캐시 쓰기 …".
QString sessionDetail(const SessionTokenUsage& usage);
// "에이전트 12개 · 3.4만 토큰 · 1분 5초"; empty when nothing applies.
QString line(const BackgroundTask& task, const QDateTime& now);

} // namespace BackgroundWorkSummary
