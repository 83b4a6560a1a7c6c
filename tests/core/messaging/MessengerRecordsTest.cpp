/*
 * Exercises the value types behind chat messages: platform names, thread keys and incoming
 * messages. Text from JSON becomes a platform and two ids, which together decide equality, hashing
 * and the printed form of a key. A decode gives an expected value, so bad input shows up as a
 * failed result and not as a half-filled key. Keys and messages are also put into a QSet, which
 * needs their hash to agree with their equality.
 */
#include <core/messaging/IncomingMessage.h>
#include <core/messaging/SlackThreadKey.h>

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Text that isn't JSON parses to a null document whose object() is empty, so it would look like
// missing fields here.
std::expected<SlackThreadKey, QString> decode(const QByteArray& json)
{
    return SlackThreadKey::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

TEST(MessengerPlatform, RawValuesOnly)
{
    // Asserted, since at(0) and at(1) are out of range on a shorter list.
    ASSERT_EQ(MessengerPlatform::allCases().size(), 2);
    EXPECT_EQ(MessengerPlatform::allCases().at(0), MessengerPlatform::slack);
    EXPECT_EQ(MessengerPlatform::fromRawValue(QStringLiteral("telegram")), MessengerPlatform::telegram);
    // Matching is case-sensitive, and neither an unknown name nor a null string falls back to
    // slack.
    EXPECT_EQ(MessengerPlatform::fromRawValue(QStringLiteral("Slack")), std::nullopt);
    EXPECT_EQ(MessengerPlatform::fromRawValue(QString()), std::nullopt);
}

TEST(SlackThreadKey, SameIdsOnTwoPlatformsAreTwoKeys)
{
    const SlackThreadKey slack{QStringLiteral("812"), QStringLiteral("42"), MessengerPlatform::slack};
    const SlackThreadKey telegram{QStringLiteral("812"), QStringLiteral("42"), MessengerPlatform::telegram};
    EXPECT_NE(slack, telegram);
    EXPECT_EQ(slack.description(), QStringLiteral("812/42"));
    // A slack key prints without its platform; the telegram prefix keeps equal ids apart in text
    // too.
    EXPECT_EQ(telegram.description(), QStringLiteral("telegram:812/42"));
    EXPECT_EQ((QSet<SlackThreadKey>{slack, telegram, slack}).size(), 2);
}

TEST(SlackThreadKey, Decoding)
{
    const auto bare = decode(R"({"channelId":"C1","threadTs":"1.2"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->platform, MessengerPlatform::slack);
    EXPECT_EQ(bare->description(), QStringLiteral("C1/1.2"));
    // A null platform counts as absent, but an unknown name or a number fails the decode instead
    // of becoming slack.
    EXPECT_TRUE(decode(R"({"channelId":"C1","threadTs":"1.2","platform":null})"));
    EXPECT_FALSE(decode(R"({"channelId":"C1","threadTs":"1.2","platform":"discord"})"));
    EXPECT_FALSE(decode(R"({"channelId":"C1","threadTs":"1.2","platform":1})"));
    EXPECT_FALSE(decode(R"({"channelId":"C1"})"));
    // The timestamp has to be a JSON string: "1.2" in quotes passes above, the bare number does
    // not.
    EXPECT_FALSE(decode(R"({"channelId":"C1","threadTs":1.2})"));

    const SlackThreadKey key{QStringLiteral("812"), QStringLiteral("42"), MessengerPlatform::telegram};
    EXPECT_EQ(SlackThreadKey::fromJson(key.toJson()), key);
    EXPECT_EQ(key.toJson().value(QStringLiteral("platform")).toString(), QStringLiteral("telegram"));
}

TEST(IncomingMessage, DiffersByDmFlagAlone)
{
    IncomingMessage a{{QStringLiteral("D1"), QStringLiteral("1.0")},
                      QStringLiteral("U1"),
                      QStringLiteral("hi"),
                      QDateTime::fromSecsSinceEpoch(100),
                      QStringLiteral("{}"),
                      true};
    IncomingMessage b = a;
    EXPECT_EQ(a, b);
    b.isDM = false;
    EXPECT_NE(a, b);
    EXPECT_EQ((QSet<IncomingMessage>{a, b, a}).size(), 2);
}
