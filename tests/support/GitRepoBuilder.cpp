/*
 * Builds repositories by running the installed git as a child process in m_path. isolate() has to
 * come before the first builder, because each git started later inherits the environment it sets.
 * git() reports a failure to the running test, while gitCode() hands the exit code to the caller.
 */
#include "GitRepoBuilder.h"

#include "OwnFileCalls.h"
#include "TempHome.h"
#include "Wait.h"

#include <core/process/ChildProcess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

QString GitRepoBuilder::isolate(TempHome& home)
{
    const QString global = home.writeFile(u".gitconfig"_s, "[init]\n\tdefaultBranch = main\n");
    home.setEnv("GIT_CONFIG_GLOBAL", global.toLocal8Bit());
    home.setEnv("GIT_CONFIG_NOSYSTEM", "1");
    // Unset because an inherited GIT_DIR, for example, would point git at another repository
    // whatever its working directory is.
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_CONFIG", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT"})
        home.setEnv(name, std::nullopt);
    home.setEnv("GIT_AUTHOR_NAME", "Tester");
    home.setEnv("GIT_AUTHOR_EMAIL", "tester@example.com");
    home.setEnv("GIT_COMMITTER_NAME", "Tester");
    home.setEnv("GIT_COMMITTER_EMAIL", "tester@example.com");
    const QString tmp = home.path() + u"/tmp"_s;
    QDir().mkpath(tmp);
    home.setEnv("TMPDIR", tmp.toLocal8Bit());
    return global;
}

GitRepoBuilder::GitRepoBuilder(const QString& path, bool bare) : m_path(path)
{
    const OwnFileCalls own;
    // The folder must exist before git starts, since it is the process's working directory.
    QDir().mkpath(path);
    QStringList args{u"init"_s, u"-q"_s, u"-b"_s, u"main"_s};
    if (bare)
        args << u"--bare"_s;
    git(args);
}

QString GitRepoBuilder::git(const QStringList& args, bool mayFail) const
{
    const OwnFileCalls own;
    QProcess process;
    process.setWorkingDirectory(m_path);
    // Input ends at once, so a git that reads it cannot sit waiting for the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(u"git"_s, args);
    const bool finished = process.waitForFinished(TestWait::childTimeoutMs);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (!mayFail)
            ADD_FAILURE() << "git " << args.join(u' ').toStdString()
                          << " failed: " << process.readAllStandardError().toStdString();
        // A command that succeeds without printing also gives an empty text; where `mayFail` hides
        // the difference, gitCode() shows it.
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int GitRepoBuilder::gitCode(const QStringList& args) const
{
    const OwnFileCalls own;
    QProcess process;
    process.setWorkingDirectory(m_path);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(u"git"_s, args);
    process.waitForFinished(TestWait::childTimeoutMs);
    // A nonzero code is a result here, not a test failure: `git diff --quiet` exits with 1 when
    // there are changes.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void GitRepoBuilder::write(const QString& relative, const QByteArray& contents) const
{
    const OwnFileCalls own;
    const QString full = m_path + u'/' + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << full.toStdString();
    file.write(contents);
}

QString GitRepoBuilder::commit(const QString& message)
{
    git({u"add"_s, u"-A"_s});
    // One second apart so date order is the order of creation.
    const QByteArray date = QByteArray::number(1700000000 + ++s_clock) + " +0000";
    ChildProcess::setEnvironmentVariable("GIT_AUTHOR_DATE", date);
    ChildProcess::setEnvironmentVariable("GIT_COMMITTER_DATE", date);
    // Without --allow-empty, a commit with nothing staged would fail.
    git({u"commit"_s, u"-q"_s, u"--allow-empty"_s, u"-m"_s, message});
    // Cleared so that a git started afterwards, such as a merge, does not reuse this commit's
    // date.
    ChildProcess::setEnvironmentVariable("GIT_AUTHOR_DATE", std::nullopt);
    ChildProcess::setEnvironmentVariable("GIT_COMMITTER_DATE", std::nullopt);
    return head();
}

QString GitRepoBuilder::head() const
{
    // rev-parse ends its output with a newline. Before the first commit HEAD names nothing, so
    // this records a test failure.
    return git({u"rev-parse"_s, u"HEAD"_s}).trimmed();
}
