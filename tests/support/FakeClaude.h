#pragma once
// Puts the scripted stand-in `claude` at $HOME/.local/bin/claude of a temporary home, writes the scripts it
// plays and reads back what each run recorded (arguments, environment, standard input, how it ended).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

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
    bool terminated(int run) const;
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
