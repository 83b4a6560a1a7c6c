/*
 * Drives the audit log through good and failing writes and compares the places where an event
 * shows up: the file, the ring in memory and the failure counters. Several tests give the logger a
 * write function of their own that scripts short writes, errors or calls without progress, while
 * real bytes still reach a file in a temporary home. A failure opens a run of lost lines, and the
 * first event that gets through ends it with a recovery line that states the number lost. Two more
 * tests check the banner and the event summaries without a logger.
 */
#include <core/audit/AuditLogger.h>
#include <core/audit/AuditWriteFailure.h>
#include <core/process/Clock.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Drops the empty piece that split leaves behind the final line feed, so the size is the number of
// lines. A torn last line without its feed still counts as one.
QList<QByteArray> fileLines(const QString& path)
{
    QList<QByteArray> lines = TempHome::readFile(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The reason in Korean, whatever the machine's language, then the number.
QString errnoText(int error)
{
    // An error that is not in this table gives an empty reason, so a test that scripts a new one
    // needs its words added here.
    static const QHash<int, QString> words{{ENOENT, QStringLiteral("파일이나 폴더가 없습니다")},
                                           {ENOSPC, QStringLiteral("디스크에 남은 공간이 없습니다")},
                                           {EIO, QStringLiteral("디스크 입출력 오류가 났습니다")}};
    return words.value(error) + QStringLiteral(" (errno ") + QString::number(error) + QLatin1Char(')');
}

// Matches by prefix because the failure notes end in a reason that varies.
int countSummariesStartingWith(const QList<AuditLogEntry>& entries, const QString& prefix)
{
    int n = 0;
    for (const AuditLogEntry& e : entries)
        n += e.summary.startsWith(prefix) ? 1 : 0;
    return n;
}

const QString kFailureNote = QStringLiteral("audit.log 쓰기 실패(직전 줄부터 파일에 안 남는다): ");

// A write function scripted per call: each step writes at most `bytes` (all when negative) and then
// returns that count, or fails with `error`, or returns 0.
struct Step {
    enum Kind { Write, Fail, NoProgress } kind = Write;
    qint64 bytes = -1;
    int error = 0;
};

// The steps are held by shared pointer, so copies of the returned function use up one common
// script, and a test can pass the list on without keeping it alive.
AuditLogger::WriteFunction scripted(std::shared_ptr<QList<Step>> steps)
{
    return [steps](int fd, const void* data, size_t size) -> ssize_t {
        // Once the script has run out, writes are real ones, so later lines and recovery lines go
        // through without a step of their own.
        if (steps->isEmpty())
            return ::write(fd, data, size);
        const Step step = steps->takeFirst();
        if (step.kind == Step::Fail) {
            // Fails the way write() does, with -1 and the reason in errno, from which the expected
            // message text is built.
            errno = step.error;
            return -1;
        }
        if (step.kind == Step::NoProgress)
            return 0;
        // The sign is tested before the cast, since a negative count cast to size_t would become a
        // huge one.
        const size_t n = step.bytes < 0 ? size : std::min(size, static_cast<size_t>(step.bytes));
        return ::write(fd, data, n);
    };
}

// Lines are appended off the logging thread: what a test reads back is there once they have been.
void logged(AuditLogger& logger, const AuditEvent& event)
{
    logger.log(event);
    // ASSERT leaves only this helper when it fails; the calling test goes on.
    ASSERT_TRUE(logger.waitForWrites(TestWait::defaultTimeoutMs));
}

class AuditLoggerTest : public ::testing::Test {
protected:
    TempHome home;
    // Lies directly in the home, which exists, so opening the log succeeds unless a test picks
    // another path.
    QString path = home.path() + QStringLiteral("/audit.log");
};

} // namespace

TEST_F(AuditLoggerTest, WritesOneLinePerEventWithUtcMillisecondsAndPrivateMode)
{
    // The clock stands one hour ahead of UTC (3600 seconds), so 10:15:42.318 has to appear in the
    // file as 09:15:42.318Z.
    ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 15, 42, 318), QTimeZone(3600)));
    Clock::setInstance(&clock);
    AuditLogger logger(path);
    logged(logger, AuditEvent::info(QStringLiteral("hello")));
    logged(logger, AuditEvent::systemError(QStringLiteral("boom")));
    // Given back before an ASSERT below can leave the test, because the clock is a local and later
    // tests must not be left with a pointer to it.
    Clock::setInstance(nullptr);

    EXPECT_EQ(TempHome::readFile(path), QByteArray("2026-03-01T09:15:42.318Z\tinfo\thello\n"
                                                   "2026-03-01T09:15:42.318Z\tsystemError\tSYS ERR boom\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(logger.lastFailure());
}

TEST_F(AuditLoggerTest, FileEscapesTabsAndLineEndsWhileTheRingKeepsTheText)
{
    AuditLogger logger(path);
    // Written as it is, this text would end its own line and add a second, well-formed record.
    const QString forged = QStringLiteral("hi\n2026-01-01T00:00:00.000Z\tinfo\tforged\r\tend");
    logged(logger, AuditEvent::info(forged));

    const QList<QByteArray> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 1);
    const QList<QByteArray> fields = lines[0].split('\t');
    // Three fields come out only because the tabs in the text were written as a backslash and a t;
    // a raw tab would add fields.
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[1], "info");
    EXPECT_EQ(fields[2], "hi\\n2026-01-01T00:00:00.000Z\\tinfo\\tforged\\r\\tend");
    EXPECT_EQ(logger.recent(1).at(0).summary, forged);
}

