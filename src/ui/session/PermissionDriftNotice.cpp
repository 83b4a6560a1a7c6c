#include "PermissionDriftNotice.h"

#include <core/text/KoreanParticle.h>

using namespace Qt::StringLiterals;

namespace {

SessionNotice::Content content(AgentPermissionMode running)
{
    const QString name = KoreanParticle::join(running.displayName(), KoreanParticle::Particle::ro);
    // The line says "세션엔", the spoken label "세션에".
    return {u"exclamationmark.circle"_s,
            u"권한 변경이 지금 세션엔 적용되지 않습니다 · "_s + name + u" 실행 중"_s,
            QString(),
            PermissionDriftNotice::explanation(),
            u"권한 변경이 지금 세션에 적용되지 않습니다. 이 세션은 "_s + name + u" 실행 중"_s,
            u". 탭하면 이유와 해결 방법."_s};
}

} // namespace

PermissionDriftNotice::PermissionDriftNotice(AgentPermissionMode running, bool showDetail, QWidget* parent)
    : SessionNotice(content(running), showDetail, parent)
{}

QString PermissionDriftNotice::explanation()
{
    return u"권한 모드는 세션 프로세스를 띄울 때 정해집니다. 지금은 배경 작업이 아직 돌고 있어 같은 "
           u"프로세스로 이어서 "
           u"대화하는 중이라, 바꾼 권한이 이 프로세스에는 적용되지 않아요. 위 '백그라운드 작업 진행 중' 줄의 "
           u"빨간 중단 "
           u"버튼을 누르면 다음 메시지부터 새 프로세스로 떠서 바뀐 권한이 적용됩니다."_s;
}
