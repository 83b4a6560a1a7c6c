// Reading the CLI's usage report: reset times in several time zones and the attribution part.

#include <agent/limits/UsageFetcher.h>

#include "agent/QtPrinters.h"
#include "support/ClockGuard.h"
#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a moment from the wall clock of the named zone, so an expected value can be written with
// the same hour as the report text.
QDateTime at(const char* zone, int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zone));
}

} // namespace

TEST(UsageResetDate, ReadsTheCliFormsInTheirTimeZones)
{
    // `zone` is the fallback for a text that names none, and an empty `expected` means the text
    // must be refused.
    struct Case {
        const char* text;
        QDateTime now;
        const char* zone;
        std::optional<QDateTime> expected;
    };
    const QDateTime oct1 = at("UTC", 2025, 10, 1, 0);
    // 12am is hour 0 and 12pm is hour 12, and a zone name that cannot be resolved falls back to
    // the given zone. With now at noon on 10 October, 3pm on the 9th is 21 hours past and stays in
    // 2025, while 10am is 26 hours past and becomes 2026. 20:00 UTC on 31 December is already
    // 05:00 on 1 January in Seoul, hence 2026. The skipped 2:30 in New York uses UTC-5, giving
    // 07:30 UTC. Month names and am/pm must match in case, and out-of-range days, hours and
    // minutes are refused.
    const Case cases[] = {
        {"Oct 9 at 10am (Asia/Seoul)", oct1, "UTC", at("Asia/Seoul", 2025, 10, 9, 10)},
        {"Oct 9 at 3pm (America/New_York)", oct1, "Asia/Seoul", at("America/New_York", 2025, 10, 9, 15)},
        {"Jan 2 at 3:30pm", at("America/New_York", 2025, 12, 30, 12), "America/New_York",
         at("America/New_York", 2026, 1, 2, 15, 30)},
        // Without a zone in the text the given zone decides: the same words, two instants.
        {"Oct 9 at 10am", oct1, "Asia/Seoul", at("Asia/Seoul", 2025, 10, 9, 10)},
        {"Oct 9 at 10am", oct1, "America/Los_Angeles", at("America/Los_Angeles", 2025, 10, 9, 10)},
        {"Oct 9 at 12am", oct1, "UTC", at("UTC", 2025, 10, 9, 0)},
        {"Oct 9 at 12pm", oct1, "UTC", at("UTC", 2025, 10, 9, 12)},
        {"Oct 9 at 10am (Mars/Olympus)", oct1, "Europe/Berlin", at("Europe/Berlin", 2025, 10, 9, 10)},
        // Less than a day past stays in this year; more than a day past moves to the next.
        {"Oct 9 at 3pm", at("Asia/Seoul", 2025, 10, 10, 12), "Asia/Seoul", at("Asia/Seoul", 2025, 10, 9, 15)},
        {"Oct 9 at 10am", at("Asia/Seoul", 2025, 10, 10, 12), "Asia/Seoul",
         at("Asia/Seoul", 2026, 10, 9, 10)},
        // The year is that of `now` in the reset's own zone.
        {"Jan 1 at 9am (Asia/Seoul)", at("UTC", 2025, 12, 31, 20), "UTC", at("Asia/Seoul", 2026, 1, 1, 9)},
        // A wall time skipped when the clocks go forward counts with the offset before the change.
        {"Mar 8 at 2:30am (America/New_York)", at("UTC", 2026, 3, 1, 0), "UTC",
         QDateTime(QDate(2026, 3, 8), QTime(7, 30), Qt::UTC)},
        {"Mar 29 at 2am", at("UTC", 2026, 3, 1, 0), "Europe/Berlin",
         QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC)},
        {"Oct 9 at 13pm", oct1, "UTC", std::nullopt},
        {"Oct 32 at 1pm", oct1, "UTC", std::nullopt},
        {"Oct 9 at 1:60pm", oct1, "UTC", std::nullopt},
        {"oct 9 at 1pm", oct1, "UTC", std::nullopt},
        {"Okt 9 at 1pm", oct1, "UTC", std::nullopt},
        {"Oct 9 at 1PM", oct1, "UTC", std::nullopt},
        {"3pm (Asia/Seoul)", oct1, "UTC", std::nullopt},
        {"Oct 9, 10am", oct1, "UTC", std::nullopt},
        {"", oct1, "UTC", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = UsageFetcher::resetDate(QString::fromUtf8(c.text), c.now, QTimeZone(c.zone));
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        // Reading either optional is valid only when both hold a value; a mismatch has already
        // been reported by the check before. Comparing epoch milliseconds keeps the test about the
        // instant, whatever zone the result carries.
        if (got && c.expected) {
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch())
                << c.text << " gave " << got->toString(Qt::ISODate).toStdString();
        }
    }
    EXPECT_EQ(UsageFetcher::resetDate(std::nullopt, oct1, QTimeZone("UTC")), std::nullopt);
}

