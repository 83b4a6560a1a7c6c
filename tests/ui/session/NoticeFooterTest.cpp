// The notices under the composer: which appear, in which order, with which words, and how their
// explanations open and reset.

#include "PromptSession.h"

#include <ui/kit/NoticeDetailText.h>
#include <ui/kit/RowButton.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>
#include <ui/session/DenialNotice.h>
#include <ui/session/NoticeFooter.h>
#include <ui/session/PermissionDriftNotice.h>

#include "support/Wait.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Notice = NoticeFooter::Notice;

namespace {

// Both explanations are written out in full and compared with the notices' own static text further
// down, so a change of wording has to be made in both places.
const QString kDenialExplanation =
    u"에이전트가 쓰려 했지만 이번 실행의 권한 모드·샌드박스가 막은 도구예요. 실행/변형 도구가 필요하면 컴포저에서 권한 모드를 올리세요(예: Full access). 보호 경로·명령 안전 검증에 걸린 경우도 포함됩니다."_s;
const QString kDriftExplanation =
    u"권한 모드는 세션 프로세스를 띄울 때 정해집니다. 지금은 배경 작업이 아직 돌고 있어 같은 프로세스로 이어서 대화하는 중이라, 바꾼 권한이 이 프로세스에는 적용되지 않아요. 위 '백그라운드 작업 진행 중' 줄의 빨간 중단 버튼을 누르면 다음 메시지부터 새 프로세스로 떠서 바뀐 권한이 적용됩니다."_s;

} // namespace

TEST(NoticeFooter, ShowsTheDriftAboveTheDenialAndNothingWhenAllIsWell)
{
    const QUuid session = QUuid::createUuid();
    // No mode and a count of zero are the quiet state: view() then returns null for both notices,
    // so callers must check its result before using it.
    NoticeFooter footer(std::nullopt, 0, {}, session, false);
    footer.show();
    EXPECT_EQ(footer.view(Notice::permissionDrift), nullptr);
    EXPECT_EQ(footer.view(Notice::toolDenial), nullptr);

    footer.setValues(AgentPermissionMode::acceptEdits, 3, u"Bash 2 · WebFetch 1"_s, session);
    // Lets pending layout requests run first, so that the y positions compared below are the
    // laid-out ones.
    QApplication::processEvents();
    ASSERT_TRUE(footer.view(Notice::permissionDrift) && footer.view(Notice::toolDenial));
    EXPECT_LT(footer.view(Notice::permissionDrift)->y(), footer.view(Notice::toolDenial)->y());
    EXPECT_EQ(NoticeFooter::allNotices(), (QList<Notice>{Notice::permissionDrift, Notice::toolDenial}));
}

