#pragma once
// Idle-sleep inhibitor over D-Bus: the desktop portal's Inhibit on the session bus, else logind's
// Inhibit on the system bus. With neither it does nothing, says so once in the log and tells why through
// onAvailability.

#include <core/prefs/IdleSleepInhibitor.h>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DBusIdleSleepInhibitor : public QObject, public IdleSleepInhibitor {
    Q_OBJECT
public:
    // Over the process's own session and system buses.
    DBusIdleSleepInhibitor();
    DBusIdleSleepInhibitor(const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
                           QObject* parent = nullptr);
    ~DBusIdleSleepInhibitor() override;

    void acquire(const QString& reason) override;
    void release() override;
    // Whether either service has an owner on its bus, asked without blocking.
    void probe() override;

    static QString unavailableText();

    // Something is held right now (a portal request or a logind lock).
    bool isHeld() const { return m_portalHandle.has_value() || m_logindLock.isValid(); }

signals:
    // The answer to the last acquire arrived: `held` tells whether a lock is now held.
    void settled(bool held);

private:
    void askPortal(const QString& reason);
    void askLogind(const QString& reason);
    void closePortalHandle(const QString& handle);
    void giveUp();
    // Asks `bus` whether `service` has an owner; `then` gets the answer (false also when the bus is gone).
    void hasOwner(const QDBusConnection& bus, const QString& service, std::function<void(bool)> then);
    void tell(const std::optional<QString>& unavailable);

    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    bool m_wanted = false;
    bool m_pending = false;
    bool m_unavailableNoted = false;
    std::optional<QString> m_portalHandle;
    QDBusUnixFileDescriptor m_logindLock;
};