TEST_F(AuditLoggerTest, RingKeepsTheNewest500)
{
    AuditLogger logger(path);
    // One event more than the ring holds, so "0" is pushed out. The newest comes first: "500" down
    // to "1".
    for (int i = 0; i < 501; ++i)
        logged(logger, AuditEvent::info(QString::number(i)));
    const QList<AuditLogEntry> all = logger.recent(1000);
    ASSERT_EQ(all.size(), 500);
    EXPECT_EQ(all.first().summary, QStringLiteral("500"));
    EXPECT_EQ(all.last().summary, QStringLiteral("1"));
    EXPECT_EQ(logger.recent(3).size(), 3);
    EXPECT_TRUE(logger.recent(0).isEmpty());
    EXPECT_TRUE(logger.recent(-2).isEmpty());
    // The limit applies to the ring alone; the file has all 501 lines.
    EXPECT_EQ(fileLines(path).size(), 501);
}

TEST_F(AuditLoggerTest, MissingFolderFailsOnceThenRecoversWithTheLostCount)
{
    // Nobody creates this folder yet, and the logger does not make it either, so opening the file
    // fails with ENOENT.
    const QString dir = home.path() + QStringLiteral("/gone");
    const QString logPath = dir + QStringLiteral("/audit.log");
    AuditLogger logger(logPath);

    logged(logger, AuditEvent::info(QStringLiteral("first")));
    EXPECT_FALSE(QFile::exists(logPath));
    const QString openFailure = QStringLiteral("열기 실패: ") + errnoText(ENOENT);
    EXPECT_EQ(logger.lastFailure(), openFailure);
    EXPECT_EQ(logger.failureCount(), 1);
    EXPECT_TRUE(logger.failing());
    EXPECT_EQ(countSummariesStartingWith(logger.recent(500), kFailureNote), 1);

    logged(logger, AuditEvent::info(QStringLiteral("second")));
    // The second loss belongs to the same run: the counters rise to 2, but the ring gets no second
    // note, so a long outage does not fill it with repeats.
    EXPECT_EQ(logger.failureCount(), 2);
    EXPECT_EQ(logger.lostInRun(), 2);
    EXPECT_EQ(countSummariesStartingWith(logger.recent(500), kFailureNote), 1);

    // While failing the first entry describes the failure; a limit of 1 gives only that entry.
    const QList<AuditLogEntry> one = logger.recent(1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].kind, AuditKind::systemError);
    EXPECT_EQ(one[0].summary,
              QStringLiteral("audit.log에 지금 못 쓰고 있다 — 누적 2건 실패, 마지막 사유: ") + openFailure);
    EXPECT_TRUE(logger.recent(0).isEmpty());
    EXPECT_EQ(logger.recent(3).size(), 3);
    // The status entry takes up one place of the limit, so the events start at index 1 with the
    // newest.
    EXPECT_EQ(logger.recent(3).at(1).summary, QStringLiteral("second"));

    const auto banner = AuditWriteFailure::observed(logger.lastFailure(), logger.failureCount());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->count, 2);

    // The folder is all that was missing. The next event opens the file again with the same
    // logger.
    ASSERT_TRUE(QDir().mkpath(dir));
    logged(logger, AuditEvent::info(QStringLiteral("third")));
    const QList<QByteArray> lines = fileLines(logPath);
    // The line that got through comes first and the recovery line behind it. The two lost events
    // are counted but not written later.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("\tinfo\tthird"));
    EXPECT_TRUE(lines[1].endsWith(
        QStringLiteral("\tinfo\taudit.log 쓰기 복구 — 직전 구간 2건이 파일에 안 남았다").toUtf8()));
    EXPECT_FALSE(logger.failing());
    EXPECT_FALSE(logger.lastFailure());
    EXPECT_EQ(logger.lostInRun(), 0);
    EXPECT_EQ(logger.failureCount(), 2); // never reset
    EXPECT_EQ(logger.recent(1).at(0).summary,
              QStringLiteral("audit.log 쓰기 복구 — 직전 구간 2건이 파일에 안 남았다"));
}

