#include "platform/FileChooserPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <atomic>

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

// Said once a run, as the dialogs go on without the portal.
void noteUnavailable(const QString& why)
{
    static std::atomic<bool> noted = false;
    if (noted.exchange(true))
        return;
    qInfo("file chooser: no desktop portal answers on the session bus (%s); Qt's own file dialog is used",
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
    // its 취소 takes it back), so a chooser that shows late is not closed under the user for Qt's dialog.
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
    if (!m_bus.isConnected()) {
        noteUnavailable(QStringLiteral("no session bus"));
        QMetaObject::invokeMethod(
            this, [then] { then(0); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(chooserService, chooserPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << chooserInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, takesQuestionWithinMs()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            noteUnavailable(reply.error().name());
            then(0);
            return;
        }
        // A portal too old to say its version still takes the first version's questions.
        then(std::max(reply.value().variant().toUInt(), 1u));
    });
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
            noteUnavailable(reply.error().name());
            finish({FileChooserAnswer::Kind::unavailable, {}});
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
    // 0: chosen; 1: cancelled; 2: ended otherwise (closed, or the chooser failed).
    if (response != 0) {
        finish({FileChooserAnswer::Kind::cancelled, {}});
        return;
    }
    const QStringList paths = localPaths(results.value(QStringLiteral("uris")));
    finish(paths.isEmpty() ? FileChooserAnswer{FileChooserAnswer::Kind::cancelled, {}}
                           : FileChooserAnswer{FileChooserAnswer::Kind::chosen, paths});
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
