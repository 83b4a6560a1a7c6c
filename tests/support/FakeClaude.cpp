#include "FakeClaude.h"

#include "ProcessEnded.h"
#include "TempHome.h"
#include "Wait.h"

#include <core/process/ChildProcess.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// How the lines a test writes to mark a run's input begin.
constexpr QByteArrayView kInputMark = R"({"type":"vorn_test_input_mark")";

// A file that is missing or can't be opened reads as empty, the same as an empty file.
QByteArray slurp(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Script commands that print each non-empty line of a recorded file with `command`, in order.
QStringList printing(const QString& command, const QString& path)
{
    QStringList commands;
    for (const QByteArray& line : slurp(path).split('\n'))
        if (!line.isEmpty())
            commands << command + QString::fromUtf8(line);
    return commands;
}

} // namespace

FakeClaude::FakeClaude(const TempHome& home)
    : m_root(home.path() + QStringLiteral("/.fake-claude")),
      m_executable(home.path() + QStringLiteral("/.local/bin/claude"))
{
    QDir().mkpath(m_root);
    QDir().mkpath(QFileInfo(m_executable).absolutePath());
    QFile::remove(m_executable);
    QFile::link(builtBinary(), m_executable);
}

QString FakeClaude::builtBinary()
{
    // Run by hand without ctest's environment, the test program still finds the stand-in next to it.
    const QString bin = qEnvironmentVariable("VORN_TEST_BIN");
    if (!bin.isEmpty())
        return bin + QStringLiteral("/fake-claude");
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../support/fake-claude");
}

