#include "platform/FileChooserPortal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <optional>

Q_LOGGING_CATEGORY(lcFileChooser, "vorn.filechooser", QtWarningMsg)

namespace {

const QString chooserService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString chooserPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString chooserRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString& busAddress()
{
    static QString address;
    return address;
}

QString connectionName(const QString& address)
{
    return QStringLiteral("vorn-file-chooser ") + address;
}

// Said each time the portal is found not there: what is found is kept until the portal's owner changes.
void noteUnavailable(const QString& why)
{
    qCInfo(lcFileChooser,
           "file chooser: no desktop portal answers on the session bus (%s); vorn's own chooser is used",
           qUtf8Printable(why));
}

// The path the portal gives the question's request, known before the call so the answer cannot be missed.
QString requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return chooserPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

QStringList localPaths(const QVariant& uris)
{
    const QStringList all = uris.canConvert<QDBusArgument>()
                                ? qdbus_cast<QStringList>(uris.value<QDBusArgument>())
                                : uris.toStringList();
    QStringList paths;
    for (const QString& uri : all) {
        const QUrl url(uri);
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// The portal takes a path as bytes ending in a zero.
QByteArray pathBytes(const QString& path)
{
    QByteArray bytes = QFile::encodeName(path);
    bytes.append('\0');
    return bytes;
}

// What is known of the portal on one bus connection, for the whole run: its chooser's version (0: none
// there), asked once, and forgotten when the portal's owner on the bus changes (it went, or one started) or
// a question finds it gone. Lives on the thread of the application object.
class PortalKnowledge : public QObject {
public:
    using Then = std::pair<QPointer<FileChooserPortal>, std::function<void(uint)>>;

    static PortalKnowledge& of(const QDBusConnection& bus)
    {
        QPointer<PortalKnowledge>& one = all()[bus.name()];
        if (!one)
            one = new PortalKnowledge(bus);
        return *one;
    }
    static void forgetAll()
    {
        for (const QPointer<PortalKnowledge>& each : std::as_const(all()))
            if (each)
                each->forget();
    }

    void probe(FileChooserPortal* asker, std::function<void(uint)> then)
    {
        m_waiting.append({asker, std::move(then)});
        // Answered later, as from the bus: what is known may be forgotten before then.
        QMetaObject::invokeMethod(
            this, [this] { answer(); }, Qt::QueuedConnection);
    }

    void forget()
    {
        // A probe under way is not forgotten: its answer comes from the bus as it is now.
        if (!m_asking)
            m_version.reset();
    }

private:
    static QHash<QString, QPointer<PortalKnowledge>>& all()
    {
        static QHash<QString, QPointer<PortalKnowledge>> known;
        return known;
    }
    explicit PortalKnowledge(const QDBusConnection& bus) : QObject(QCoreApplication::instance()), m_bus(bus)
    {}

    void watch()
    {
        if (m_watcher)
            return;
        m_watcher =
            new QDBusServiceWatcher(chooserService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { forget(); });
    }

    // Tells who waits what is known, or asks the bus when nothing is.
    void answer()
    {
        if (m_waiting.isEmpty())
            return;
        if (!m_version) {
            ask();
            return;
        }
        const uint version = *m_version;
        const QList<Then> waiting = std::exchange(m_waiting, {});
        for (const Then& each : waiting)
            if (each.first)
                each.second(version);
    }

    void ask()
    {
        if (m_asking)
            return;
        m_asking = true;
        if (!m_bus.isConnected()) {
            noteUnavailable(QStringLiteral("no session bus"));
            QMetaObject::invokeMethod(
                this, [this] { learned(0, true); }, Qt::QueuedConnection);
            return;
        }
        watch();
        QDBusMessage get = QDBusMessage::createMethodCall(chooserService, chooserPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << chooserInterface << QStringLiteral("version");
        auto* watcher = new QDBusPendingCallWatcher(
            m_bus.asyncCall(get, FileChooserPortal::takesQuestionWithinMs()), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *watcher;
            if (reply.isError()) {
                noteUnavailable(reply.error().name());
                // No reply in time is not "none there": a portal still starting answers the next probe.
                const QDBusError::ErrorType error = reply.error().type();
                learned(0, error != QDBusError::NoReply && error != QDBusError::Timeout &&
                               error != QDBusError::TimedOut);
                return;
            }
            // A portal too old to say its version still takes the first version's questions.
            learned(std::max(reply.value().variant().toUInt(), 1u), true);
        });
    }

    void learned(uint version, bool keep)
    {
        m_asking = false;
        if (!keep) {
            const QList<Then> waiting = std::exchange(m_waiting, {});
            for (const Then& each : waiting)
                if (each.first)
                    each.second(version);
            return;
        }
        m_version = version;
        answer();
    }

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::optional<uint> m_version;
    bool m_asking = false;
    QList<Then> m_waiting;
};

} // namespace

FileChooserPortal::FileChooserPortal(QObject* parent) : FileChooserPortal(busForQuestions(), parent) {}

FileChooserPortal::FileChooserPortal(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{}

FileChooserPortal::~FileChooserPortal()
{
    withdraw();
}

int& FileChooserPortal::takesQuestionWithinMs()
{
    // The bus's own limit for a reply. A portal that is not there is told by the bus at once; one being
    // started, or slow on a busy machine, is waited for (the asking window says where the question is, and
    // its 취소 takes it back), so a chooser that shows late is not closed under the user for vorn's own.
    static int within = -1;
    return within;
}

QString FileChooserPortal::x11Parent(quintptr windowId)
{
    return QStringLiteral("x11:") + QString::number(windowId, 16);
}

void FileChooserPortal::setBusAddress(const QString& address)
{
    // A private bus's connection goes with the bus.
    if (!busAddress().isEmpty() && busAddress() != address)
        QDBusConnection::disconnectFromBus(connectionName(busAddress()));
    busAddress() = address;
    forgetVersion();
}

void FileChooserPortal::forgetVersion()
{
    PortalKnowledge::forgetAll();
}

QDBusConnection FileChooserPortal::busForQuestions()
{
    const QString& address = busAddress();
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, connectionName(address));
}

void FileChooserPortal::probe(std::function<void(uint version)> then)
{
    PortalKnowledge::of(m_bus).probe(this, std::move(then));
}

void FileChooserPortal::ask(const FileChooserQuestion& question)
{
    if (m_out)
        return;
    if (!m_bus.isConnected()) {
        noteUnavailable(QStringLiteral("no session bus"));
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit answered({FileChooserAnswer::Kind::unavailable, {}});
            },
            Qt::QueuedConnection);
        return;
    }
    m_out = true;
    watchOwner();
    const QString token =
        QStringLiteral("vorn%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    listenOn(requestPath(m_bus, token));

    QVariantMap options{{QStringLiteral("handle_token"), token}};
    if (!question.acceptLabel.isEmpty())
        options.insert(QStringLiteral("accept_label"), question.acceptLabel);
    if (!question.currentFolder.isEmpty())
        options.insert(QStringLiteral("current_folder"), pathBytes(question.currentFolder));
    const bool open = question.kind == FileChooserQuestion::Kind::open;
    if (open) {
        options.insert(QStringLiteral("multiple"), question.multiple);
        options.insert(QStringLiteral("directory"), question.directory);
    } else if (!question.currentName.isEmpty()) {
        options.insert(QStringLiteral("current_name"), question.currentName);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(chooserService, chooserPath, chooserInterface,
                                       open ? QStringLiteral("OpenFile") : QStringLiteral("SaveFile"));
    call << question.parentWindow << question.title << options;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, takesQuestionWithinMs()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (!m_out)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            // A portal that took the question after all shows no chooser nobody waits for.
            closeRequest();
            // The portal known to be there has gone, or stopped answering: the next question asks again.
            PortalKnowledge::of(m_bus).forget();
            qCInfo(lcFileChooser,
                   "file chooser: the desktop portal did not take the question (%s); vorn's own chooser asks",
                   qUtf8Printable(reply.error().name()));
            // The bus says no portal is there at all, or the portal failed the call.
            const QDBusError::ErrorType error = reply.error().type();
            finish({error == QDBusError::ServiceUnknown ||
                            reply.error().name() == u"org.freedesktop.DBus.Error.NameHasNoOwner"
                        ? FileChooserAnswer::Kind::unavailable
                        : FileChooserAnswer::Kind::failed,
                    {}});
            return;
        }
        // A portal older than the request's token names its own path.
        if (const QString handle = reply.value().path(); handle != m_handle)
            listenOn(handle);
    });
}

