/*
 * Checks the rules that decide whether a survey is offered and which one. A feed is decoded into
 * entries, and the gate then takes the first entry whose id has not been seen, whose link passes
 * the URL check, whose dates include today and whose minimum version the app meets. The URL and
 * version helpers are tested by themselves with tables, then through the gate. The last test
 * covers where the feed address comes from: a preference, overridden by an environment variable.
 */
#include <core/outreach/Survey.h>
#include <core/outreach/SurveyGate.h>
#include <core/outreach/SurveyURL.h>
#include <core/outreach/VersionCompare.h>
#include <core/prefs/Preferences.h>

#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(SurveyURL, OnlyHttpsLinksToAllowedHostsPass)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    // The host is compared without regard to case and may match exactly or through a dotted
    // suffix, so acme.typeform.com passes and eviltypeform.com does not. The scheme must be
    // written as https in lower case; QUrl lower-cases it while parsing, so this can't be seen
    // from the parsed URL alone. The rows with @, # and a backslash hold an allowed name somewhere
    // other than in the host.
    const QList<Case> cases = {
        {"https://docs.google.com/forms/d/e/1/viewform", true},
        {"https://DOCS.Google.com/forms", true},
        {"https://acme.typeform.com/to/abc", true}, // subdomain through its suffix
        {"https://deep.sub.surveymonkey.com/r/x", true},
        {"https://feedback.example.org/survey", true}, // the configured site
        {"http://docs.google.com/forms", false},       // plain http
        {"HTTPS://docs.google.com/forms", false},      // scheme not written in lower case
        {"ftp://docs.google.com/forms", false},
        {"docs.google.com/forms", false},                      // no scheme
        {"https:///forms", false},                             // no host
        {"https://eviltypeform.com/to/abc", false},            // suffix text without its dot
        {"https://docs.google.com.evil.example/forms", false}, // allowed host as a prefix
        {"https://evil-docs.google.com/forms", false},
        {"https://docs.google.com@evil.example/forms", false}, // user info hides the real host
        {"https://docs.google.com:x@evil.example/forms", false},
        {"https://evil.example#@docs.google.com", false},
        {"https://evil.example\\@docs.google.com/", false},
        {"https://evil.example?@docs.google.com/", false},
        {"https://docs.google.com./forms", false},
        {"https://example.org/survey", false}, // only the configured host itself
        {"not a url at all", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The second argument adds one exact host to the built-in ones, which is why example.org
        // is still refused.
        EXPECT_EQ(SurveyURL::isAllowed(QString::fromUtf8(c.url), QStringLiteral("feedback.example.org")),
                  c.allowed)
            << c.url;
    }
    // Without the configured host the same link that passed in the table is refused.
    EXPECT_FALSE(SurveyURL::isAllowed(QStringLiteral("https://feedback.example.org/survey")));
}

