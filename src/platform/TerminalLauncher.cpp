/*
 * Picks a terminal emulator, words its command line and starts it on its own. launch() ties the
 * steps together: findTerminal() gives a path, arguments() chooses the separator from that path's
 * file name, and the process is started detached with the merged environment.
 */
#include "TerminalLauncher.h"

#include <core/process/ChildProcess.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace TerminalLauncher {

std::optional<QString> findTerminal()
{
    QStringList candidates;
    // Taken whole as one name or path, never split into words.
    const QString preferred = qEnvironmentVariable("TERMINAL").trimmed();
    if (!preferred.isEmpty())
        candidates.append(preferred);
    candidates << u"x-terminal-emulator"_s << u"gnome-terminal"_s << u"konsole"_s << u"xfce4-terminal"_s
               << u"kitty"_s << u"alacritty"_s << u"xterm"_s;
    for (const QString& candidate : candidates) {
        // A value with a slash is checked as a file, anything else is looked up in PATH. One that
        // does not fit is passed over, so a stale preference still leads to the usual emulators.
        if (candidate.contains(u'/')) {
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable())
                return info.absoluteFilePath();
            continue;
        }
        const QString found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

QStringList arguments(const QString& terminal, const QStringList& command)
{
    // gnome-terminal takes the command after "--"; xfce4-terminal's "-e" takes one command line as a single
    // string, so its "-x" carries the words; the others (and the Debian alternative) take "-e" with the
    // program and its arguments as separate words.
    const QString name = QFileInfo(terminal).fileName();
    QString separator = u"-e"_s;
    if (name == u"gnome-terminal"_s)
        separator = u"--"_s;
    else if (name == u"xfce4-terminal"_s)
        separator = u"-x"_s;
    // For xterm and the command "top -d 5" this gives -e, top, -d, 5.
    return QStringList{separator} + command;
}

std::expected<void, QString> launch(const QStringList& command, const QMap<QString, QString>& environment)
{
    const std::optional<QString> terminal = findTerminal();
    if (!terminal)
        return std::unexpected(u"no terminal emulator found"_s);
    QProcessEnvironment env = ChildProcess::systemEnvironment();
    // Inserted last, so the caller's value wins where both hold the same name.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProgram(*terminal);
    process.setArguments(arguments(*terminal, command));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // Success means only that the emulator started; how the command fares inside it is not
    // reported.
    if (!process.startDetached())
        return std::unexpected(process.errorString());
    return {};
}

} // namespace TerminalLauncher
