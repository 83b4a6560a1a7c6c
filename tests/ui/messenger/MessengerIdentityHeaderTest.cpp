// The messenger card: its state line, default badge and token chips from the five values it is given.

#include "MessengerUiFixture.h"

#include <ui/messenger/MessengerIdentityHeader.h>

#include <QLabel>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MessengerIdentityHeader, StateBadgeAndChipsFollowTheValues)
{
    using Chip = MessengerIdentityHeader::TokenChip;
    using Link = MessengerIdentityHeader::Link;
    struct Case {
        Link link;
        bool disabled;
        bool isDefault;
        QList<Chip> chips;
        QString state;
        QStringList chipNames;
        std::optional<QDateTime> retryAt = std::nullopt;
    };
    const QList<Case> cases{
        {Link::connected,
         true,
         true,
         {{u"Bot"_s, true}, {u"App"_s, false}},
         u"연결됨"_s,
         {u"Bot 토큰 설정됨"_s, u"App 토큰 없음"_s}},
        {Link::notConnected, true, false, {{u"Bot"_s, true}}, u"꺼짐"_s, {u"Bot 토큰 설정됨"_s}},
        {Link::notConnected, false, false, {}, u"연결 안 됨"_s, {}},
        {Link::notConnected, false, false, {{u"Bot"_s, false}}, u"연결 안 됨"_s, {u"Bot 토큰 없음"_s}},
        // An adapter that runs is not connected until the service has taken its token.
        {Link::connecting, false, false, {{u"Bot"_s, true}}, u"연결 중…"_s, {u"Bot 토큰 설정됨"_s}},
        {Link::retrying,
         false,
         false,
         {{u"Bot"_s, true}},
         u"연결 끊김 — 다시 연결 중"_s,
         {u"Bot 토큰 설정됨"_s}},
        // Between attempts: when the next one is made.
        {Link::retrying,
         false,
         false,
         {{u"Bot"_s, true}},
         u"연결 끊김 — 오후 3:04:05에 다시 연결"_s,
         {u"Bot 토큰 설정됨"_s},
         QDateTime(QDate(2026, 3, 5), QTime(15, 4, 5))},
        // A refused token is stored but not taken: its chip is no success.
        {Link::refused,
         false,
         false,
         {{u"Bot"_s, true, true}, {u"App"_s, false}},
         u"토큰 거부됨"_s,
         {u"Bot 토큰 거부됨"_s, u"App 토큰 없음"_s}},
        // Only the token the service refused is marked; the other one it took stays a success.
        {Link::refused,
         false,
         false,
         {{u"Bot"_s, true, true}, {u"App"_s, true, false}},
         u"토큰 거부됨"_s,
         {u"Bot 토큰 거부됨"_s, u"App 토큰 설정됨"_s}},
    };
    int n = 0;
    for (const Case& c : cases) {
        MessengerIdentityHeader header(MessengerPlatform::slack, c.link, c.disabled, c.isDefault, c.chips,
                                       c.retryAt);
        header.resize(460, header.sizeHint().height());
        MessengerUiFixture::snapshot(&header, u"header-%1"_s.arg(n++));
        EXPECT_EQ(header.stateText(), c.state);
        EXPECT_EQ(header.defaultBadge() != nullptr, c.isDefault);
        if (header.defaultBadge()) {
            EXPECT_EQ(header.defaultBadge()->text(), u"기본"_s);
            EXPECT_EQ(header.defaultBadge()->accessibleName(), u"기본 메신저"_s);
        }
        QStringList names;
        for (QWidget* chip : header.chips())
            names.append(chip->accessibleName());
        EXPECT_EQ(names, c.chipNames);
    }
}
