/*
 * Checks how the CLI's executable is found: the known install places come first, then the answer
 * of a login shell. Most tests pass their own candidates and shell to resolve(), with small
 * scripts in a temporary home playing both parts, so what is installed on the machine does not
 * matter. The lookup behind executableURLAsync() runs once in a process and is shared by its
 * callers, which is why the last test moves into a process of its own.
 */
#include "agent/QtPrinters.h"

#include <agent/cli/ClaudeCLI.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Adds the owner's execute bit to the permissions the file already has. Writing to a path used
// before replaces the script there.
QString writeExecutable(const TempHome& home, const QString& relative, const QByteArray& script)
{
    const QString path = home.writeFile(relative, script);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(ClaudeCLI, CandidatesFollowTheKnownInstallPlaces)
{
    // The order is part of the check, because resolve() takes the first usable entry: the copy in
    // the user's own .local/bin goes before the system ones.
    EXPECT_EQ(ClaudeCLI::candidatePaths(u"/home/u"_s),
              (QStringList{u"/home/u/.local/bin/claude"_s, u"/opt/homebrew/bin/claude"_s,
                           u"/usr/local/bin/claude"_s, u"/usr/bin/claude"_s,
                           u"/home/u/.claude/local/claude"_s, u"/home/u/.npm-global/bin/claude"_s}));
}

TEST(ClaudeCLI, FirstExecutableCandidateWins)
{
    TempHome home;
    const QString local = writeExecutable(home, u".local/bin/claude"_s, "#!/bin/sh\n");
    const QString system = writeExecutable(home, u"usr/bin/claude"_s, "#!/bin/sh\n");
    const QString plain = home.writeFile(u"plain/claude"_s, "not executable");
    // This shell would answer with a program that does exist, so asking it too early would show up
    // as /bin/sh in the results below.
    const QString shell = writeExecutable(home, u"shell"_s, "#!/bin/sh\necho /bin/sh\n");
    EXPECT_EQ(ClaudeCLI::resolve({local, system}, shell, 2000), local);
    // Neither of the first two may win: one is a file without the execute bit, the other a folder,
    // which has that bit but is no program.
    EXPECT_EQ(ClaudeCLI::resolve({plain, home.path(), system}, shell, 2000), system);
}

TEST(ClaudeCLI, LoginShellAnswerTable)
{
    TempHome home;
    const QString exe = writeExecutable(home, u"bin/claude"_s, "#!/bin/sh\n");
    const QString plain = home.writeFile(u"bin/notexe"_s, "x");
    struct Case {
        const char* name;
        QByteArray script;
        std::optional<QString> expected;
    };
    // Only standard output counts: noise on standard error and exit status 3 still give the path,
    // while an extra line on standard output spoils the answer. The octal 377 in the last row is
    // the byte 0xFF, which never occurs in UTF-8.
    const Case cases[] = {
        {"padded answer is trimmed", "#!/bin/sh\nprintf '   %s\\n' '" + exe.toUtf8() + "'\n", exe},
        {"arguments are -lc and the query",
         "#!/bin/sh\n[ \"$1\" = -lc ] && [ \"$2\" = 'command -v claude' ] && echo '" + exe.toUtf8() + "'\n",
         exe},
        {"reading input meets end of file", "#!/bin/sh\ncat >/dev/null\necho '" + exe.toUtf8() + "'\n", exe},
        {"errors are ignored", "#!/bin/sh\necho noise >&2\necho '" + exe.toUtf8() + "'\nexit 3\n", exe},
        {"nothing printed", "#!/bin/sh\n", std::nullopt},
        {"not executable", "#!/bin/sh\necho '" + plain.toUtf8() + "'\n", std::nullopt},
        {"profile noise before the path", "#!/bin/sh\necho welcome\necho '" + exe.toUtf8() + "'\n",
         std::nullopt},
        {"invalid UTF-8", "#!/bin/sh\nprintf '\\377\\n'\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each row overwrites the same script, which works because resolve() has returned before
        // the next row begins.
        const QString shell = writeExecutable(home, u"shell.sh"_s, c.script);
        EXPECT_EQ(ClaudeCLI::resolve({}, shell, TestWait::childTimeoutMs), c.expected) << c.name;
    }
    EXPECT_EQ(ClaudeCLI::resolve({}, home.path() + u"/no-such-shell"_s, 2000), std::nullopt);
}

TEST(ClaudeCLI, ShellThatNeverReturnsTimesOut)
{
    TempHome home;
    // With exec the sleep takes the place of the shell, so ending the one process leaves no
    // sleeper behind.
    const QString shell = writeExecutable(home, u"slow.sh"_s, "#!/bin/sh\nexec sleep 30\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ClaudeCLI::resolve({}, shell, 300), std::nullopt);
    // Only a bound for a shell that is not ended: it sleeps 30 s, and a busy machine under the sanitizers
    // takes a second or two to start and end it.
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST(ClaudeCLI, LookupIsDoneOnceAndConstantsHold)
{
    // The result may be empty on a machine without the CLI; the test only needs both ways of
    // asking to agree.
    const std::optional<QString> first = ClaudeCLI::executableURLAsync().result();
    EXPECT_EQ(ClaudeCLI::executableURL(), first);
    EXPECT_EQ(ClaudeCLI::displayName(), u"Claude"_s);
    ASSERT_TRUE(ClaudeCLI::docsURL().has_value());
    EXPECT_EQ(ClaudeCLI::docsURL()->path(), u"/en/docs/claude-code/setup"_s);
}

TEST(ClaudeCLI, EveryCallerWaitingOnTheLookupGetsTheResult)
{
    // A fresh process, so its one lookup is still running when both callers attach to it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempHome home;
    const QString exe = writeExecutable(home, u"tools/claude"_s, "#!/bin/sh\n");
    // Has to be set before the lookup starts. The threadsafe style runs this test again from its
    // beginning in the new process, so the home and the variable are set up there as well.
    home.setEnv("SHELL",
                writeExecutable(home, u"slow-shell"_s, "#!/bin/sh\nsleep 0.3\necho '" + exe.toUtf8() + "'\n")
                    .toLocal8Bit());
    // The new process can report back only through its exit code, so it carries the number of
    // right answers: 2 when both callers were served, 1 when one was left waiting until the
    // deadline.
    EXPECT_EXIT(
        {
            QObject receiver;
            int answered = 0;
            for (int caller = 0; caller < 2; ++caller) {
                ClaudeCLI::executableURLAsync().then(&receiver,
                                                     [&answered, exe](const std::optional<QString>& path) {
                                                         answered += path == exe ? 1 : 0;
                                                     });
            }
            // The lookup runs a shell: a child's deadline.
            TestWait::until([&answered] { return answered == 2; }, TestWait::childTimeoutMs);
            QDir(home.path()).removeRecursively(); // this process ends without running destructors
            std::_Exit(answered);
        },
        testing::ExitedWithCode(2), "");
}