TEST(VersionCompare, AtLeastComparesNumbersPieceByPiece)
{
    struct Case {
        const char* a;
        const char* b;
        bool atLeast;
    };
    // Pieces compare as numbers, so 10 beats 9 in 1.10 against 1.9, and a missing piece counts as
    // zero, so 1.2 equals 1.2.0. Empty pieces are skipped: 1..3 reads as 1.3, where a zero in the
    // gap would give 1.0.3 and a false result. A piece such as 2-beta does not count as 2, which
    // puts 1.2-beta below 1.2.
    const QList<Case> cases = {
        {"1.10", "1.9", true}, {"1.2.0", "1.2", true},  {"1.2", "1.2.1", false}, {"1.2-beta", "1.2", false},
        {"1.2", "1.2", true},  {"2", "10", false},      {"1..3", "1.3", true},   {"+1.-1", "1.0", false},
        {"", "0", true},       {"x.y", "0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionCompare::atLeast(QLatin1String(c.a), QLatin1String(c.b)), c.atLeast)
            << c.a << " vs " << c.b;
}

TEST(SurveyGate, PicksTheFirstEligibleEntry)
{
    // Starts from an unbounded entry with an accepted link, so each entry below is ruled out by
    // the one thing changed in it.
    auto entry = [](const char* id, const char* url = "https://forms.gle/abc") {
        return SurveyEntry{QString::fromUtf8(id), QStringLiteral("t"), QString::fromUtf8(url), {}, {}, {}};
    };
    const QString today = QStringLiteral("2026-03-10");
    SurveyEntry seen = entry("seen");
    SurveyEntry noId = entry("");
    SurveyEntry http = entry("http", "http://forms.gle/abc");
    SurveyEntry notYet = entry("later");
    notYet.startDate = QStringLiteral("2026-03-11");
    SurveyEntry over = entry("over");
    over.endDate = QStringLiteral("2026-03-09");
    SurveyEntry tooNew = entry("new");
    tooNew.minVersion = QStringLiteral("1.10");
    SurveyEntry todayOnly = entry("today");
    // Both bounds are inclusive: an entry that starts and ends today is still eligible.
    todayOnly.startDate = today;
    todayOnly.endDate = today;
    todayOnly.minVersion = QStringLiteral("1.9");
    SurveyEntry second = entry("second");
    SurveyEntry emptyBounds = entry("empty-bounds");
    // Assigning a QString leaves the optional engaged with an empty string, which is not the same
    // as nullopt; the gate has to treat it as no bound.
    emptyBounds.startDate = QString();
    emptyBounds.endDate = QString();

    // Feed order matters: the ineligible entries stand before todayOnly, so returning it shows
    // that each of them was passed over.
    const QList<SurveyEntry> feed = {seen, noId, http, notYet, over, tooNew, todayOnly, second};
    EXPECT_EQ(SurveyGate::pick(feed, {QStringLiteral("seen")}, today, QStringLiteral("1.9.0")), todayOnly);
    // With today's entry seen as well, the pick moves on to the next one in the feed.
    EXPECT_EQ(SurveyGate::pick(feed, {QStringLiteral("seen"), QStringLiteral("today")}, today,
                               QStringLiteral("1.9")),
              second);
    // At 1.10 the entry that was too new qualifies, and it wins because it comes before todayOnly.
    EXPECT_EQ(SurveyGate::pick(feed, {QStringLiteral("seen")}, today, QStringLiteral("1.10")), tooNew);
    EXPECT_EQ(SurveyGate::pick({emptyBounds}, {}, today, QStringLiteral("1.0")), emptyBounds);
    // Version 9 meets any minimum used here, so the seen id, the empty id and the plain http link
    // are what leave nothing to pick.
    EXPECT_EQ(SurveyGate::pick({seen, noId, http}, {QStringLiteral("seen")}, today, QStringLiteral("9")),
              std::nullopt);
}

TEST(SurveyEntry, FeedDecoding)
{
    // A null startDate reads as absent and the unknown key is ignored.
    const auto feed = SurveyEntry::decodeFeed(
        R"([{"id":"s1","title":"T","url":"https://forms.gle/x","startDate":null,"minVersion":"1.2","extra":5}])");
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->size(), 1);
    EXPECT_EQ(feed->at(0),
              (SurveyEntry{QStringLiteral("s1"), QStringLiteral("T"), QStringLiteral("https://forms.gle/x"),
                           std::nullopt, std::nullopt, QStringLiteral("1.2")}));
    EXPECT_EQ(SurveyEntry::fromJson(feed->at(0).toJson()), feed->at(0));
    // An absent bound is left out when encoding, not written as null.
    EXPECT_FALSE(feed->at(0).toJson().contains(QStringLiteral("startDate")));

    // A single bad entry fails the whole feed, as does a top level that is not an array, so
    // callers never get a partial list.
    for (const char* bad : {R"([{"id":"s1","title":"T"}])",                              // no url
                            R"([{"id":"s1","title":"T","url":"u","endDate":20260301}])", // wrong type
                            R"([{"id":1,"title":"T","url":"u"}])", R"({"id":"s1"})", "[1]", "not json"}) {
        EXPECT_FALSE(SurveyEntry::decodeFeed(bad)) << bad;
    }
}

TEST(Survey, FeedIsOffUntilConfigured)
{
    TempHome home;
    Preferences prefs(home.path() + QStringLiteral("/vorn.conf"));
    EXPECT_EQ(Survey::pointerURL(prefs), std::nullopt);
    prefs.setString(Survey::feedURLKey(), QStringLiteral("http://127.0.0.1:8123/survey.json"));
    EXPECT_EQ(Survey::pointerURL(prefs), QUrl(QStringLiteral("http://127.0.0.1:8123/survey.json")));
    // The environment variable takes precedence over the stored preference.
    home.setEnv(Survey::feedURLEnvironmentVariable(), QByteArray("http://127.0.0.1:9/survey.json"));
    EXPECT_EQ(Survey::pointerURL(prefs), QUrl(QStringLiteral("http://127.0.0.1:9/survey.json")));
    // A refused scheme in the variable turns the feed off; it does not fall back to the
    // preference, which still holds a usable address.
    home.setEnv(Survey::feedURLEnvironmentVariable(), QByteArray("file:///etc/passwd"));
    EXPECT_EQ(Survey::pointerURL(prefs), std::nullopt);
}