TEST_F(AuditLoggerTest, WriteFailuresGiveTheirReasonAndLeaveNoTornLine)
{
    const QByteArray before = "2026-01-01T00:00:00.000Z\tinfo\tolder\n";
    const QString summary = QStringLiteral("0123456789abcdef");
    // The expected reason names the bytes still to be written, so the size comes from the logger's
    // own formatter. The timestamp has a fixed width, so a line logged at another moment is just
    // as long.
    const qint64 lineBytes =
        AuditLogger::fileLine({QUuid(), QDateTime::currentDateTimeUtc(), AuditKind::info, summary}).size();
    struct Case {
        const char* name;
        QList<Step> steps;
        QString reason;
    };
    // The reason for no progress counts what is left: after 7 bytes have gone out, that is
    // lineBytes - 7. A failure that comes with an error number gives that error instead, whatever
    // was written before it.
    const QList<Case> cases = {
        {"fails at once", {{Step::Fail, 0, ENOSPC}}, QStringLiteral("쓰기 실패: ") + errnoText(ENOSPC)},
        {"no progress at once",
         {{Step::NoProgress}},
         QStringLiteral("쓰기 실패: 진전 0바이트(남은 %1바이트)").arg(lineBytes)},
        {"short write then failure",
         {{Step::Write, 10}, {Step::Fail, 0, ENOSPC}},
         QStringLiteral("쓰기 실패: ") + errnoText(ENOSPC)},
        {"short write then no progress",
         {{Step::Write, 7}, {Step::NoProgress}},
         QStringLiteral("쓰기 실패: 진전 0바이트(남은 %1바이트)").arg(lineBytes - 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        // Starts each case from one whole older line, against which the file is compared
        // afterwards.
        home.writeFile(QStringLiteral("audit.log"), before);
        // The script uses up its list, so it gets a copy and the table stays as it is.
        AuditLogger logger(path, scripted(std::make_shared<QList<Step>>(c.steps)));
        logged(logger, AuditEvent::info(summary));
        EXPECT_EQ(logger.lastFailure(), c.reason);
        // The 10 or 7 bytes that had already reached the file must be cut off again, without
        // touching the older line.
        EXPECT_EQ(TempHome::readFile(path), before);
        EXPECT_EQ(logger.failureCount(), 1);
    }
}

TEST_F(AuditLoggerTest, InterruptedWritesAreRetried)
{
    // Interrupted before the first byte, then 5 bytes, then interrupted again; the real write
    // finishes the line. The retry has to go on behind those 5 bytes, or the start of the line
    // would appear twice, and EINTR must not count as a failure.
    auto steps = std::make_shared<QList<Step>>(
        QList<Step>{{Step::Fail, 0, EINTR}, {Step::Write, 5}, {Step::Fail, 0, EINTR}});
    AuditLogger logger(path, scripted(steps));
    logged(logger, AuditEvent::info(QStringLiteral("whole")));
    EXPECT_FALSE(logger.lastFailure());
    ASSERT_EQ(fileLines(path).size(), 1);
    EXPECT_TRUE(fileLines(path)[0].endsWith("\tinfo\twhole"));
}

TEST_F(AuditLoggerTest, TornLineStaysWhenAnotherWriterAppendedBehindIt)
{
    const QByteArray other = "2026-01-01T00:00:00.000Z\tinfo\tother process\n";
    // A local copy, because a lambda cannot capture the fixture's member by name.
    const QString filePath = path;
    AuditLogger logger(
        path, [filePath, other, calls = 0](int fd, const void* data, size_t size) mutable -> ssize_t {
            // First call: part of the line. Second: another process appends a line, then the disk fails.
            if (calls++ == 0)
                return ::write(fd, data, std::min<size_t>(size, 12));
            // O_APPEND puts this line behind the 12 torn bytes. Cutting the file back to where the
            // logger began would now delete the other process's line too.
            const int otherFd = ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_APPEND);
            EXPECT_EQ(::write(otherFd, other.constData(), other.size()), other.size());
            ::close(otherFd);
            // Set last, since open, write and close above may change errno themselves.
            errno = EIO;
            return -1;
        });
    logged(logger, AuditEvent::info(QStringLiteral("torn line")));
    EXPECT_EQ(logger.lastFailure(),
              QStringLiteral("쓰기 실패: ") + errnoText(EIO) +
                  QStringLiteral(" · 찢긴 조각 12바이트를 남겼다(그 뒤에 다른 쓰기가 있어 "
                                 "자르지 않았다)"));
    const QByteArray contents = TempHome::readFile(path);
    // Nothing was cut: the 12 torn bytes and the whole foreign line are both there.
    EXPECT_EQ(contents.size(), 12 + other.size());
    EXPECT_TRUE(contents.endsWith(other));
}

TEST_F(AuditLoggerTest, FailedRecoveryLineCarriesTheLostCountIntoTheNextRun)
{
    // 1st line fails; 2nd line succeeds but its recovery line fails; 3rd line recovers.
    auto steps = std::make_shared<QList<Step>>(
        QList<Step>{{Step::Fail, 0, EIO}, {Step::Write, -1}, {Step::Fail, 0, ENOSPC}});
    AuditLogger logger(path, scripted(steps));
    logged(logger, AuditEvent::info(QStringLiteral("a")));
    logged(logger, AuditEvent::info(QStringLiteral("b")));
    EXPECT_TRUE(logger.failing());
    // "a" is the first failure and the recovery line behind "b" the second. The recovery line
    // counts as lost too, so the run stands at 2 although "b" is in the file.
    EXPECT_EQ(logger.failureCount(), 2);
    EXPECT_EQ(logger.lostInRun(), 2);
    EXPECT_EQ(logger.lastFailure(), QStringLiteral("쓰기 실패: ") + errnoText(ENOSPC));
    // The failed recovery line opens a new run, which is announced again.
    EXPECT_EQ(countSummariesStartingWith(logger.recent(500), kFailureNote), 2);

    logged(logger, AuditEvent::info(QStringLiteral("c")));
    const QList<QByteArray> lines = fileLines(path);
    // "a" never reached the file. "b" and "c" did, and the recovery line after "c" gives the count
    // carried over, 2.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("\tb"));
    EXPECT_TRUE(lines[1].endsWith("\tc"));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("직전 구간 2건이 파일에 안 남았다").toUtf8()));
}

