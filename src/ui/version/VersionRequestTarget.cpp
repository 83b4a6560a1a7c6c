/*
 * Picks the one session that receives requests and words the caption and tooltip describing it.
 * All three functions work from their arguments alone, so the caller gathers candidates, active id
 * and title anew whenever one changes.
 */
#include "VersionRequestTarget.h"

using namespace Qt::StringLiterals;

namespace VersionRequestTarget {

std::optional<QUuid> pick(const QList<Candidate>& candidates, const std::optional<QUuid>& activeId)
{
    std::optional<QUuid> last;
    bool activeFound = false;
    for (const Candidate& candidate : candidates) {
        if (candidate.isSchedule)
            continue;
        // Candidates must be ordered oldest to newest, since the last one kept is the fallback.
        // With A, B, C and B active the result is B; with an unknown active id it is C.
        last = candidate.id;
        if (activeId && candidate.id == *activeId)
            activeFound = true;
    }
    return activeFound ? activeId : last;
}

QString caption(const std::optional<QString>& sessionTitle, bool isBusy)
{
    if (!sessionTitle)
        return u"요청 받을 세션 없음 — 보기만 됩니다"_s;
    return u"요청 받는 세션: "_s + *sessionTitle + (isBusy ? u" · 응답 중"_s : QString());
}

QString tooltip(const std::optional<QString>& sessionTitle)
{
    if (!sessionTitle)
        return u"이 프로젝트에 열린 세션이 없어 commit·pull·push 같은 버튼이 꺼져 있습니다. 메인 창에서 이 프로젝트의 세션을 열면 켜집니다."_s;
    return u"이 창의 버튼은 git을 직접 실행하지 않고 세션 '"_s + *sessionTitle +
           u"'에 요청을 보냅니다 — 메인 창에서 고른 세션이 이 프로젝트 것이면 그 세션, 아니면 이 프로젝트의 가장 최근 세션입니다."_s;
}

} // namespace VersionRequestTarget
