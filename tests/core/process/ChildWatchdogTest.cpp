// Where the kernel cannot signal a group through a pidfd, the watchdog holds the pipes of each child that
// leads a group, so that a child does not end on the application's own end before its group is proven. The
// application's closing of a child's input, and a child's end, still reach what reads that input.

#include <core/process/ChildProcess.h>
#include <core/process/ProcessHandle.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct PipeCase {
    const char* name;
    // The shell the child runs; it writes "done" into the file named by $1 once it has read its input to
    // the end.
    const char* script;
    // Whether the application closes the input (after a line); otherwise the child ends by itself.
    bool closesInput;
};

constexpr PipeCase kPipeCases[] = {
    {"the input closed while the child reads it", "cat >/dev/null; echo done > \"$1\"", true},
    {"the child ended, a member of its group reading on", "(cat >/dev/null; echo done > \"$1\") & exit 0",
     false},
};

} // namespace

TEST(ChildWatchdog, WhatReadsAChildsInputSeesItsEndWhenTheApplicationLetsGo)
{
    if (!qEnvironmentVariableIsSet("VORN_TEST_WATCHDOG") || ProcessHandle::groupSignalsSupported())
        GTEST_SKIP() << "run with the watchdog, on the road of a kernel before 6.9";
    for (const PipeCase& one : kPipeCases) {
        SCOPED_TRACE(one.name);
        TempHome home;
        const QString mark = home.path() + u"/done"_s;
        ChildProcess child;
        bool finished = false;
        QObject::connect(&child, &ChildProcess::finished, [&] { finished = true; });
        ChildProcess::Setup setup;
        setup.program = u"/bin/sh"_s;
        setup.arguments = {u"-c"_s, QString::fromUtf8(one.script), u"sh"_s, mark};
        setup.environment = ChildProcess::systemEnvironment();
        setup.stdinIsChannel = true;
        setup.ownProcessGroup = true;
        ASSERT_TRUE(child.start(setup).has_value());
        if (one.closesInput) {
            ASSERT_TRUE(child.write("a line\n"));
            child.closeStdin();
        }
        EXPECT_TRUE(TestWait::until([&] { return QFile::exists(mark); }, TestWait::childTimeoutMs));
        EXPECT_TRUE(TestWait::until([&] { return finished; }, TestWait::childTimeoutMs));
    }
}