TEST(UsageFetcherCommand, AsksForThePlainTextReportWithoutKeepingASession)
{
    // The user's own settings only: no project's settings load, wherever the report runs.
    EXPECT_EQ(UsageFetcher::arguments(),
              (QStringList{u"-p"_s, u"/usage"_s, u"--output-format"_s, u"text"_s,
                           u"--no-session-persistence"_s, u"--setting-sources"_s, u"user"_s}));
    EXPECT_EQ(UsageFetcher::months().size(), 12);
    // Months count from 1, as QDate expects them.
    EXPECT_EQ(UsageFetcher::months().value(u"Sep"_s), 9);
}

TEST(UsageAttribution, GroupsHeadedLinesAndGathersTheRestAsCaveat)
{
    // The marker line starts the part that is read. After it, an unindented line with a "·" opens
    // a group and indented lines join the group above, with their spaces or tabs trimmed. Any
    // other unindented line becomes the caveat, even between two groups. The indented line before
    // the first heading has no group to join and is dropped, and the blank line adds nothing.
    const QString report = u"Current session: 12% used\n"
                           "What's contributing to your usage\n"
                           "  stray indented line before any heading\n"
                           "Opus · 60%\n"
                           "  Long refactor sessions\n"
                           "\t Subagents\n"
                           "\n"
                           "Note: estimates only.\n"
                           "Sonnet · 40%\n"_s;
    const auto a = UsageAttribution::parse(report);
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->groups.size(), 2);
    EXPECT_EQ(a->groups[0].heading, u"Opus · 60%"_s);
    EXPECT_EQ(a->groups[0].lines, (QStringList{u"Long refactor sessions"_s, u"Subagents"_s}));
    EXPECT_EQ(a->groups[1].heading, u"Sonnet · 40%"_s);
    // A heading with no lines below it still makes a group.
    EXPECT_TRUE(a->groups[1].lines.isEmpty());
    EXPECT_EQ(a->caveat, u"Note: estimates only."_s);
}

TEST(UsageAttribution, Limits)
{
    // Seven groups of thirteen lines go in, one more than is kept of each: six groups with twelve
    // lines apiece come out.
    QString text = u"What's contributing\n"_s;
    for (int g = 1; g <= 7; ++g) {
        text += u"Group %1 · x\n"_s.arg(g);
        for (int l = 1; l <= 13; ++l)
            text += u"  line %1\n"_s.arg(l);
    }
    text += QString(120, u'h') + u"· \n"_s; // 121 characters with the dot: a caveat, not a heading
    text += u"  "_s + QString(301, u'가') + u'\n';
    const auto a = UsageAttribution::parse(text);
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->groups.size(), 6);
    EXPECT_EQ(a->groups[0].lines.size(), 12);
    // The first lines are the ones kept, so the thirteenth is missing and the twelfth comes last.
    EXPECT_EQ(a->groups[5].lines.last(), u"line 12"_s);
    ASSERT_TRUE(a->caveat.has_value());
    EXPECT_TRUE(a->caveat->startsWith(u"hhh"_s));

    // Text over its limit is cut and then gets the ellipsis, so the result is one character longer
    // than the limit: 301 characters become 300 plus "…", and a caveat of 700 becomes 600 plus
    // "…".
    const auto clipped = UsageAttribution::parse(u"What's contributing\nA · 1\n  "_s + QString(301, u'가') +
                                                 u"\n"_s + QString(700, u'c'));
    ASSERT_TRUE(clipped.has_value());
    EXPECT_EQ(clipped->groups[0].lines[0], QString(300, u'가') + u"…"_s);
    EXPECT_EQ(clipped->caveat, QString(600, u'c') + u"…"_s);
}

TEST(UsageAttribution, NothingWithoutMarkerOrHeading)
{
    EXPECT_EQ(UsageAttribution::parse(u"Opus · 60%\n  line\n"_s), std::nullopt);
    // A caveat alone is not enough: without at least one heading the result is empty, even though
    // the marker is there.
    EXPECT_EQ(UsageAttribution::parse(u"What's contributing\nonly a caveat\n  and a line\n"_s), std::nullopt);
    // The curly apostrophe is not the marker.
    EXPECT_EQ(UsageAttribution::parse(u"What’s contributing\nA · 1\n"_s), std::nullopt);
}

