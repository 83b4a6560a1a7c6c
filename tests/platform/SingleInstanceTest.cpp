// A later start waits for the running one's answer as long as that one could have used the patience: a
// holder kept from the processor by a busy machine is slow, not stuck, and is handed the request; one that
// is stopped, or that spends the patience on work of its own, is told not to answer. The holder is a real
// process holding the real lock and listening on the real socket.

#include <core/process/ProcessGrace.h>
#include <platform/SingleInstance.h>

#include "support/Crowded.h"
#include "support/LoopWorkProbe.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Takes the lock, listens, says so, and answers each request once it has spent `work` seconds of processor
// time of its own.
const QString kHolder = uR"(
import fcntl, socket, sys, time
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[2])
server.listen(4)
open(sys.argv[3], "w").write("ready")
while True:
    connection, _ = server.accept()
    connection.recv(4096)
    start = time.process_time()
    while time.process_time() - start < float(sys.argv[4]):
        pass
    connection.sendall(b"ok\n")
    connection.close()
)"_s;

constexpr auto kPatience = std::chrono::milliseconds(5000);

} // namespace

TEST(SingleInstance, AHolderKeptFromTheProcessorIsWaitedForAndAStoppedOneIsNot)
{
    enum class Holder { keptFromTheProcessor, stopped, busyPastThePatience };
    const struct {
        const char* name;
        Holder holder;
        double workSeconds;
        SingleInstance::Claim expected;
    } cases[] = {
        // A seventh of a processor or less makes its 1 s of work take 7 s or more, past the patience.
        {"kept from the processor", Holder::keptFromTheProcessor, 1.0, SingleInstance::Claim::handedOver},
        {"stopped", Holder::stopped, 0, SingleInstance::Claim::notAnswering},
        {"busy past the patience", Holder::busyPastThePatience, 30, SingleInstance::Claim::notAnswering},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString state = home.path() + u"/state"_s;
        const QString runtime = home.path() + u"/run"_s;
        ASSERT_TRUE(QDir().mkpath(state));
        ASSERT_TRUE(QDir().mkpath(runtime));
        SingleInstance later(state, runtime);
        ASSERT_FALSE(later.socketPath().isEmpty());

        QProcess holder;
        // The system's own interpreter (the test command installs it): a version manager's shim in front of
        // it would start a chain of programs of its own, which is what the holder's crowding would hold back.
        holder.setProcessChannelMode(QProcess::ForwardedChannels);
        // A session of its own, as a running vorn has: where the kernel shares a processor between sessions
        // first, sharing the test runner's would leave it a sliver of one on a busy machine.
        holder.setChildProcessModifier([] { ::setsid(); });
        holder.start(u"/usr/bin/python3"_s, {u"-c"_s, kHolder, later.lockPath(), later.socketPath(),
                                             home.path() + u"/ready"_s, QString::number(c.workSeconds)});
        ASSERT_TRUE(holder.waitForStarted(TestWait::childTimeoutMs));
        const auto endHolder = qScopeGuard([&] {
            ::kill(pid_t(holder.processId()), SIGCONT);
            holder.kill();
            holder.waitForFinished();
        });
        ASSERT_TRUE(TestWait::until([&] { return QFile::exists(home.path() + u"/ready"_s); },
                                    TestWait::childTimeoutMs));
        std::optional<Crowded> crowded;
        if (c.holder == Holder::keptFromTheProcessor)
            crowded.emplace(holder.processId(), 6);
        if (c.holder == Holder::stopped)
            ::kill(pid_t(holder.processId()), SIGSTOP);

        QElapsedTimer elapsed;
        elapsed.start();
        // What this thread waits through, without what a busy machine keeps it waiting for a processor.
        const LoopWorkProbe::Span claiming;
        EXPECT_EQ(later.claim({}, kPatience), c.expected);
        // Told once the patience is over, not at the most any wait may take on a busy machine.
        if (c.holder == Holder::stopped) {
            EXPECT_LT(claiming.waitedMs(), (kPatience.count() + ProcessGrace::atMostMs) / 2)
                << "CPU " << claiming.cpuMs() << " ms, " << elapsed.elapsed() << " ms on the wall clock";
        }
    }
}

// A start that stopped waiting still hears the holder when it goes on: its answer and its close come
// together, and the answer is what counts. A holder that ends without one has shown nothing.
TEST(SingleInstance, AStoppedHoldersLateAnswerIsReadEvenWhenItClosesAtOnce)
{
    const struct {
        const char* name;
        int signal;
        SingleInstance::LateAnswer expected;
    } cases[] = {
        {"goes on and answers", SIGCONT, SingleInstance::LateAnswer::shown},
        {"is killed", SIGKILL, SingleInstance::LateAnswer::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString state = home.path() + u"/state"_s;
        const QString runtime = home.path() + u"/run"_s;
        ASSERT_TRUE(QDir().mkpath(state));
        ASSERT_TRUE(QDir().mkpath(runtime));
        SingleInstance later(state, runtime);

        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedChannels);
        holder.start(u"/usr/bin/python3"_s, {u"-c"_s, kHolder, later.lockPath(), later.socketPath(),
                                             home.path() + u"/ready"_s, u"0"_s});
        ASSERT_TRUE(holder.waitForStarted(TestWait::childTimeoutMs));
        const auto endHolder = qScopeGuard([&] {
            ::kill(pid_t(holder.processId()), SIGCONT);
            holder.kill();
            holder.waitForFinished();
        });
        ASSERT_TRUE(TestWait::until([&] { return QFile::exists(home.path() + u"/ready"_s); },
                                    TestWait::childTimeoutMs));
        ::kill(pid_t(holder.processId()), SIGSTOP);
        ASSERT_EQ(later.claim({}, std::chrono::milliseconds(200)), SingleInstance::Claim::notAnswering);
        ASSERT_GE(later.lateAnswerSocket(), 0);
        EXPECT_EQ(later.readLateAnswer(), SingleInstance::LateAnswer::pending);

        ::kill(pid_t(holder.processId()), c.signal);
        // Both the answer and the end are in before it is read.
        ASSERT_TRUE(TestWait::until(
            [&] {
                pollfd ended{later.lateAnswerSocket(), POLLRDHUP, 0};
                return ::poll(&ended, 1, 0) == 1 && (ended.revents & (POLLRDHUP | POLLHUP));
            },
            TestWait::childTimeoutMs));
        EXPECT_EQ(later.readLateAnswer(), c.expected);
    }
}
