// A child on a terminal of its own ends with its terminal, also one the registry of children does not list.

#include <platform/PseudoTerminalProcess.h>

#include <core/process/ChildRegistry.h>

#include "support/ProcessEnded.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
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
    ASSERT_TRUE(TestWait::until([&] { return status.has_value(); })) << "the child was never signalled";
    EXPECT_EQ(*status, SIGTERM);
}

// The child enters its working folder itself once it runs, on its terminal as the program it becomes: it
// prints the folder it is in, and what it was started in session and group of its own with the terminal as
// its own. A folder it cannot enter ends it with exit code 2 before anything shows on the terminal; a program
// that cannot run is still a failed start.
TEST(PseudoTerminalProcess, TheChildEntersItsFolderOnceItRuns)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString real = QFileInfo(folder.path()).canonicalFilePath();
    const QString missing = folder.path() + u"/없는 폴더"_s;
    const QMap<QString, QString> environment{{u"PATH"_s, u"/usr/bin:/bin"_s}};
    // Its folder, and whether it leads its session and group and owns its terminal.
    // The fields of /proc/<pid>/stat: pid, name, state, parent, group, session, terminal, terminal's group.
    const QString script = u"pwd -P; read -r fields < /proc/$$/stat; set -- $fields; "
                           u"[ \"$5\" = $$ ] && [ \"$6\" = $$ ] && [ \"$8\" = $$ ] && echo leads"_s;
    const struct {
        const char* name;
        QString program;
        QString folder;
        std::optional<int> launchError; // a failed start, with its errno
        int status;
        QStringList said;
    } cases[] = {
        {"its folder", u"/bin/sh"_s, folder.path(), std::nullopt, 0, {real, u"leads"_s}},
        {"a folder it cannot enter", u"/bin/sh"_s, missing, std::nullopt, 2, {}},
        {"a program that is not there", folder.path() + u"/claude"_s, folder.path(), ENOENT, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminalProcess terminal;
        QByteArray output;
        std::optional<int> status;
        QObject::connect(&terminal, &PseudoTerminalProcess::output,
                         [&](const QByteArray& bytes) { output += bytes; });
        QObject::connect(&terminal, &PseudoTerminalProcess::finished, [&](int code) { status = code; });
        const auto started = terminal.start({c.program, {u"-c"_s, script}, environment, c.folder});
        if (c.launchError) {
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error().kind, PseudoTerminalProcess::Failure::launch);
            EXPECT_EQ(started.error().error, *c.launchError);
            continue;
        }
        ASSERT_TRUE(started);
        ASSERT_TRUE(TestWait::until([&] { return status.has_value(); }));
        EXPECT_EQ(*status, c.status) << output.toStdString();
        for (const QString& words : c.said)
            EXPECT_TRUE(QString::fromUtf8(output).contains(words)) << output.toStdString();
        if (c.said.isEmpty()) {
            EXPECT_TRUE(output.isEmpty()) << output.toStdString();
        }
    }
}
