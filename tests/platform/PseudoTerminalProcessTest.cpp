// A child on a terminal of its own ends with its terminal, also one the registry of children does not list.

#include <platform/PseudoTerminalProcess.h>

#include <core/process/ChildRegistry.h>

#include "support/ProcessEnded.h"
#include "support/Wait.h"

#include <QScopeGuard>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

// The registry lets go of the child while it runs (as when it could not read the child as it started, out
// of descriptors): ending the terminal still ends the child it leads, through the id it holds until it is
// reaped.
TEST(PseudoTerminalProcess, AChildTheRegistryDoesNotListStillEnds)
{
    // On this road the registry forgets a group it finds empty but for its leader.
    qputenv("VORN_NO_GROUP_PIDFD", "1");
    const auto restore = qScopeGuard([] { qunsetenv("VORN_NO_GROUP_PIDFD"); });
    PseudoTerminalProcess terminal;
    std::optional<int> status;
    QObject::connect(&terminal, &PseudoTerminalProcess::finished, [&](int code) { status = code; });
    ASSERT_TRUE(terminal.start({u"/bin/sleep"_s, {u"60"_s}, {{u"PATH"_s, u"/usr/bin:/bin"_s}}, {}}));
    const qint64 pid = terminal.pid();
    const auto endChild = qScopeGuard([pid] {
        if (!TestProcess::ended(pid))
            ::kill(pid_t(pid), SIGKILL);
    });
    ChildRegistry::remove(pid);
    ASSERT_FALSE(ChildRegistry::signal(pid, 0)) << "the registry no longer lists it";

    terminal.terminate();
    ASSERT_TRUE(TestWait::until([&] { return status.has_value(); }, 10000))
        << "the child was never signalled";
    EXPECT_EQ(*status, SIGTERM);
}
