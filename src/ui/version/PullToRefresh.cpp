/*
 * Turns the outcome of a fetch into the text shown to the user and a flag telling whether it is a
 * problem.
 */
#include "PullToRefresh.h"

using namespace Qt::StringLiterals;

namespace PullToRefresh {

Notice notice(const GitFetch::Outcome& outcome)
{
    using Kind = GitFetch::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::fetched:
        return {u"fetch 완료 — "_s + outcome.text, false};
    case Kind::blocked:
        // Keys are joined with commas, so two keys a and b read "(a, b)".
        return {u"fetch하지 않았습니다 — 이 저장소의 설정에 명령을 실행하는 항목이 있습니다("_s +
                    outcome.keys.join(u", "_s) + u"). 필요하면 세션이나 터미널에서 fetch하세요"_s,
                true};
    case Kind::failed:
        return {u"fetch 실패 — "_s + outcome.text, true};
    case Kind::noRemote:
        break;
    }
    return {u"리모트가 없어 새로고침만 했습니다"_s, false};
}

} // namespace PullToRefresh