TEST_F(AuditLoggerTest, ConcurrentWritersNeverLoseOrSplitALine)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 400;
    // Short writes force the write loop to assemble each line from several calls.
    std::atomic<int> calls{0};
    AuditLogger logger(path, [&calls](int fd, const void* data, size_t size) -> ssize_t {
        // Calls 0, 3, 6 and so on write at most 9 bytes, less than a timestamp, and then pause
        // with the line unfinished.
        if (calls++ % 3 != 0)
            return ::write(fd, data, size);
        const ssize_t n = ::write(fd, data, std::min<size_t>(size, 9));
        std::this_thread::sleep_for(std::chrono::microseconds(50)); // let other writers in
        return n;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kPerThread; ++i)
                logger.log(AuditEvent::info(QStringLiteral("writer %1\tline %2 안녕").arg(t).arg(i)));
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The joins only show that the events were handed over; the file is complete after this wait.
    ASSERT_TRUE(logger.waitForWrites(TestWait::defaultTimeoutMs));

    const QList<QByteArray> lines = fileLines(path);
    // 8 threads with 400 events each make 3200 lines.
    ASSERT_EQ(lines.size(), kThreads * kPerThread);
    QSet<QString> seen;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // The tab inside each message must arrive escaped, or there would be a fourth field; two
        // lines run together would also break the count.
        ASSERT_EQ(fields.size(), 3) << line.constData();
        EXPECT_EQ(fields[1], "info");
        seen.insert(QString::fromUtf8(fields[2]));
    }
    for (int t = 0; t < kThreads; ++t) {
        // Here \\t is a backslash and a t, as the file has it. 3200 lines that contain 3200
        // different texts leave no room for a lost or doubled one.
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_TRUE(seen.contains(QStringLiteral("writer %1\\tline %2 안녕").arg(t).arg(i)));
    }
    EXPECT_EQ(logger.recent(1000).size(), AuditLogger::bufferLimit);
    // Short writes that make progress are no failure.
    EXPECT_FALSE(logger.lastFailure());
}