TEST(UsageReportWindows, ReadsTheLimitLines)
{
    const QDateTime now = at("UTC", 2025, 10, 1, 0);
    const QTimeZone seoul("Asia/Seoul");
    // Four of these seven lines give a window. The indented line, the one with a small "c" and the
    // one without a number are skipped, so a limit line must start at the margin with the exact
    // words.
    const QString report = u"Current session: 12% used · resets Oct 9 at 3pm (America/New_York)\n"
                           "Current week (Opus): 5.5% used · resets Oct 9 at 10am\n"
                           "Current week (all models): 40% used\n"
                           "  Current session: 99% used\n"
                           "current session: 98% used\n"
                           "Current week (Sonnet): lots used\n"
                           "Current week (Haiku): 7% used · resets someday\n"_s;
    const auto status = UsageFetcher::parse(report, now, seoul);
    ASSERT_TRUE(status.has_value());
    // The report text has no status word, so the parser fills in "allowed" and leaves the overage
    // fields empty.
    EXPECT_EQ(status->statusRaw, u"allowed"_s);
    EXPECT_EQ(status->observedAt, now);
    EXPECT_FALSE(status->overageStatusRaw || status->overageDisabledReason || status->isUsingOverage);
    ASSERT_EQ(status->windows.size(), 4);
    const auto& w = status->windows;
    // The windows come back in sorted order, not in report order: Opus is on the second line of
    // the report but is last here.
    EXPECT_EQ(w[0].keyRaw, u"five_hour"_s);
    EXPECT_DOUBLE_EQ(w[0].utilization, 0.12);
    // The zone written in the line wins over the Seoul zone passed in; the Opus line names none
    // and so gets Seoul.
    EXPECT_EQ(w[0].resetsAt, at("America/New_York", 2025, 10, 9, 15));
    EXPECT_EQ(w[0].labelOverride, std::nullopt);
    EXPECT_EQ(w[1].keyRaw, u"seven_day"_s);
    EXPECT_DOUBLE_EQ(w[1].utilization, 0.40);
    EXPECT_EQ(w[1].resetsAt, std::nullopt);
    // The model name keeps its spelling in the key, with the capital letter.
    EXPECT_EQ(w[2].keyRaw, u"weekly_scoped:Haiku"_s);
    EXPECT_EQ(w[2].resetsAt, std::nullopt) << "a reset text of another form leaves out only the reset time";
    EXPECT_EQ(w[3].keyRaw, u"weekly_scoped:Opus"_s);
    EXPECT_EQ(w[3].labelOverride, u"Opus"_s);
    // Percentages are stored as fractions and keep their decimals: 5.5 becomes 0.055.
    EXPECT_DOUBLE_EQ(w[3].utilization, 0.055);
    EXPECT_EQ(w[3].resetsAt, at("Asia/Seoul", 2025, 10, 9, 10));
    EXPECT_EQ(w[3].longLabel(), u"Opus 주간 한도"_s);
}

TEST(UsageReportWindows, NoReadableLineGivesNothing)
{
    const QDateTime now = at("UTC", 2025, 10, 1, 0);
    // The session line is indented and the other is plain prose, so no window is found and the
    // whole result is empty, not a status with no windows.
    EXPECT_EQ(
        UsageFetcher::parse(u"  Current session: 12% used\nUsage unavailable\n"_s, now, QTimeZone("UTC")),
        std::nullopt);
    EXPECT_EQ(UsageFetcher::parse(QString(), now, QTimeZone("UTC")), std::nullopt);
    const auto twice =
        UsageFetcher::parse(u"Current session: 1% used\nCurrent session: 2% used\n"_s, now, QTimeZone("UTC"));
    ASSERT_TRUE(twice.has_value());
    // The parser does not merge lines with the same key, so callers must cope with two five_hour
    // windows.
    EXPECT_EQ(twice->windows.size(), 2) << "duplicates are kept";
}

namespace {

struct UsageFetchTest : ::testing::Test {
    // The report run's watchdog reads this clock: held still, a child a busy runner keeps waiting is not
    // taken for one that hangs.
    ClockGuard time;
    TempHome home;
    // Built from `home`, so it must be declared after it: members are constructed in order of
    // declaration and destroyed in reverse.
    FakeClaude fake{home};
    const QDateTime now = at("UTC", 2025, 10, 1, 0);

    // Runs one fetch to its end with a fixed time and Seoul as the fallback zone, so reset texts
    // without a zone are read as Seoul time.
    std::expected<UsageFetcher::Report, UsageFetcher::Failure> fetch(const std::optional<QString>& executable,
                                                                     const std::optional<QString>& configDir)
    {
        auto future = UsageFetcher::fetchUsing(executable, configDir, now, QTimeZone("Asia/Seoul"));
        EXPECT_TRUE(TestWait::until([&] { return future.isFinished(); }));
        // result() blocks on an unfinished future. After a timeout, which the check before has
        // already reported, a failure is returned so that the test ends instead of hanging.
        return future.isFinished() ? future.result() : std::unexpected(UsageFetcher::Failure::launch);
    }
};

} // namespace

