#pragma once
// Puts the scripted stand-in `claude` at $HOME/.local/bin/claude of a temporary home, writes the scripts it
// plays and reads back what each run recorded (arguments, environment, standard input, how it ended).

#include "Wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class ChildProcess;
class TempHome;

class FakeClaude {
public:
    explicit FakeClaude(const TempHome& home);

    QString executable() const { return m_executable; }
    QString recordRoot() const { return m_root; }

    // The script every run plays unless a run-specific one exists (run counted from 1).
    void setScript(const QStringList& commands) const;
    void setScript(int run, const QStringList& commands) const;
    // The script of every run started in `folder` (a project's own), before the others.
    static void setProjectScript(const QString& folder, const QStringList& commands);

    // Script commands that print each stdout line of a recorded CLI session in order.
    static QStringList outLines(const QString& jsonlPath);
    // Script commands that print each line of a recorded standard error on standard error, in order.
    static QStringList errLines(const QString& textPath);

    int runCount() const;
    QString runDir(int run) const;
    QStringList args(int run) const;
    QJsonObject env(int run) const;
    QString cwd(int run) const;
    QStringList stdinLines(int run) const;
    QList<QJsonObject> stdinRecords(int run) const;
    bool stdinEnded(int run) const;
    // Whether `run` has read everything written to it so far: a line of the test's own is written to
    // `child` and waited for, and a pipe keeps its order, so what was written before it was recorded
    // first. A "nothing was written" assertion asks this first. The line is left out of stdinLines. True at
    // once when nothing more can reach the run (its input is closed, or it ended).
    bool inputCaughtUp(ChildProcess* child, int run, int timeoutMs = TestWait::defaultTimeoutMs) const;
    // A script command that holds the run until the test's next inputCaughtUp reaches it.
    static QString waitForTheTest();
    bool terminated(int run) const;
    // Whether `run` has ended by SIGTERM or by its own exit. Ending a child closes its input before the
    // signal, so a run waiting on its input may see either first.
    bool ended(int run) const;
    // Whether `run` has run the last command of its script: all it was to print is on its way.
    bool played(int run) const;
    std::optional<int> exitCode(int run) const;
    qint64 pid(int run) const;
    // What the run started with `spawn`.
    QList<qint64> spawned(int run) const;

    // Where the build put the stand-in (VORN_TEST_BIN).
    static QString builtBinary();

private:
    QString m_root;
    QString m_executable;
};
