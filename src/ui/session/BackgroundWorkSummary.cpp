#include "BackgroundWorkSummary.h"

#include <agent/session/BackgroundWorkFormat.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace BackgroundWorkSummary {

std::optional<QString> sessionLine(const std::optional<SessionTokenUsage>& usage)
{
    if (!usage)
        return std::nullopt;
    const qint64 total = usage->input + usage->output + usage->cacheRead + usage->cacheCreation;
    return u"이 세션 누적 "_s + BackgroundWorkFormat::tokens(total) + u" 토큰"_s;
}

QString sessionDetail(const SessionTokenUsage& usage)
{
    return u"입력 "_s + BackgroundWorkFormat::tokens(usage.input) + u" · 출력 "_s +
           BackgroundWorkFormat::tokens(usage.output) + u" · 캐시 읽기 "_s +
           BackgroundWorkFormat::tokens(usage.cacheRead) + u" · 캐시 쓰기 "_s +
           BackgroundWorkFormat::tokens(usage.cacheCreation);
}

QString line(const BackgroundTask& task, const QDateTime& now)
{
    QStringList parts;
    if (task.progress) {
        const qint64 agents = task.progress->agents.size() + task.progress->droppedAgents;
        if (agents > 0)
            parts << u"에이전트 "_s + QString::number(agents) + u"개"_s;
    }
    std::optional<qint64> tokens = task.totalTokens;
    if (!tokens && task.progress)
        tokens = task.progress->totalTokens();
    if (tokens && *tokens > 0)
        parts << BackgroundWorkFormat::tokens(*tokens) + u" 토큰"_s;
    if (task.durationMs) {
        parts << BackgroundWorkFormat::duration(*task.durationMs);
    } else if (task.status == BackgroundTask::Status::running) {
        const qint64 elapsed =
            task.startedAt.isValid() ? std::max<qint64>(0, task.startedAt.msecsTo(now)) : 0;
        parts << BackgroundWorkFormat::duration(elapsed);
    }
    return parts.join(u" · "_s);
}

} // namespace BackgroundWorkSummary