TEST(AuditWriteFailure, ObservedAndBannerText)
{
    // Without a reason there is no banner, even with a count of 3, and a blank reason is treated
    // the same.
    EXPECT_FALSE(AuditWriteFailure::observed(std::nullopt, 3));
    EXPECT_FALSE(AuditWriteFailure::observed(QStringLiteral(" \n\t"), 3));
    // A reason means that at least one write failed, so a count of 0 is raised to 1; the text is
    // trimmed.
    EXPECT_EQ(AuditWriteFailure::observed(QStringLiteral(" 열기 실패: x\n"), 0),
              (AuditWriteFailure{QStringLiteral("열기 실패: x"), 1}));
    EXPECT_EQ(
        AuditWriteFailure({QStringLiteral("쓰기 실패: y"), 4}).detail(),
        QStringLiteral("쓰기 실패: y — 누적 4건. 원격 차단·주입 기록이 지금 유실 중입니다. 디스크 여유·경로 "
                       "존재·권한을 확인하세요."));
}

TEST(AuditEvent, SummariesAndKinds)
{
    struct Case {
        AuditEvent event;
        AuditKind kind;
        QString summary;
    };
    const SlackThreadKey slack{QStringLiteral("C1"), QStringLiteral("1700.1"), MessengerPlatform::slack};
    const SlackThreadKey telegram{QStringLiteral("4711"), QStringLiteral("52"), MessengerPlatform::telegram};
    // Slack threads appear as bare channel/thread, Telegram ones with the platform in front. A
    // received message gives only its number of characters, so the summary holds none of its text.
    const QList<Case> cases = {
        {AuditEvent::messageReceived(slack, QStringLiteral("U9"), 12), AuditKind::messageReceived,
         QStringLiteral("recv C1/1700.1 from U9 (12 chars)")},
        {AuditEvent::messageBlocked(telegram, QStringLiteral("not whitelisted")), AuditKind::messageBlocked,
         QStringLiteral("BLOCK telegram:4711/52: not whitelisted")},
        {AuditEvent::messageInjected(slack, QStringLiteral("hosted:web"), true), AuditKind::messageInjected,
         QStringLiteral("inject C1/1700.1 → hosted:web enter=true")},
        {AuditEvent::messageInjected(telegram, QStringLiteral("t"), false), AuditKind::messageInjected,
         QStringLiteral("inject telegram:4711/52 → t enter=false")},
        {AuditEvent::sessionRegistered(slack, QStringLiteral("hosted:api")), AuditKind::sessionRegistered,
         QStringLiteral("register C1/1700.1 → hosted:api")},
        {AuditEvent::sessionLaunched(QStringLiteral("web"), QStringLiteral("b1")), AuditKind::sessionLaunched,
         QStringLiteral("launch web bootstrap=b1")},
        {AuditEvent::sessionLaunchFailed(QStringLiteral("web"), QStringLiteral("no cli")),
         AuditKind::sessionLaunchFailed, QStringLiteral("launch FAIL web: no cli")},
        {AuditEvent::systemError(QStringLiteral("x")), AuditKind::systemError, QStringLiteral("SYS ERR x")},
        {AuditEvent::info(QStringLiteral("plain")), AuditKind::info, QStringLiteral("plain")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event.kind, c.kind);
        EXPECT_EQ(c.event.summary, c.summary);
    }
    EXPECT_EQ(auditKindFromRawValue(QStringLiteral("sessionLaunchFailed")), AuditKind::sessionLaunchFailed);
    EXPECT_EQ(auditKindRawValue(AuditKind::messageInjected), QStringLiteral("messageInjected"));
    // Raw values match by exact case, so "Info" names no kind.
    EXPECT_FALSE(auditKindFromRawValue(QStringLiteral("Info")));
}

// A run killed in the middle of writing a line leaves it without its line feed; the next run's first line
// starts on a line of its own, and the torn piece is gone.
TEST_F(AuditLoggerTest, ATornLineLeftByAKilledRunIsCutBeforeTheFirstLine)
{
    const QByteArray whole = "2026-01-01T00:00:00.000Z\tinfo\tolder\n";
    // The second record has no line feed, which is what tells a torn line from a finished one.
    home.writeFile(QStringLiteral("audit.log"), whole + "2026-01-01T00:00:01.000Z\tinfo\tcut sh");
    AuditLogger logger(path);
    logged(logger, AuditEvent::info(QStringLiteral("next run")));
    logged(logger, AuditEvent::info(QStringLiteral("and on")));
    const QList<QByteArray> lines = fileLines(path);
    // Only the piece behind the last line feed was cut. The older line stays, and the second event
    // shows that the cut is not made again between lines of the same run.
    ASSERT_EQ(lines.size(), 3);
    // fileLines takes the line feeds away, so one is put back for the comparison.
    EXPECT_EQ(lines[0] + '\n', whole);
    EXPECT_TRUE(lines[1].endsWith("\tinfo\tnext run"));
    EXPECT_TRUE(lines[2].endsWith("\tinfo\tand on"));
}
