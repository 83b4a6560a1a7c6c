#include "PortalStandIn.h"

#include "TestBusConfig.h"
#include "Wait.h"

#include <platform/FileChooserPortal.h>

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString standInService = u"org.freedesktop.portal.Desktop"_s;
const QString standInPath = u"/org/freedesktop/portal/desktop"_s;
const QString standInRequestInterface = u"org.freedesktop.portal.Request"_s;

} // namespace

class PortalRequestStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    PortalRequestStandIn(PortalStandIn& owner, QString handle, QObject* parent)
        : QObject(parent), m_owner(owner), m_handle(std::move(handle))
    {}
public slots:
    void Close()
    {
        m_owner.m_closed.append(m_handle);
        m_owner.m_open.removeAll(m_handle);
    }

private:
    PortalStandIn& m_owner;
    const QString m_handle;
};

class PortalFileChooserStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    PortalFileChooserStandIn(PortalStandIn& owner, QDBusConnection bus, uint version)
        : m_owner(owner), m_bus(std::move(bus)), m_version(version)
    {}
    uint version() const { return m_version; }
    QDBusConnection& bus() { return m_bus; }
    QHash<QString, QString> senders;

public slots:
    QDBusObjectPath OpenFile(const QString& parentWindow, const QString& title, const QVariantMap& options)
    {
        return asked(u"OpenFile"_s, parentWindow, title, options);
    }
    QDBusObjectPath SaveFile(const QString& parentWindow, const QString& title, const QVariantMap& options)
    {
        return asked(u"SaveFile"_s, parentWindow, title, options);
    }

private:
    QDBusObjectPath asked(const QString& method, const QString& parentWindow, const QString& title,
                          const QVariantMap& options)
    {
        const QString handle = m_owner.take(method, parentWindow, title, options, message().service());
        // Never replied to: the asker's call runs into its own time limit, though the chooser would show.
        if (m_owner.m_holdReplies)
            setDelayedReply(true);
        return QDBusObjectPath(handle);
    }

    PortalStandIn& m_owner;
    QDBusConnection m_bus;
    const uint m_version;
};

QString PortalStandIn::Asked::currentFolder() const
{
    QByteArray bytes = options.value(u"current_folder"_s).toByteArray();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return QFile::decodeName(bytes);
}

PortalStandIn::PortalStandIn(Options options)
{
    // A session bus with nothing to activate: only what registers on it is there.
    const QString config = QString::fromStdString(TestBusConfig::write(m_folder.path().toStdString()));
    if (config.isEmpty()) {
        m_problem = u"the bus configuration could not be written"_s;
        return;
    }
    m_daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_daemon.waitForStarted(10000) || !TestWait::until([&] { return m_daemon.canReadLine(); })) {
        m_problem = u"dbus-daemon did not start"_s;
        return;
    }
    m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    FileChooserPortal::setBusAddress(m_address);
    if (!options.present)
        return;
    m_connectionName = u"portal stand-in "_s + m_address;
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    m_service = std::make_unique<PortalFileChooserStandIn>(*this, bus, options.version);
    if (!bus.registerObject(standInPath, m_service.get(),
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(standInService))
        m_problem = u"the stand-in could not take the portal's name: "_s + bus.lastError().message();
}

PortalStandIn::~PortalStandIn()
{
    FileChooserPortal::setBusAddress({});
    m_service.reset();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

QString PortalStandIn::take(const QString& method, const QString& parentWindow, const QString& title,
                            const QVariantMap& options, const QString& sender)
{
    // The path the portal makes of the asker's name and token.
    QString name = sender.mid(1);
    name.replace(u'.', u'_');
    const QString token = options.value(u"handle_token"_s).toString();
    const QString handle =
        standInPath + u"/request/"_s + name + u'/' + (token.isEmpty() ? u"t%1"_s.arg(m_asked.size()) : token);
    m_asked.append({method, parentWindow, title, options, handle});
    m_open.append(handle);
    m_service->senders.insert(handle, sender);
    m_service->bus().registerObject(handle, new PortalRequestStandIn(*this, handle, m_service.get()),
                                    QDBusConnection::ExportAllSlots);
    if (!m_next.empty()) {
        Answer next = std::move(m_next.front());
        m_next.pop_front();
        // After the call's reply, as a portal answers once the user has chosen.
        QTimer::singleShot(0, m_service.get(), [this, handle, next] { respond(handle, next); });
    }
    return handle;
}

void PortalStandIn::answer(const Answer& answer)
{
    if (!m_open.isEmpty())
        respond(m_open.first(), answer);
}

int PortalStandIn::openQuestions() const
{
    return int(m_open.size());
}

void PortalStandIn::respond(const QString& handle, const Answer& answer)
{
    if (!m_open.removeOne(handle))
        return;
    QStringList uris;
    for (const QString& path : answer.value_or(QStringList()))
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage response = QDBusMessage::createTargetedSignal(m_service->senders.value(handle), handle,
                                                               standInRequestInterface, u"Response"_s);
    response << uint(answer ? 0 : 1) << QVariantMap{{u"uris"_s, uris}};
    m_service->bus().send(response);
    m_service->bus().unregisterObject(handle);
}

#include "PortalStandIn.moc"