TEST(NoticeFooter, NoticesSayExactlyWhatHappenedInLineAndInTheSpokenLabel)
{
    struct Case {
        const char* name;
        std::optional<AgentPermissionMode> mode;
        qint64 count;
        QString tally;
        Notice notice;
        QString text;
        QString secondary;
        QString spoken;
    };
    // Mode and count together choose the notice: each denial case passes no mode, and each drift
    // case a count of 0. The visible and spoken forms differ. With 3 denials the tally is a second
    // label led by "· ", but in the spoken label it follows a comma; an empty tally drops both the
    // label and the comma.
    const Case cases[] = {
        {"denials with a tally", std::nullopt, 3, u"Bash 2 · WebFetch 1"_s, Notice::toolDenial,
         u"도구 권한 거부 3건"_s, u"· Bash 2 · WebFetch 1"_s,
         u"도구 권한 거부 3건, Bash 2 · WebFetch 1. 탭하면 원인 설명."_s},
        {"one denial with no tally", std::nullopt, 1, u""_s, Notice::toolDenial, u"도구 권한 거부 1건"_s,
         u""_s, u"도구 권한 거부 1건. 탭하면 원인 설명."_s},
        {"drift from full access", AgentPermissionMode::full, 0, u""_s, Notice::permissionDrift,
         u"권한 변경이 지금 세션엔 적용되지 않습니다 · Full access로 실행 중"_s, u""_s,
         u"권한 변경이 지금 세션에 적용되지 않습니다. 이 세션은 Full access로 실행 중. 탭하면 이유와 해결 방법."_s},
        {"drift from plan", AgentPermissionMode::plan, 0, u""_s, Notice::permissionDrift,
         u"권한 변경이 지금 세션엔 적용되지 않습니다 · Plan only로 실행 중"_s, u""_s,
         u"권한 변경이 지금 세션에 적용되지 않습니다. 이 세션은 Plan only로 실행 중. 탭하면 이유와 해결 방법."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeFooter footer(c.mode, c.count, c.tally, QUuid::createUuid(), false);
        // A child widget counts as visible only once its parents are shown, so without this the
        // secondary label's visibility check would fail for the case that has a tally.
        footer.show();
        SessionNotice* notice = footer.view(c.notice);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->textLabel()->text(), c.text);
        // With a fixed plain format, QLabel does not look for markup in the text and shows it
        // literally.
        EXPECT_EQ(notice->textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(notice->secondaryLabel()->isVisible(), !c.secondary.isEmpty());
        if (!c.secondary.isEmpty()) {
            EXPECT_EQ(notice->secondaryLabel()->text(), c.secondary);
        }
        EXPECT_EQ(notice->row()->accessibleName(), c.spoken);
        EXPECT_EQ(notice->font(), ViewStyle::font(ViewStyle::FontRole::caption2));
    }
}

TEST(NoticeFooter, AClickOpensTheExplanationAndAnotherSessionStartsClosed)
{
    struct Case {
        std::optional<AgentPermissionMode> mode;
        qint64 count;
        Notice notice;
        QString explanation;
        QString closedSpoken;
    };
    // Both cases are given the tally "Bash 2", but the drift case's spoken label must not mention
    // it.
    const Case cases[] = {
        {std::nullopt, 2, Notice::toolDenial, kDenialExplanation,
         u"도구 권한 거부 2건, Bash 2. 탭하면 원인 설명."_s},
        {AgentPermissionMode::readonly, 0, Notice::permissionDrift, kDriftExplanation,
         u"권한 변경이 지금 세션에 적용되지 않습니다. 이 세션은 Manual로 실행 중. 탭하면 이유와 해결 방법."_s},
    };
    EXPECT_EQ(DenialNotice::explanation(), kDenialExplanation);
    EXPECT_EQ(PermissionDriftNotice::explanation(), kDriftExplanation);
    for (const Case& c : cases) {
        const QUuid first = QUuid::createUuid();
        NoticeFooter footer(c.mode, c.count, u"Bash 2"_s, first, false);
        footer.resize(600, 300);
        footer.show();
        SessionNotice* notice = footer.view(c.notice);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->chevron()->symbol(), u"chevron.down"_s);
        // The detail view is absent while the notice is closed, not just hidden, so detail() may
        // be used only after the notice has opened.
        EXPECT_EQ(notice->detail(), nullptr);

        QTest::mouseClick(notice->row(), Qt::LeftButton);
        ASSERT_TRUE(notice->detail());
        EXPECT_EQ(notice->detail()->text(), c.explanation);
        EXPECT_EQ(notice->detail()->maxLines(), 8);
        EXPECT_EQ(notice->chevron()->symbol(), u"chevron.up"_s);
        // Opening swaps the closing hint for the explanation. The denial label is cut at its last
        // ". 탭하면", leaving "도구 권한 거부 2건, Bash 2", to which ". " and the explanation are added. The
        // drift label has an earlier full stop, which the search for the whole hint passes over.
        const QString base = c.closedSpoken.left(c.closedSpoken.lastIndexOf(u". 탭하면"_s));
        EXPECT_EQ(notice->row()->accessibleName(), base + u". "_s + c.explanation);

        // New figures of the same session keep it open; another session starts closed.
        footer.setValues(c.mode, c.count + 1, u"Bash 3"_s, first);
        // In the drift case the count goes from 0 to 1 here, so the drift notice has to stay open
        // even as a first denial is reported.
        EXPECT_TRUE(footer.view(c.notice)->showDetail());
        footer.setValues(c.mode, c.count, u"Bash 2"_s, QUuid::createUuid());
        // Looked up again after the session changed, so the checks do not depend on the footer
        // keeping the same notice widget.
        notice = footer.view(c.notice);
        EXPECT_FALSE(notice->showDetail());
        EXPECT_EQ(notice->row()->accessibleName(), c.closedSpoken);

        // The first click opens the notice and the second closes it, which must remove the detail
        // view and bring back the exact closed label.
        QTest::mouseClick(notice->row(), Qt::LeftButton);
        QTest::mouseClick(notice->row(), Qt::LeftButton);
        EXPECT_EQ(notice->detail(), nullptr);
        EXPECT_EQ(notice->row()->accessibleName(), c.closedSpoken);
    }
}

// Here the values come from a live chat rather than setValues: the drift notice depends on the
// chat's current mode differing from the one its process was started with.
TEST(NoticeFooter, FollowsASessionWhoseModeChangedAfterItsProcessStarted)
{
    PromptSession session;
    NoticeFooter footer(std::nullopt, 0, {}, std::nullopt, false);
    footer.follow(session.chat.get());
    footer.show();
    EXPECT_EQ(footer.view(Notice::permissionDrift), nullptr);
    ASSERT_TRUE(session.openTurn());
    // Read after the turn has opened and before the mode changes, so it is the mode the process
    // runs with. It must not be full already, or the next line would change nothing and no drift
    // would appear.
    const AgentPermissionMode started = session.chat->permissionMode();
    session.chat->setPermissionMode(AgentPermissionMode::full);
    // No events are processed in between, so the footer has to update within the setPermissionMode
    // call itself.
    ASSERT_TRUE(footer.view(Notice::permissionDrift));
    // The notice names the mode still in force in the process, not the newly chosen one.
    EXPECT_EQ(footer.view(Notice::permissionDrift)->textLabel()->text(),
              u"권한 변경이 지금 세션엔 적용되지 않습니다 · "_s + started.displayName() + u"로 실행 중"_s);
    // Going back to the running mode ends the difference, so the notice goes away without a new
    // process.
    session.chat->setPermissionMode(started);
    EXPECT_EQ(footer.view(Notice::permissionDrift), nullptr);
}
