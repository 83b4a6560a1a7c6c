/*
 * Builds the wording of the version window's request buttons and the Korean sentences sent to a
 * session. Commit, pull and push have fixed texts, while switch and merge requests are put
 * together around branch names that the caller has to check with isPlainRefName first.
 */
#include "VersionRequests.h"

#include <core/text/KoreanParticle.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace VersionRequests {

QString buttonLabel(GitAction action, std::optional<int> count)
{
    // Indexed by the enum's value, so the order here must match the order of GitAction.
    static const QString names[] = {u"commit"_s, u"fetch"_s, u"pull"_s, u"push"_s};
    const QString name = names[int(action)];
    // A count of 0 is still shown ("pull 0"); only nullopt leaves the bare name.
    return count ? name + u" "_s + QString::number(*count) : name;
}

std::optional<QString> requestText(GitAction action)
{
    switch (action) {
    case GitAction::commit:
        return u"현재 브랜치의 변경사항을 커밋해줘"_s;
    case GitAction::pull:
        return u"현재 브랜치를 git pull 해줘"_s;
    case GitAction::push:
        return u"현재 브랜치를 git push 해줘 (upstream이 없으면 -u로 설정해줘)"_s;
    case GitAction::fetch:
        break;
    }
    return std::nullopt;
}

QString helpText(GitAction action)
{
    if (action == GitAction::fetch)
        return u"원격에서 받아옵니다(Ctrl+Shift+R) — 앱이 직접 git fetch를 합니다(작업트리·현재 브랜치는 안 건드립니다)"_s;
    return u"세션에 “"_s + requestText(action).value_or(QString()) +
           u"”를 보냅니다 — 실제 실행은 에이전트가 하고, 권한 프롬프트가 켜진 세션이면 승인 후 실행됩니다"_s;
}

bool isPlainRefName(const QString& name)
{
    // isLetterOrNumber accepts Hangul too: "feature/로그인-2" passes, while "a b", "a;b" and an empty
    // name fail.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'/' || c == u'.' || c == u'_' || c == u'-';
    });
}

QString notPlainToolTip(const QString& name)
{
    return u"브랜치 이름 "_s + name +
           u"에 글자·숫자와 / . _ - 밖의 문자가 있어 세션에 보내지 않습니다 — 명령으로 읽힐 수 있습니다"_s;
}

QString switchRequest(const QString& branch)
{
    return branch + u" 브랜치로 전환해줘(git switch). "_s +
           u"저장 안 된 변경이 있어 전환이 막히거나 변경이 딸려갈 상황이면 강제로 하지 말고 멈춰서 알려줘"_s;
}

QString mergeRequest(const QString& current, const QString& target)
{
    // The object particle depends on how the branch name ends, so it is chosen per name.
    return u"현재 브랜치 "_s + KoreanParticle::join(current, KoreanParticle::Particle::reul) + u" "_s +
           target + u" 브랜치에 병합해줘. "_s +
           u"실행 전에 어떤 명령을 쓸지 먼저 알려주고, 충돌이 나면 임의로 해결하지 말고 멈춰서 알려줘"_s;
}

} // namespace VersionRequests
