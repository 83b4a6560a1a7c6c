#include "platform/DBusIdleSleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <QtGlobal>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindInterface = QStringLiteral("org.freedesktop.login1.Manager");
// The portal's flag for suspend; the screen may still blank.
constexpr uint portalSuspendFlag = 4;

} // namespace

DBusIdleSleepInhibitor::DBusIdleSleepInhibitor()
    : DBusIdleSleepInhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus())
{}

DBusIdleSleepInhibitor::DBusIdleSleepInhibitor(const QDBusConnection& sessionBus,
                                               const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent), m_sessionBus(sessionBus), m_systemBus(systemBus)
{}

DBusIdleSleepInhibitor::~DBusIdleSleepInhibitor()
{
    if (m_portalHandle)
        closePortalHandle(*m_portalHandle);
}

void DBusIdleSleepInhibitor::acquire(const QString& reason)
{
    m_wanted = true;
    if (m_pending || isHeld())
        return;
    if (m_sessionBus.isConnected())
        askPortal(reason);
    else
        askLogind(reason);
}

void DBusIdleSleepInhibitor::release()
{
    m_wanted = false;
    if (m_portalHandle) {
        closePortalHandle(*m_portalHandle);
        m_portalHandle.reset();
    }
    // Closing the descriptor ends logind's lock.
    m_logindLock = QDBusUnixFileDescriptor();
}

void DBusIdleSleepInhibitor::askPortal(const QString& reason)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Inhibit"));
    call << QString() << portalSuspendFlag << QVariantMap{{QStringLiteral("reason"), reason}};
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, reason] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            askLogind(reason);
            return;
        }
        m_pending = false;
        const QString handle = reply.value().path();
        if (!m_wanted) {
            // Released while the request was on its way.
            closePortalHandle(handle);
            emit settled(false);
            return;
        }
        m_portalHandle = handle;
        emit settled(true);
    });
}

void DBusIdleSleepInhibitor::askLogind(const QString& reason)
{
    if (!m_systemBus.isConnected()) {
        giveUp();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(logindService, logindPath, logindInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("vorn") << reason << QStringLiteral("block");
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError() || !reply.value().isValid()) {
            giveUp();
            return;
        }
        m_pending = false;
        if (!m_wanted) {
            emit settled(false);
            return;
        }
        m_logindLock = reply.value();
        emit settled(true);
    });
}

void DBusIdleSleepInhibitor::closePortalHandle(const QString& handle)
{
    if (!m_sessionBus.isConnected())
        return;
    m_sessionBus.asyncCall(
        QDBusMessage::createMethodCall(portalService, handle, requestInterface, QStringLiteral("Close")));
}

void DBusIdleSleepInhibitor::giveUp()
{
    m_pending = false;
    if (!m_unavailableNoted) {
        m_unavailableNoted = true;
        qInfo("keep-awake: no D-Bus inhibitor is reachable; idle sleep is not held off");
    }
    emit settled(false);
}
