/*
 * Covers three stages of looking for an update: choosing the feed address from the environment or
 * the preferences, taking the version out of a feed's body, and fetching that body over HTTP from
 * a loopback server. The fetching test holds each exchange in a list until it responds, so it can
 * look at the checker while a read is still open. One list gathers the answers of its three reads,
 * so the awaited count grows by one each time.
 */
#include <core/prefs/Preferences.h>
#include <platform/UpdateFeed.h>

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(UpdateFeed, OnlyAnHttpFeedWithAHostCounts)
{
    TempHome home;
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    // The variable wins over the preference when both are set, but two spaces count as unset, so
    // that row yields the preference's address.
    const struct {
        const char* environment;
        QString preference;
        std::optional<QString> expected;
    } cases[] = {
        {nullptr, {}, std::nullopt},
        {nullptr, u"https://updates.example/vorn.json"_s, u"https://updates.example/vorn.json"_s},
        {"  ", u"http://127.0.0.1:8/feed"_s, u"http://127.0.0.1:8/feed"_s},
        {"https://env.example/feed", u"https://pref.example/feed"_s, u"https://env.example/feed"_s},
        {"file:///etc/passwd", {}, std::nullopt},
        {"https:///no-host", {}, std::nullopt},
        {"not a url", {}, std::nullopt},
    };
    // The home and the preferences are shared by the rows, so both sources are written each time;
    // otherwise a row would see values from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preference.toStdString());
        home.setEnv(UpdateFeed::feedEnvironmentVariable(),
                    c.environment ? std::optional<QByteArray>(c.environment) : std::nullopt);
        preferences.setString(UpdateFeed::feedKey(), c.preference);
        const std::optional<QUrl> feed = UpdateFeed::configuredFeed(preferences);
        // Both sides are optionals, so a refused feed matches nullopt and not an empty string.
        EXPECT_EQ(feed ? std::optional(feed->toString()) : std::nullopt, c.expected);
    }
}

TEST(UpdateFeed, FeedDocumentsAreReadFieldByField)
{
    EXPECT_EQ(UpdateFeed::parseVersion(R"({"version": "2.10.1"})"), u"2.10.1"_s);
    // Being a string is not enough: "2; rm -rf" is refused just as the number 2 is.
    for (const QByteArray& body :
         {QByteArray("[]"), QByteArray("{}"), QByteArray(R"({"version": 2})"),
          QByteArray(R"({"version": "2; rm -rf"})"), QByteArray("<html>"), QByteArray()}) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_FALSE(UpdateFeed::parseVersion(body).has_value());
    }
}

TEST(UpdateFeed, TheCheckerReadsOneFeedAtATimeAndRefusesWhatIsNoFeed)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    QList<HttpExchange*> waiting;
    server.setHandler([&](HttpExchange* exchange) { waiting.append(exchange); });
    UpdateFeedChecker checker(QUrl(server.baseUrl() + u"/feed.json"_s));
    QList<std::expected<QString, QString>> answers;
    auto record = [&](const std::expected<QString, QString>& answer) { answers.append(answer); };

    ASSERT_TRUE(checker.check(record));
    EXPECT_TRUE(checker.isChecking());
    EXPECT_FALSE(checker.check(record)) << "a second read waits for the first";
    ASSERT_TRUE(TestWait::until([&] { return waiting.size() == 1; }));
    waiting.takeFirst()->respond(200, "application/json", R"({"version": "3.1"})");
    ASSERT_TRUE(TestWait::until([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.last(), u"3.1"_s);
    EXPECT_FALSE(checker.isChecking());

    // A feed far bigger than any real one is dropped, not read into memory.
    ASSERT_TRUE(checker.check(record));
    ASSERT_TRUE(TestWait::until([&] { return waiting.size() == 1; }));
    waiting.takeFirst()->respond(200, "application/json",
                                 QByteArray(UpdateFeedChecker::maxBodyBytes * 4, ' '));
    ASSERT_TRUE(TestWait::until([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers.last().has_value());

    // That this check is accepted also shows the dropped read left the checker free for another.
    ASSERT_TRUE(checker.check(record));
    ASSERT_TRUE(TestWait::until([&] { return waiting.size() == 1; }));
    waiting.takeFirst()->respond(404, "text/plain", "missing");
    ASSERT_TRUE(TestWait::until([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.last(), std::unexpected(u"업데이트 서버에 닿지 못했습니다"_s));
}