void FakeClaude::setScript(const QStringList& commands) const
{
    // Truncated on opening, so a new script replaces the former one whole.
    QFile f(m_root + QStringLiteral("/script"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(commands.join(QLatin1Char('\n')).toUtf8() + '\n');
}

void FakeClaude::setProjectScript(const QString& folder, const QStringList& commands)
{
    QFile f(folder + QStringLiteral("/.fake-claude-script"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(commands.join(QLatin1Char('\n')).toUtf8() + '\n');
}

void FakeClaude::setScript(int run, const QStringList& commands) const
{
    QFile f(m_root + QStringLiteral("/script-%1").arg(run));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(commands.join(QLatin1Char('\n')).toUtf8() + '\n');
}

QStringList FakeClaude::outLines(const QString& jsonlPath)
{
    return printing(QStringLiteral("out "), jsonlPath);
}

QStringList FakeClaude::errLines(const QString& textPath)
{
    return printing(QStringLiteral("err "), textPath);
}

int FakeClaude::runCount() const
{
    int n = 0;
    // Stops at the first gap: with run-1, run-2 and run-4 present the count is 2.
    while (QFileInfo::exists(runDir(n + 1)))
        ++n;
    return n;
}

QString FakeClaude::runDir(int run) const
{
    return m_root + QStringLiteral("/run-%1").arg(run);
}

QStringList FakeClaude::args(int run) const
{
    QStringList out;
    // A missing or half-written file does not parse and gives an empty list.
    for (const QJsonValue& v :
         QJsonDocument::fromJson(slurp(runDir(run) + QStringLiteral("/args.json"))).array())
        out << v.toString();
    return out;
}

QJsonObject FakeClaude::env(int run) const
{
    return QJsonDocument::fromJson(slurp(runDir(run) + QStringLiteral("/env.json"))).object();
}

QString FakeClaude::cwd(int run) const
{
    return QString::fromUtf8(slurp(runDir(run) + QStringLiteral("/cwd")));
}

QStringList FakeClaude::stdinLines(int run) const
{
    QStringList lines;
    // Leaves out the marks inputCaughtUp writes, so tests see just the lines that came from
    // elsewhere.
    for (const QByteArray& line : slurp(runDir(run) + QStringLiteral("/stdin.jsonl")).split('\n'))
        if (!line.isEmpty() && !line.startsWith(kInputMark))
            lines << QString::fromUtf8(line);
    return lines;
}

// Writes a mark to the run's input and waits until it shows up in the run's log. Input is read in
// order, so whatever was written before the mark has been read by then. False means that the time
// ran out.
bool FakeClaude::inputCaughtUp(ChildProcess* child, int run, int timeoutMs) const
{
    // Shared by all instances, so no number comes twice in this process. The closing brace keeps
    // marks apart: `"n":1}` is not found within `"n":12}`.
    static int marks = 0;
    const QByteArray mark = kInputMark.toByteArray() + ",\"n\":" + QByteArray::number(++marks) + '}';
    // What the loop still holds for the child goes out first.
    QCoreApplication::processEvents();
    const qint64 runPid = pid(run);
    const QString log = runDir(run) + QStringLiteral("/stdin.jsonl");
    // The child has to be the process of this very run; otherwise the mark would land in another
    // run's input and never appear in this log.
    const bool open = child && child->isRunning() && child->processId() == runPid && !stdinEnded(run);
    // A failed write falls through to the wait below. The wait here also ends once the run is
    // over, as the mark may then never be logged.
    if (open && child->write(mark + '\n'))
        return TestWait::until(
            [&] { return slurp(log).contains(mark) || stdinEnded(run) || exitCode(run) || terminated(run); },
            timeoutMs);
    // Nothing more can be written to the run: it has read all it will once its input ended or it is gone.
    return TestWait::until(
        [&] {
            // exitCode is tested for having a value, so an exit with 0 counts as well. Without a
            // recorded pid there is no process to wait for, and the wait succeeds at once.
            return stdinEnded(run) || exitCode(run) || terminated(run) || runPid <= 0 ||
                   TestProcess::ended(runPid);
        },
        timeoutMs);
}

QString FakeClaude::waitForTheTest()
{
    // Drops the opening brace of the mark, giving `wait "type":"vorn_test_input_mark"`, a text
    // that each mark of inputCaughtUp contains.
    return QStringLiteral("wait ") + QString::fromLatin1(kInputMark.sliced(1));
}

QList<QJsonObject> FakeClaude::stdinRecords(int run) const
{
    QList<QJsonObject> records;
    for (const QString& line : stdinLines(run))
        records << QJsonDocument::fromJson(line.toUtf8()).object();
    return records;
}

bool FakeClaude::stdinEnded(int run) const
{
    return QFileInfo::exists(runDir(run) + QStringLiteral("/stdin.eof"));
}

bool FakeClaude::terminated(int run) const
{
    return QFileInfo::exists(runDir(run) + QStringLiteral("/terminated"));
}

bool FakeClaude::ended(int run) const
{
    // A run that was terminated may have no exit code, so either trace is enough.
    return terminated(run) || exitCode(run).has_value();
}

bool FakeClaude::played(int run) const
{
    return QFileInfo::exists(runDir(run) + QStringLiteral("/played"));
}

std::optional<int> FakeClaude::exitCode(int run) const
{
    const QByteArray text = slurp(runDir(run) + QStringLiteral("/exit"));
    bool ok = false;
    const int code = text.toInt(&ok);
    // An empty or unreadable file is no number and gives nullopt, which keeps "still running"
    // distinct from exit code 0.
    return ok ? std::optional<int>(code) : std::nullopt;
}

qint64 FakeClaude::pid(int run) const
{
    // 0 while no pid is recorded; inputCaughtUp relies on this.
    return slurp(runDir(run) + QStringLiteral("/pid")).toLongLong();
}

QList<qint64> FakeClaude::spawned(int run) const
{
    QList<qint64> pids;
    for (const QByteArray& line : slurp(runDir(run) + QStringLiteral("/spawned")).split('\n'))
        if (const qint64 pid = line.trimmed().toLongLong(); pid > 0)
            pids.append(pid);
    return pids;
}
