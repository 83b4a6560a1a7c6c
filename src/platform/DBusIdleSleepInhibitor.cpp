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
        tell(std::nullopt);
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
        tell(std::nullopt);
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
    tell(unavailableText());
    emit settled(false);
}

QString DBusIdleSleepInhibitor::unavailableText()
{
    return QStringLiteral(
        "이 컴퓨터에는 절전을 막아 줄 서비스(데스크톱 포털의 절전 방지, logind)가 없어 켤 수 "
        "없습니다 — 세션이 실행 중이어도 컴퓨터가 절전에 들 수 있습니다.");
}

void DBusIdleSleepInhibitor::probe()
{
    hasOwner(m_sessionBus, portalService, [this](bool portal) {
        if (portal) {
            tell(std::nullopt);
            return;
        }
        hasOwner(m_systemBus, logindService, [this](bool logind) {
            tell(logind ? std::nullopt : std::optional<QString>(unavailableText()));
        });
    });
}

void DBusIdleSleepInhibitor::hasOwner(const QDBusConnection& bus, const QString& service,
                                      std::function<void(bool)> then)
{
    if (!bus.isConnected()) {
        then(false);
        return;
    }
    const auto ask = [](const QString& method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), method);
    };
    // Running, or started by the bus when it is first called.
    auto* owned =
        new QDBusPendingCallWatcher(bus.asyncCall(ask(QStringLiteral("NameHasOwner")) << service), this);
    connect(owned, &QDBusPendingCallWatcher::finished, this,
            [this, owned, bus, service, ask, then = std::move(then)] {
                owned->deleteLater();
                const QDBusPendingReply<bool> reply = *owned;
                if (!reply.isError() && reply.value()) {
                    then(true);
                    return;
                }
                auto* startable = new QDBusPendingCallWatcher(
                    bus.asyncCall(ask(QStringLiteral("ListActivatableNames"))), this);
                connect(startable, &QDBusPendingCallWatcher::finished, this, [startable, service, then] {
                    startable->deleteLater();
                    const QDBusPendingReply<QStringList> names = *startable;
                    then(!names.isError() && names.value().contains(service));
                });
            });
}

void DBusIdleSleepInhibitor::tell(const std::optional<QString>& unavailable)
{
    if (onAvailability)
        onAvailability(unavailable);
}
