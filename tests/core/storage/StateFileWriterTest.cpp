// The writer of vorn's own files off the main thread: a text made while the disk holds an earlier write is
// the one that lands, never an older one after it; what is told of each write is the outcome of the write
// that holds its change; a file that failed to load is copied aside first; the quit's drain waits for what
// was asked, and gives up on a write that does not end.

#include <core/storage/StateFileWriter.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Outcome = StateFileWriter::Outcome;

// What the writer's thread did, in order: the texts it made and those that replaced the file.
struct Log {
    QMutex mutex;
    QList<int> made;
    QList<int> landed;

    void note(QList<int>& list, int n)
    {
        QMutexLocker lock(&mutex);
        list.append(n);
    }
    QList<int> read(const QList<int>& list)
    {
        QMutexLocker lock(&mutex);
        return list;
    }
};

// A disk that holds a write until it is let go.
struct Gate {
    QSemaphore started;
    QSemaphore go;
    // Whether the held write has begun, waiting for its turn at most as long as a test waits.
    bool holding() { return started.tryAcquire(1, TestWait::defaultTimeoutMs); }
    void release() { go.release(); }
};

// A text that, with a gate, first waits for it.
StateFileWriter::Text text(const std::shared_ptr<Log>& log, int n,
                           const std::shared_ptr<Gate>& gate = nullptr, bool fails = false)
{
    return [log, n, gate, fails]() -> std::expected<QByteArray, StateFileWriter::Failure> {
        if (gate) {
            gate->started.release();
            gate->go.acquire();
        }
        log->note(log->made, n);
        if (fails)
            return std::unexpected(StateFileWriter::Failure{u"failed %1"_s.arg(n)});
        return QByteArray::number(n);
    };
}

void write(StateFileWriter& writer, const std::shared_ptr<Log>& log, int n, QList<Outcome>& told,
           const std::shared_ptr<Gate>& gate = nullptr, bool fails = false)
{
    writer.write(
        text(log, n, gate, fails), [log, n] { log->note(log->landed, n); },
        [&told](const Outcome& outcome) { told.append(outcome); });
}

} // namespace

TEST(StateFileWriter, TheNewestTextLandsAndNoOlderOneAfterIt)
{
    TempHome home;
    const QString path = home.path() + u"/state/settings.conf"_s;
    auto log = std::make_shared<Log>();
    auto gate = std::make_shared<Gate>();
    QList<Outcome> told;
    StateFileWriter writer(path, JsonStateFile::Privacy::Private);

    // The first write is held by the disk while thirty more are asked.
    write(writer, log, 1, told, gate);
    ASSERT_TRUE(gate->holding());
    for (int n = 2; n <= 30; ++n)
        write(writer, log, n, told);
    gate->release();
    ASSERT_TRUE(TestWait::until([&] { return writer.settled(); }));

    EXPECT_EQ(TempHome::readFile(path), "30");
    // The held text was overtaken before it replaced the file; the waiting ones gave their place to the last.
    EXPECT_EQ(log->read(log->made), (QList<int>{1, 30}));
    EXPECT_EQ(log->read(log->landed), (QList<int>{30}));
    ASSERT_EQ(told.size(), 30);
    for (const Outcome& outcome : told)
        EXPECT_FALSE(outcome.has_value());
    EXPECT_TRUE(
        QDir(home.path() + u"/state"_s).entryList(QDir::Files | QDir::Hidden).filter(u".tmp-"_s).isEmpty());
}

