/*
 * Checks which session receives the version window's requests, how that choice is worded, and how
 * a ledger turns session stops into refreshes. Candidates are listed oldest first, each with a
 * flag marking a scheduled session, and a flagged one is never the expected pick. The ledger is
 * fed through note and read back through its running set and counter.
 */
#include <ui/version/VersionRefreshLedger.h>
#include <ui/version/VersionRequestTarget.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using VersionRequestTarget::Candidate;

TEST(VersionRequestTarget, PicksTheSessionInFrontOrTheNewestNotStartedBySchedule)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), s = QUuid::createUuid(),
                other = QUuid::createUuid();
    struct Case {
        const char* name;
        QList<Candidate> candidates;
        std::optional<QUuid> active;
        std::optional<QUuid> expected;
    };
    // An active id counts only if it is in the list and unflagged. With s in front and flagged,
    // the pick falls back to a; with the unlisted id in front, it falls back to b, the last entry.
    const QList<Case> cases = {
        {"none in front: newest", {{a, false}, {b, false}}, std::nullopt, b},
        {"older one in front", {{a, false}, {b, false}}, a, a},
        {"front belongs to another project", {{a, false}, {b, false}}, other, b},
        {"scheduled session in front is skipped", {{a, false}, {s, true}}, s, a},
        {"newest is scheduled", {{a, false}, {s, true}}, std::nullopt, a},
        {"only scheduled sessions", {{s, true}}, s, std::nullopt},
        {"no sessions", {}, a, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionRequestTarget::pick(c.candidates, c.active), c.expected) << c.name;
}

TEST(VersionRequestTarget, CaptionAndTooltipNameTheSessionAndItsTurn)
{
    EXPECT_EQ(VersionRequestTarget::caption(u"세션 2"_s, false), u"요청 받는 세션: 세션 2"_s);
    EXPECT_EQ(VersionRequestTarget::caption(u"세션 2"_s, true), u"요청 받는 세션: 세션 2 · 응답 중"_s);
    // Without a session the turn flag has no effect on the caption.
    EXPECT_EQ(VersionRequestTarget::caption(std::nullopt, true), u"요청 받을 세션 없음 — 보기만 됩니다"_s);
    EXPECT_EQ(
        VersionRequestTarget::tooltip(u"A"_s),
        u"이 창의 버튼은 git을 직접 실행하지 않고 세션 'A'에 요청을 보냅니다 — 메인 창에서 고른 세션이 이 "
        u"프로젝트 것이면 그 세션, 아니면 이 프로젝트의 가장 최근 세션입니다."_s);
    EXPECT_EQ(VersionRequestTarget::tooltip(std::nullopt),
              u"이 프로젝트에 열린 세션이 없어 commit·pull·push 같은 버튼이 꺼져 있습니다. 메인 창에서 이 "
              u"프로젝트의 "
              u"세션을 열면 켜집니다."_s);
}

TEST(VersionRefreshLedger, CountsOnlyTheStopOfASessionSeenRunning)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    VersionRefreshLedger ledger;
    ledger.note(b, false); // never seen running
    EXPECT_EQ(ledger, VersionRefreshLedger{});
    ledger.note(a, true);
    // The repeated start leaves one entry in the set. The first stop then removes it and adds one
    // to the token; the second finds nothing to remove, so the token stays at 1.
    ledger.note(a, true);
    EXPECT_EQ(ledger.running, QSet<QUuid>{a});
    ledger.note(a, false);
    ledger.note(a, false);
    EXPECT_EQ(ledger.refreshToken, 1);
    EXPECT_TRUE(ledger.running.isEmpty());

    // The step past the largest int has to wrap on purpose, because plain signed overflow is
    // undefined in C++.
    VersionRefreshLedger wrapping{{a}, std::numeric_limits<int>::max()};
    wrapping.note(a, false);
    EXPECT_EQ(wrapping.refreshToken, std::numeric_limits<int>::min());
}