void FileChooserPortal::listenOn(const QString& handle)
{
    if (!m_handle.isEmpty())
        m_bus.disconnect(QString(), m_handle, chooserRequestInterface, QStringLiteral("Response"), this,
                         SLOT(takeResponse(uint, QVariantMap)));
    m_handle = handle;
    // The path is this connection's own and the signal is sent to it alone; no sender is named, so no
    // look-up of the portal's owner is made meanwhile.
    m_bus.connect(QString(), m_handle, chooserRequestInterface, QStringLiteral("Response"), this,
                  SLOT(takeResponse(uint, QVariantMap)));
}

void FileChooserPortal::takeResponse(uint response, const QVariantMap& results)
{
    if (!m_out)
        return;
    // 0: chosen; 1: cancelled; 2: ended otherwise, which is how the GTK backend answers a chooser left by
    // Escape or its window's close. Only a choice is an answer: the rest is the user's cancel. A portal that
    // cannot show its chooser fails the call instead.
    if (response != 0) {
        qCInfo(lcFileChooser, "file chooser: the desktop portal ended the question with %u: cancelled",
               response);
        finish({FileChooserAnswer::Kind::cancelled, {}});
        return;
    }
    const QStringList paths = localPaths(results.value(QStringLiteral("uris")));
    finish(paths.isEmpty() ? FileChooserAnswer{FileChooserAnswer::Kind::cancelled, {}}
                           : FileChooserAnswer{FileChooserAnswer::Kind::chosen, paths});
}

