#include "SingleInstance.h"

#include <core/process/ProcessGrace.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <thread>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kLongestRequest = 4096;
constexpr QByteArrayView kShown = "ok\n";
constexpr QByteArrayView kQuitting = "quitting\n";
// How long a start waits for a running one that is quitting to be gone.
constexpr std::chrono::seconds kQuitPatience{20};
constexpr std::chrono::milliseconds kRetry{50};
// A later start that never finishes its line is not waited on for longer.
constexpr int kSlowestRequestMs = 5000;
// How often a start waiting for the answer looks at how long the holder has waited for a processor.
constexpr qint64 kPatienceLookMs = 250;

QString socketPathFor(const QString& stateFolder, const QString& runtimeFolder)
{
    if (runtimeFolder.isEmpty())
        return {};
    // The folder as the kernel resolves it, so a home reached through a link names the same socket.
    const QString canonical = QFileInfo(stateFolder).canonicalFilePath();
    const QByteArray digest =
        QCryptographicHash::hash((canonical.isEmpty() ? stateFolder : canonical).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(runtimeFolder).filePath(u"vorn-"_s + QString::fromLatin1(digest) + u".socket"_s);
}

} // namespace

SingleInstance::SingleInstance(const QString& stateFolder, const QString& runtimeFolder, QObject* parent)
    : QObject(parent), m_lock(stateFolder), m_stateFolder(stateFolder), m_runtimeFolder(runtimeFolder),
      m_socketPath(socketPathFor(stateFolder, runtimeFolder))
{}

SingleInstance::~SingleInstance()
{
    if (m_late >= 0)
        ::close(m_late);
    // The socket goes before the lock: a start that takes the lock next makes its own socket at this path.
    delete m_server;
    m_server = nullptr;
}

SingleInstance::Claim SingleInstance::claim(const QString& activationToken,
                                            std::chrono::milliseconds patience, const QString& startupId)
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    QJsonObject show{{u"request"_s, u"show"_s}, {u"activationToken"_s, activationToken}};
    if (!startupId.isEmpty())
        show.insert(u"startupId"_s, startupId);
    const QByteArray line = QJsonDocument(show).toJson(QJsonDocument::Compact) + '\n';
    for (;;) {
        const StateFolderLock::Outcome outcome = m_lock.tryTake();
        // The lock made the folder, which now resolves as the other process saw it.
        m_socketPath = socketPathFor(m_stateFolder, m_runtimeFolder);
        // A read-only folder whose file system cannot lock it goes on as it did before there was a lock.
        if (outcome == StateFolderLock::Outcome::taken || outcome == StateFolderLock::Outcome::notLockable)
            return Claim::owner;
        if (outcome == StateFolderLock::Outcome::failed)
            return Claim::lockFailed;
        switch (request(line, deadline)) {
        case Reply::shown:
            return Claim::handedOver;
        case Reply::silent:
            return Claim::notAnswering;
        case Reply::quitting:
            // Its quit ends its children first, which takes a few seconds; then the lock is free.
            deadline = std::max(deadline, std::chrono::steady_clock::now() + kQuitPatience);
            break;
        case Reply::none:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Claim::unreachable;
        std::this_thread::sleep_for(kRetry);
    }
}

SingleInstance::Reply SingleInstance::request(const QByteArray& line,
                                              std::chrono::steady_clock::time_point deadline)
{
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(address.sun_path))
        return Reply::none;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Reply::none;
    auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    // A socket with no listener behind it (a crashed run's) refuses at once.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return Reply::none;
    qsizetype sent = 0;
    while (sent < line.size()) {
        const ssize_t written =
            ::send(fd, line.constData() + sent, static_cast<size_t>(line.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Reply::none;
        sent += written;
    }
    // The answer says the request was taken. A connection closed without one is a holder that is going
    // away; no answer in time is one that is stuck. The time left is time the holder could use: what a busy
    // machine keeps it waiting for a processor is added (slow is not dead), while one that is stopped, or
    // stuck on a disk that does not answer, is told as soon as the time is over.
    ucred holder{};
    socklen_t size = sizeof holder;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0 && holder.pid > 0;
    const qint64 holderPid = known ? qint64(holder.pid) : 0;
    ProcessGrace::Clock patience(
        [holderPid] { return holderPid > 0 ? ProcessGrace::cpuWaitMs(holderPid) : 0; },
        std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                deadline - std::chrono::steady_clock::now())
                                .count()));
    QByteArray answer;
    pollfd readable{fd, POLLIN, 0};
    while (!answer.contains('\n')) {
        const qint64 left = patience.leftMs();
        if (left <= 0) {
            // Its answer may still come: the connection is kept for it.
            closeSocket.dismiss();
            m_late = fd;
            m_lateAnswer = answer;
            return Reply::silent;
        }
        // Looked at again now and then: the holder's wait for a processor lengthens the time.
        const int ready = ::poll(&readable, 1, int(std::min<qint64>(left, kPatienceLookMs)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Reply::silent;
        if (ready == 0)
            continue;
        char buffer[64];
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Reply::none;
        answer.append(buffer, got);
    }
    if (answer.startsWith(kShown))
        return Reply::shown;
    return answer.startsWith(kQuitting) ? Reply::quitting : Reply::none;
}

SingleInstance::LateAnswer SingleInstance::readLateAnswer()
{
    if (m_late < 0)
        return LateAnswer::none;
    // The holder writes its answer and closes at once: what came before the end is still its answer.
    bool ended = false;
    for (;;) {
        char buffer[64];
        const ssize_t got = ::recv(m_late, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            ended = true;
            break;
        }
        m_lateAnswer.append(buffer, got);
        if (m_lateAnswer.size() > kLongestRequest)
            break;
    }
    if (!ended && !m_lateAnswer.contains('\n') && m_lateAnswer.size() <= kLongestRequest)
        return LateAnswer::pending;
    ::close(std::exchange(m_late, -1));
    return m_lateAnswer.startsWith(kShown) ? LateAnswer::shown : LateAnswer::none;
}

bool SingleInstance::listen()
{
    if (!m_lock.held() || m_socketPath.isEmpty())
        return false;
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock holder listens here, so a file in the way is one a crashed run left behind.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    // From here on a later start is not handed a window that is about to close: it waits for the lock.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kSlowestRequestMs, socket, [socket] { socket->abort(); });
        auto read = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestRequest)
                    socket->abort();
                return;
            }
            const QJsonObject request =
                QJsonDocument::fromJson(socket->readLine(kLongestRequest).trimmed()).object();
            if (m_quitting) {
                socket->write(kQuitting.data(), kQuitting.size());
                socket->disconnectFromServer();
                return;
            }
            socket->write(kShown.data(), kShown.size());
            socket->disconnectFromServer();
            if (request.value(u"request"_s).toString() != u"show"_s)
                return;
            if (const QString startupId = request.value(u"startupId"_s).toString(); !startupId.isEmpty())
                emit startupIdGiven(startupId);
            emit showRequested(request.value(u"activationToken"_s).toString());
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // What came with the connection may already be waiting.
        QMetaObject::invokeMethod(socket, read, Qt::QueuedConnection);
    }
}
