#include "FileReveal.h"

#include <core/process/ChildProcess.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace FileReveal {

namespace {

void openContainingFolder(const QString& path)
{
    // An argument vector, never a shell line: the path is the user's own but may hold any character.
    QProcess open;
    open.setProgram(QStringLiteral("xdg-open"));
    open.setArguments({QFileInfo(path).absolutePath()});
    open.setProcessEnvironment(ChildProcess::systemEnvironment());
    open.startDetached();
}

} // namespace

void reveal(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path](QDBusPendingCallWatcher* w) {
                         if (QDBusPendingReply<>(*w).isError())
                             openContainingFolder(path);
                         w->deleteLater();
                     });
}

} // namespace FileReveal
