#include "TrayPresence.h"

#include <QDBusServiceWatcher>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

TrayPresence::TrayPresence(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    if (bus.isConnected()) {
        auto* watcher =
            new QDBusServiceWatcher(watcherService(), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayPresence::changed);
    }
    // The X platform reports a new or vanished tray on its native interface, a QObject whose class Qt
    // publishes no header for: its signal is reached by name.
    if (QGuiApplication::platformName() == u"xcb"_s) {
        if (auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface()))
            connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SIGNAL(changed()));
    }
}

QString TrayPresence::watcherService()
{
    return u"org.kde.StatusNotifierWatcher"_s;
}
