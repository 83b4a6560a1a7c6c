// The graph mode's body: the one place the window asks for it. Until the graph pane exists it says so.

#include "ui/issues/IssueTrackerBody.h"
#include "ui/kit/ContentUnavailableView.h"

using namespace Qt::StringLiterals;

QWidget* IssueTrackerBody::buildGraphMode()
{
    return new ContentUnavailableView(u"의존관계 그림"_s,
                                      u"point.topleft.down.to.point.bottomright.curvepath"_s,
                                      u"목록 보기로 돌아가 이슈를 고르세요."_s, this);
}