void FileChooserPortal::watchOwner()
{
    if (!m_ownerWatch) {
        m_ownerWatch =
            new QDBusServiceWatcher(chooserService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_ownerWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString& oldOwner, const QString&) {
                    // The portal that had the question ended: its answer will never come.
                    if (!oldOwner.isEmpty())
                        portalGone();
                });
    }
}

void FileChooserPortal::portalGone()
{
    if (!m_out)
        return;
    PortalKnowledge::of(m_bus).forget();
    qCInfo(lcFileChooser,
           "file chooser: the desktop portal left the bus with the question out; vorn's own chooser asks");
    finish({FileChooserAnswer::Kind::failed, {}});
}

void FileChooserPortal::finish(const FileChooserAnswer& answer)
{
    m_out = false;
    m_bus.disconnect(QString(), m_handle, chooserRequestInterface, QStringLiteral("Response"), this,
                     SLOT(takeResponse(uint, QVariantMap)));
    emit answered(answer);
}

void FileChooserPortal::withdraw()
{
    if (!m_out)
        return;
    m_out = false;
    closeRequest();
    m_bus.disconnect(QString(), m_handle, chooserRequestInterface, QStringLiteral("Response"), this,
                     SLOT(takeResponse(uint, QVariantMap)));
}

void FileChooserPortal::closeRequest()
{
    if (m_handle.isEmpty() || !m_bus.isConnected())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(chooserService, m_handle, chooserRequestInterface,
                                                   QStringLiteral("Close")));
}
