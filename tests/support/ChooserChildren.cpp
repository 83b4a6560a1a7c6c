/*
 * Finds the chooser processes that are children of this one by reading /proc, and drives their
 * windows through the xdotool program on an X server of the test's own. A ChooserScreen puts that
 * display into the environment for children started later and restores the earlier values when it
 * is destroyed. Keys go to whichever window has the focus, so focusChooser has to succeed before
 * type or key is called.
 */
#include "ChooserChildren.h"

#include "Wait.h"

#include <core/process/ChildProcess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtGlobal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Empty when the file can't be opened, as when the process has gone. Callers treat that as an
// answer and not as an error, since a process may vanish between two reads.
QByteArray readProc(qint64 pid, const char* what)
{
    QFile file(u"/proc/%1/%2"_s.arg(pid).arg(QString::fromLatin1(what)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The parent's id from the "PPid:" line, or -1 when the process has gone, which matches no real
// process id.
qint64 parentOf(qint64 pid)
{
    for (const QByteArray& line : readProc(pid, "status").split('\n'))
        if (line.startsWith("PPid:"))
            return line.mid(5).trimmed().toLongLong();
    return -1;
}

} // namespace

namespace ChooserChildren {

QList<qint64> running()
{
    QList<qint64> found;
    const qint64 self = ::getpid();
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Entries such as "self" or "meminfo" are not numbers and are no processes.
        if (!number || parentOf(pid) != self)
            continue;
        const QByteArray state = readProc(pid, "stat");
        // In stat the state letter follows the program name in parentheses, as in "812 (name) Z
        // 790". A zombie still has its entry but no longer runs.
        if (state.contains(") Z "))
            continue;
        // Goes by the program being executed, so a child that has been forked but has not yet
        // replaced its program is not counted.
        if (QFileInfo(QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid))).fileName() == u"vorn-file-chooser"_s)
            found.append(pid);
    }
    return found;
}

std::optional<QStringList> arguments(qint64 pid)
{
    const QByteArray line = readProc(pid, "cmdline");
    // A zombie's cmdline is empty too, so it reads as gone.
    if (line.isEmpty())
        return std::nullopt;
    QList<QByteArray> parts = line.split('\0');
    // The line ends in a zero, which leaves an empty part after it.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList arguments;
    // Part 0 is the program: "prog\0--a\0b\0" gives "--a" and "b".
    for (qsizetype i = 1; i < parts.size(); ++i)
        arguments.append(QString::fromLocal8Bit(parts.at(i)));
    return arguments;
}

bool ended(qint64 pid)
{
    const QByteArray state = readProc(pid, "stat");
    // The parent check covers an id that was reused by a process that is not our child. It also
    // means that any process other than a child of this one counts as ended.
    return state.isEmpty() || state.contains(") Z ") || parentOf(pid) != ::getpid();
}

} // namespace ChooserChildren

ChooserNotesOn::ChooserNotesOn()
{
    QLoggingCategory::setFilterRules(u"vorn.filechooser.info=true"_s);
}

ChooserNotesOn::~ChooserNotesOn()
{
    QLoggingCategory::setFilterRules({});
}

ChooserScreen::ChooserScreen()
    : m_displayBefore(qgetenv("DISPLAY")), m_platformBefore(qgetenv("QT_QPA_PLATFORM"))
{
    // The environment is left untouched on this path; callers learn of it through problem().
    if (m_x.display().isEmpty()) {
        m_problem = u"Xvfb did not start"_s;
        return;
    }
    // What this process starts from now on shows on this display; its own windows stay where they are.
    ChildProcess::setEnvironmentVariable("DISPLAY", m_x.display().toLatin1());
    ChildProcess::setEnvironmentVariable("QT_QPA_PLATFORM", QByteArray("xcb"));
}

ChooserScreen::~ChooserScreen()
{
    const auto before = [](const QByteArray& value) {
        // qgetenv gives a null array for a variable that is not set. It becomes nullopt, so that
        // "not set" stays distinct from an empty value.
        return value.isNull() ? std::nullopt : std::optional<QByteArray>(value);
    };
    // This body runs before the members are destroyed, so the environment stops naming the display
    // while m_x still exists.
    ChildProcess::setEnvironmentVariable("QT_QPA_PLATFORM", before(m_platformBefore));
    ChildProcess::setEnvironmentVariable("DISPLAY", before(m_displayBefore));
}

QByteArray ChooserScreen::xdotool(const QStringList& arguments, bool* ok) const
{
    QProcess tool;
    // The display is set for the tool alone; this process keeps its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, m_x.display());
    tool.setProcessEnvironment(env);
    tool.start(u"xdotool"_s, arguments);
    const bool done =
        tool.waitForFinished(TestWait::childTimeoutMs) && tool.exitStatus() == QProcess::NormalExit;
    // False for a tool that did not start, timed out, crashed or returned non-zero. The output is
    // returned in any case.
    if (ok)
        *ok = done && tool.exitCode() == 0;
    return tool.readAllStandardOutput();
}

// Two waits in turn, first for a visible window and then for the focus, each with the full
// `timeoutMs`, so the call can take about twice that long.
qulonglong ChooserScreen::focusChooser(qint64 pid, int timeoutMs)
{
    qulonglong window = 0;
    TestWait::until(
        [&] {
            bool ok = false;
            const QByteArray found =
                xdotool({u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)}, &ok);
            // The search prints one window id per line and the first is taken. 0 stands for "none
            // yet" and keeps the wait going.
            window = ok ? found.split('\n').first().trimmed().toULongLong() : 0;
            return window != 0;
        },
        timeoutMs);
    if (window == 0) {
        qWarning("chooser %lld showed no window in %d ms (%s); the X server on %s: %s", pid, timeoutMs,
                 ChooserChildren::ended(pid) ? "it has ended" : "it runs", qUtf8Printable(m_x.display()),
                 qUtf8Printable(m_x.state()));
        return 0;
    }
    // No window manager hands the focus on: it is given to the window, and taken once the window has it.
    const bool focused = TestWait::until(
        [&] {
            bool ok = false;
            xdotool({u"windowfocus"_s, u"--sync"_s, QString::number(window)}, &ok);
            // Overwrites the `ok` of the call before: what counts is which window reports the
            // focus, not whether the request went through.
            const QByteArray has = xdotool({u"getwindowfocus"_s, u"-f"_s}, &ok);
            return ok && has.trimmed().toULongLong() == window;
        },
        timeoutMs);
    if (!focused) {
        bool ok = false;
        const QByteArray has = xdotool({u"getwindowfocus"_s, u"-f"_s}, &ok);
        const QByteArray shown = xdotool({u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)});
        qWarning(
            "chooser %lld: its window %llu did not take the focus in %d ms; the focus is on %s, its shown "
            "windows are %s",
            pid, window, timeoutMs, has.trimmed().constData(), shown.simplified().constData());
        return 0;
    }
    return window;
}

QString ChooserScreen::title(qulonglong window) const
{
    return QString::fromUtf8(xdotool({u"getwindowname"_s, QString::number(window)})).trimmed();
}

bool ChooserScreen::type(const QString& text) const
{
    bool ok = false;
    // The "--" ends the options, so that text starting with a dash is typed and not read as an
    // option.
    xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"--"_s, text}, &ok);
    return ok;
}

bool ChooserScreen::key(const QString& keys) const
{
    bool ok = false;
    xdotool({u"key"_s, u"--delay"_s, u"50"_s, keys}, &ok);
    return ok;
}