TEST_F(UsageFetchTest, ReportOfTheAccountFolder)
{
    // Each "out" entry is one line of the child's output. Spaces after the first belong to that
    // line, which is what makes "Long sessions" an indented line of the Opus group.
    fake.setScript({u"out Current session: 12% used · resets Oct 9 at 3pm"_s, u"out "_s,
                    u"out What's contributing to your limits"_s, u"out Opus · 60%"_s,
                    u"out   Long sessions"_s});
    // The folder is passed with blanks around it, and the child must see it trimmed in
    // CLAUDE_CONFIG_DIR.
    const auto report = fetch(fake.executable(), u"  /accounts/A1  "_s);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->status.windows.size(), 1);
    EXPECT_EQ(report->status.windows[0].resetsAt, at("Asia/Seoul", 2025, 10, 9, 15));
    ASSERT_TRUE(report->attribution.has_value());
    EXPECT_EQ(report->attribution->groups[0].lines, QStringList{u"Long sessions"_s});
    // Runs are numbered from 1.
    EXPECT_EQ(fake.args(1), UsageFetcher::arguments());
    EXPECT_EQ(fake.env(1).value(u"CLAUDE_CONFIG_DIR"_s).toString(), u"/accounts/A1"_s);
    EXPECT_EQ(fake.env(1).value(u"HOME"_s).toString(), home.path())
        << "the application's environment is the base";
    // A folder of the user's own below the application's cache folder, never the shared temporary one.
    const QFileInfo folder(fake.cwd(1));
    // Both sides are made canonical, so a link somewhere in the path to the temporary home does
    // not matter.
    EXPECT_EQ(folder.canonicalFilePath(),
              QFileInfo(home.cacheHome() + u"/vorn/usage-report"_s).canonicalFilePath());
    EXPECT_NE(folder.canonicalFilePath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
    struct stat info {};
    // lstat describes the entry itself and not the target of a link, so the directory check also
    // shows that the folder is no link.
    ASSERT_EQ(::lstat(QFile::encodeName(fake.cwd(1)).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask takes in the setuid, setgid and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

// A report folder left open to others is closed again; one that is a link (to a folder another account could
// fill) is not used, and no child starts.
TEST_F(UsageFetchTest, TheReportFolderIsMadePrivateOrNotUsed)
{
    fake.setScript({u"out Current session: 12% used"_s});
    const QString folder = home.cacheHome() + u"/vorn/usage-report"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set explicitly because the mode that mkpath leaves depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_TRUE(fetch(fake.executable(), std::nullopt).has_value());
    // Qt reports the rights of the owner and of the current user as separate flags. With both sets
    // masked out only group and other rights remain, and there must be none.
    EXPECT_EQ(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
              QFile::Permissions());

    // The real folder has to go first, since a link cannot be created under a name already in use.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const QString shared = home.path() + u"/shared"_s;
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QFile::link(shared, folder));
    EXPECT_EQ(fetch(fake.executable(), std::nullopt), std::unexpected(UsageFetcher::Failure::folderRefused));
    // Still the one run from the first half: the folder is checked before a child is started.
    EXPECT_EQ(fake.runCount(), 1);
    // The failure value carries no text, so the reason is asked for separately after the refused
    // fetch.
    const std::optional<QString> why = UsageFetcher::reportFolderProblem();
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->startsWith(folder + u"가 링크라서 쓰지 않았습니다"_s)) << why->toStdString();
}

TEST_F(UsageFetchTest, Failures)
{
    // Attribution without a single limit line does not make a report, even though the child ended
    // normally.
    fake.setScript(
        {u"out Usage is not available for API keys."_s, u"out What's contributing"_s, u"out A · 1"_s});
    EXPECT_EQ(fetch(fake.executable(), std::nullopt),
              std::unexpected(UsageFetcher::Failure::noSubscriptionUsage));
    // Without an account folder the variable is absent, not set to an empty value.
    EXPECT_FALSE(fake.env(1).contains(u"CLAUDE_CONFIG_DIR"_s));
    fake.setScript({u"exit 1"_s});
    // A folder name of blanks only counts as no folder.
    EXPECT_EQ(fetch(fake.executable(), u"   "_s), std::unexpected(UsageFetcher::Failure::failed));
    EXPECT_FALSE(fake.env(2).contains(u"CLAUDE_CONFIG_DIR"_s));
    EXPECT_EQ(fetch(std::nullopt, std::nullopt), std::unexpected(UsageFetcher::Failure::notInstalled));
    // The call without an executable started nothing, so the count stays at the two earlier runs.
    EXPECT_EQ(fake.runCount(), 2);
}
