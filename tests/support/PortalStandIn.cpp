/*
 * Starts a private dbus-daemon, points FileChooserPortal at its address and, unless made absent,
 * puts a file chooser on it that the test controls. A question comes in at handleMessage(), which
 * has take() record it and export a request object, then replies with that object's handle. The
 * outcome follows as a Response signal from respond(), either queued by take() from the answers
 * given in advance or set off by the test through answer() or end(). m_open holds the handles
 * still waiting, in the order asked; Close() and respond() both take handles out of it, so a
 * question ends once.
 */
#include "PortalStandIn.h"

#include "TestBusConfig.h"
#include "Wait.h"

#include <platform/FileChooserPortal.h>

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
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
const QString standInInterface = u"org.freedesktop.portal.FileChooser"_s;

} // namespace

class PortalRequestStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    PortalRequestStandIn(PortalStandIn& owner, QString handle, QObject* parent)
        : QObject(parent), m_owner(owner), m_handle(std::move(handle))
    {}
public slots:
    // Called over the bus when the asker takes its question back. With the handle out of m_open, a
    // respond() still queued for it sends nothing.
    void Close()
    {
        m_owner.m_closed.append(m_handle);
        m_owner.m_open.removeAll(m_handle);
    }

private:
    PortalStandIn& m_owner;
    const QString m_handle;
};

// The portal's object, answering its messages itself: so that it can hold back its version as well as its
// replies to questions.
class PortalFileChooserStandIn : public QDBusVirtualObject {
public:
    PortalFileChooserStandIn(PortalStandIn& owner, QDBusConnection bus, uint version, bool holdsVersion)
        : m_owner(owner), m_bus(std::move(bus)), m_version(version), m_holdsVersion(holdsVersion)
    {}
    QDBusConnection& bus() { return m_bus; }
    // Request handle to the bus name of its asker, filled by take() so that the Response can be
    // addressed to that asker.
    QHash<QString, QString> senders;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() == u"org.freedesktop.DBus.Properties"_s && message.member() == u"Get"_s) {
            // Get carries an interface name and a property name. value() gives an invalid variant
            // for a missing argument, which then fails the comparison instead of reading past the
            // list.
            if (arguments.value(0).toString() != standInInterface ||
                arguments.value(1).toString() != u"version"_s) {
                m_bus.send(message.createErrorReply(QDBusError::UnknownProperty, u"no such property"_s));
                return true;
            }
            // Counted before the hold is looked at, so a test can see that the version was asked
            // for while the asker still waits.
            ++m_owner.m_versionAsked;
            if (m_holdsVersion)
                m_heldVersions.append(message);
            else
                sayVersion(message);
            return true;
        }
        // False tells QtDBus that the message was not handled here.
        if (message.member() != u"OpenFile"_s && message.member() != u"SaveFile"_s)
            return false;
        // A failed question does not reach take(): it is not recorded, and an answer given in
        // advance stays for a later question.
        if (!m_owner.m_failWith.isEmpty()) {
            m_bus.send(message.createErrorReply(m_owner.m_failWith, u"the chooser could not be shown"_s));
            return true;
        }
        const QString handle =
            m_owner.take(message.member(), arguments.value(0).toString(), arguments.value(1).toString(),
                         qdbus_cast<QVariantMap>(arguments.value(2)), message.service());
        // Never replied to: the asker's call runs into its own time limit, though the chooser would show.
        if (!m_owner.m_holdReplies)
            m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        return true;
    }

    void sayHeldVersions()
    {
        m_holdsVersion = false;
        // The exchange empties the list, so a held call gets one reply even if this runs again.
        for (const QDBusMessage& held : std::exchange(m_heldVersions, {}))
            sayVersion(held);
    }

private:
    void sayVersion(const QDBusMessage& asked)
    {
        // Get must return a variant, hence the QDBusVariant around the number; a bare uint would
        // give the reply the signature "u" instead of "v".
        m_bus.send(asked.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_version)))));
    }

    PortalStandIn& m_owner;
    QDBusConnection m_bus;
    const uint m_version;
    bool m_holdsVersion;
    QList<QDBusMessage> m_heldVersions;
};

QString PortalStandIn::Asked::currentFolder() const
{
    // The folder travels as bytes in the file system's encoding with a closing null, which must go
    // before decoding: "/tmp/a\0" gives "/tmp/a". A question without the option gives an empty
    // folder.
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
    if (!m_daemon.waitForStarted(TestWait::childTimeoutMs) ||
        !TestWait::until([&] { return m_daemon.canReadLine(); })) {
        m_problem = u"dbus-daemon did not start"_s;
        return;
    }
    m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    FileChooserPortal::setBusAddress(m_address);
    // The address is already set at this point, so questions reach a bus without a portal.
    // m_service stays null, which vanish() and sayVersion() check for.
    if (!options.present)
        return;
    // connectToBus() hands back an existing connection when the name is already in use; the
    // address in the name keeps this one apart from those to other buses.
    m_connectionName = u"portal stand-in "_s + m_address;
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    m_service = std::make_unique<PortalFileChooserStandIn>(*this, bus, options.version, options.holdsVersion);
    // The object is registered before the name, so whoever sees the portal appear can call it at
    // once.
    if (!bus.registerVirtualObject(standInPath, m_service.get()) || !bus.registerService(standInService))
        m_problem = u"the stand-in could not take the portal's name: "_s + bus.lastError().message();
}

PortalStandIn::~PortalStandIn()
{
    FileChooserPortal::setBusAddress({});
    // The service goes while its connection is still there, and takes its request objects and the
    // answers queued on it along.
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
    // The sender ":1.42" has lost its colon above and becomes "1_42" here; with the token "abc"
    // the handle ends in "/request/1_42/abc".
    name.replace(u'.', u'_');
    const QString token = options.value(u"handle_token"_s).toString();
    // Without a token the number of questions recorded so far makes the name: "t0" for the first,
    // since this one is appended only below.
    const QString handle =
        standInPath + u"/request/"_s + name + u'/' + (token.isEmpty() ? u"t%1"_s.arg(m_asked.size()) : token);
    m_asked.append({method, parentWindow, title, options, handle});
    m_open.append(handle);
    m_service->senders.insert(handle, sender);
    // Exported before handleMessage() replies, so the asker can call Close() as soon as it learns
    // the handle. m_service is the parent and frees the object.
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

void PortalStandIn::end(uint response)
{
    if (!m_open.isEmpty())
        respond(m_open.first(), response, {});
}

void PortalStandIn::vanish()
{
    if (!m_service)
        return;
    // Only the name and the chooser's object go; the connection and m_service stay.
    m_service->bus().unregisterService(standInService);
    m_service->bus().unregisterObject(standInPath);
}

void PortalStandIn::sayVersion()
{
    if (m_service)
        m_service->sayHeldVersions();
}

void PortalStandIn::respond(const QString& handle, const Answer& answer)
{
    // Code 0 says the user chose, 1 that the user cancelled. An answer holding an empty list still
    // counts as chosen.
    respond(handle, answer ? 0 : 1, answer.value_or(QStringList()));
}

void PortalStandIn::respond(const QString& handle, uint code, const QStringList& paths)
{
    // A question already answered or closed is no longer listed, and gets no second Response.
    if (!m_open.removeOne(handle))
        return;
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage response = QDBusMessage::createTargetedSignal(m_service->senders.value(handle), handle,
                                                               standInRequestInterface, u"Response"_s);
    response << code << QVariantMap{{u"uris"_s, uris}};
    m_service->bus().send(response);
    m_service->bus().unregisterObject(handle);
}

#include "PortalStandIn.moc"