// A write that failed while a later one was asked is told the later one's outcome: that one holds its change.
TEST(StateFileWriter, AFailureIsToldOnlyWhenNoLaterWriteHoldsTheChange)
{
    const struct {
        const char* name;
        bool laterFails;
        QList<Outcome> told;
    } cases[] = {
        {"the later one lands", false, {std::nullopt, std::nullopt}},
        {"the later one fails too",
         true,
         {StateFileWriter::Failure{u"failed 2"_s}, StateFileWriter::Failure{u"failed 2"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString path = home.path() + u"/state/projects.json"_s;
        auto log = std::make_shared<Log>();
        auto gate = std::make_shared<Gate>();
        QList<Outcome> told;
        StateFileWriter writer(path, JsonStateFile::Privacy::Shared);
        write(writer, log, 1, told, gate, true);
        ASSERT_TRUE(gate->holding());
        write(writer, log, 2, told, nullptr, c.laterFails);
        gate->release();
        ASSERT_TRUE(TestWait::until([&] { return writer.settled(); }));
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(QFile::exists(path), !c.laterFails);
    }

    // With no later write, the failure is the write's own.
    TempHome home;
    auto log = std::make_shared<Log>();
    QList<Outcome> told;
    StateFileWriter writer(home.path() + u"/state/projects.json"_s, JsonStateFile::Privacy::Shared);
    write(writer, log, 1, told, nullptr, true);
    ASSERT_TRUE(TestWait::until([&] { return writer.settled(); }));
    EXPECT_EQ(told, (QList<Outcome>{StateFileWriter::Failure{u"failed 1"_s}}));
}

// Writers of one file (an earlier owner of it and a later one) write in the order asked, and a store that
// reads the file reads what was asked before it.
TEST(StateFileWriter, WritersOfOneFileWriteInTheOrderAsked)
{
    TempHome home;
    const QString path = home.path() + u"/state/accounts.json"_s;
    auto log = std::make_shared<Log>();
    auto gate = std::make_shared<Gate>();
    QList<Outcome> told;
    auto earlier = std::make_unique<StateFileWriter>(path, JsonStateFile::Privacy::Shared);
    StateFileWriter later(path, JsonStateFile::Privacy::Shared);
    write(*earlier, log, 1, told, gate);
    ASSERT_TRUE(gate->holding());
    // The earlier owner goes; what it asked still lands, before what the later one asks.
    earlier.reset();
    write(later, log, 2, told);
    EXPECT_FALSE(StateFileWriter::waitForPath(path, 50));
    gate->release();
    ASSERT_TRUE(StateFileWriter::waitForPath(path, TestWait::defaultTimeoutMs));
    EXPECT_EQ(TempHome::readFile(path), "2");
    EXPECT_EQ(log->read(log->landed), (QList<int>{1, 2}));
}

// Before the first write over a file that failed to load, the file is kept beside it; when no copy can be
// made the write fails with the store's refusal and the file stays as it was.
TEST(StateFileWriter, AFileThatFailedToLoadIsKeptAsideFirst)
{
    TempHome home;
    const QString path = home.path() + u"/state/schedules.json"_s;
    home.writeFile(u"state/schedules.json"_s, "[{\"damaged\"");
    auto log = std::make_shared<Log>();
    QList<Outcome> told;
    StateFileWriter writer(path, JsonStateFile::Privacy::Private);
    writer.markUnreadable();
    EXPECT_TRUE(writer.holdsUnreadableFile());
    write(writer, log, 7, told);
    ASSERT_TRUE(TestWait::until([&] { return writer.settled(); }));
    EXPECT_EQ(told, (QList<Outcome>{std::nullopt}));
    EXPECT_EQ(TempHome::readFile(path), "7");
    ASSERT_TRUE(writer.preservedCopyPath().has_value());
    EXPECT_EQ(TempHome::readFile(*writer.preservedCopyPath()), "[{\"damaged\"");
    EXPECT_FALSE(writer.holdsUnreadableFile());

    // A folder where the file should be: no copy of it can be made.
    const QString folder = home.path() + u"/state/whitelist.json"_s;
    home.writeFile(u"state/whitelist.json/inside"_s, "keep");
    QList<Outcome> refused;
    StateFileWriter sealed(folder, JsonStateFile::Privacy::Private);
    sealed.setRefusal(u"whitelist.json을 읽지 못해 저장을 막았습니다"_s);
    sealed.markUnreadable();
    write(sealed, log, 8, refused);
    ASSERT_TRUE(TestWait::until([&] { return sealed.settled(); }));
    EXPECT_EQ(refused,
              (QList<Outcome>{StateFileWriter::Failure{u"whitelist.json을 읽지 못해 저장을 막았습니다"_s}}));
    EXPECT_TRUE(sealed.holdsUnreadableFile());
    EXPECT_EQ(TempHome::readFile(folder + u"/inside"_s), "keep");
}

// The quit waits for what was asked; a write the disk holds is given up on once nothing has finished for a
// while, and a second drain then does not wait again for the same silence.
TEST(StateFileWriter, TheDrainWaitsForWritesAndGivesUpOnASilentOne)
{
    TempHome home;
    const QString path = home.path() + u"/state/rate-limits.json"_s;
    auto log = std::make_shared<Log>();
    auto gate = std::make_shared<Gate>();
    QList<Outcome> told;
    StateFileWriter writer(path, JsonStateFile::Privacy::Private);
    write(writer, log, 1, told, gate);
    ASSERT_TRUE(gate->holding());
    EXPECT_FALSE(StateFileWriter::idle());

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(StateFileWriter::drain(300, TestWait::defaultTimeoutMs));
    EXPECT_GE(clock.elapsed(), 300);
    clock.restart();
    int served = 0;
    EXPECT_FALSE(StateFileWriter::drain(300, TestWait::defaultTimeoutMs, [&] { ++served; }));
    EXPECT_EQ(served, 0) << "a drain that gave up is not waited out again";

    // Once the disk answers again, the next drain waits for what is still asked.
    gate->release();
    ASSERT_TRUE(TestWait::until([&] { return !log->read(log->landed).isEmpty(); }));
    auto again = std::make_shared<Gate>();
    write(writer, log, 2, told, again);
    ASSERT_TRUE(again->holding());
    QTimer::singleShot(200, [again] { again->release(); });
    EXPECT_TRUE(StateFileWriter::drain(TestWait::defaultTimeoutMs, TestWait::defaultTimeoutMs,
                                       [] { TestWait::spin(5); }));
    EXPECT_TRUE(StateFileWriter::idle());
    EXPECT_EQ(TempHome::readFile(path), "2");
}
