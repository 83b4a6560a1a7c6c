/*
 * Turns a count of refused tool calls and an optional tally into the six strings a SessionNotice
 * is built from; the base class gets them once, in the constructor, and does the rest.
 */
#include "DenialNotice.h"

#include <agent/options/AgentPermissionMode.h>

using namespace Qt::StringLiterals;

namespace {

SessionNotice::Content content(qint64 count, const QString& tally)
{
    const QString head = u"도구 권한 거부 %1건"_s.arg(count);
    // An empty tally takes its separator with it, so neither the detail nor the spoken form ends
    // in a stray dot or comma.
    return {u"shield.lefthalf.filled"_s,
            head,
            tally.isEmpty() ? QString() : u"· "_s + tally,
            DenialNotice::explanation(),
            tally.isEmpty() ? head : head + u", "_s + tally,
            u". 탭하면 원인 설명."_s};
}

} // namespace

DenialNotice::DenialNotice(qint64 count, const QString& tally, bool showDetail, QWidget* parent)
    : SessionNotice(content(count, tally), showDetail, parent)
{}

const QString& DenialNotice::explanation()
{
    // Built on the first call and kept, so the returned reference stays valid for callers.
    static const QString text = u"에이전트가 쓰려 했지만 이번 실행의 권한 모드·샌드박스가 막은 도구예요. "
                                u"실행/변형 도구가 필요하면 컴포저에서 "
                                u"권한 모드를 올리세요(예: "_s +
                                AgentPermissionMode(AgentPermissionMode::full).displayName() +
                                u"). 보호 경로·명령 안전 검증에 걸린 경우도 포함됩니다."_s;
    return text;
}
