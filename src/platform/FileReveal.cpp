#include "FileReveal.h"

#include <core/process/ChildProcess.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace FileReveal {

namespace {

// How long xdg-open has to say it found no way to open the folder: it says so at once. One still running
// by then has handed the folder to a program (some desktops' xdg-open waits for the file manager).
constexpr int kOpenerVerdictMs = 3000;

void openContainingFolder(const QString& path, const Answer& answered)
{
    // An argument vector, never a shell line: the path is the user's own but may hold any character.
    auto* open = new QProcess(QCoreApplication::instance());
    open->setProgram(QStringLiteral("xdg-open"));
    open->setArguments({QFileInfo(path).absolutePath()});
    open->setProcessEnvironment(ChildProcess::systemEnvironment());
    open->setStandardInputFile(QProcess::nullDevice());
    open->setStandardOutputFile(QProcess::nullDevice());
    open->setStandardErrorFile(QProcess::nullDevice());
    auto told = std::make_shared<bool>(false);
    const auto tell = [told, answered](bool shown) {
        if (*told)
            return;
        *told = true;
        if (answered)
            answered(shown);
    };
    QObject::connect(open, &QProcess::errorOccurred, open, [open, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        tell(false);
        open->deleteLater();
    });
    QObject::connect(open, &QProcess::finished, open, [open, tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
        open->deleteLater();
    });
    QTimer::singleShot(kOpenerVerdictMs, open, [tell] { tell(true); });
    open->start();
}

void revealOnDesktop(const QString& path, const Answer& answered)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(path, answered);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, answered](QDBusPendingCallWatcher* w) {
                         if (QDBusPendingReply<>(*w).isError())
                             openContainingFolder(path, answered);
                         else if (answered)
                             answered(true);
                         w->deleteLater();
                     });
}

} // namespace

void reveal(const QString& path, Answer answered)
{
    if (const auto& way = road())
        way(path, std::move(answered));
}

std::function<void(const QString& path, Answer answered)>& road()
{
    static std::function<void(const QString&, Answer)> way = revealOnDesktop;
    return way;
}

} // namespace FileReveal
