/*
 * Turns the bytes of each TCP connection into one request at a time. New data is appended to the
 * connection's buffer, and processBuffer() parses that from its start: the head, then a chunked or
 * counted body. A request's bytes stay in the buffer until it is complete, so a partial one is
 * parsed again on the next read. An open exchange marks the connection busy; release() clears the
 * mark and goes back to the buffer, where a further request may already wait. Malformed or
 * oversized input gets an error status and the connection is closed.
 */
#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

enum class Parse { NeedMore, Done, Bad, TooLarge };

// Decodes a chunked body that starts at `from`; on Done, `body` holds it and `end` is the first byte after.
Parse decodeChunked(const QByteArray& buffer, qsizetype from, QByteArray& body, qsizetype& end)
{
    // No progress is kept between reads: after NeedMore the next call decodes the body from its
    // first chunk again.
    body.clear();
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        // A size line is short, so more than 1024 bytes without a line end count as malformed
        // rather than as a reason to wait.
        if (lineEnd < 0)
            return buffer.size() - pos > 1024 ? Parse::Bad : Parse::NeedMore;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        // A chunk extension is dropped: "1a;x=y" is read as hexadecimal 1a, 26 bytes.
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Parse::Bad;
        if (body.size() + size > LoopbackHttpServer::maxBodyBytes)
            return Parse::TooLarge;
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailer fields, then an empty line.
            for (;;) {
                const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return Parse::NeedMore;
                const bool empty = trailerEnd == pos;
                pos = trailerEnd + 2;
                if (empty) {
                    end = pos;
                    return Parse::Done;
                }
            }
        }
        // The 2 is the line end that follows the data. For "4\r\nabcd\r\n" starting at 0, pos is 3
        // here and 9 bytes are needed.
        if (buffer.size() < pos + size + 2)
            return Parse::NeedMore;
        body.append(buffer.mid(pos, size));
        if (buffer.mid(pos + size, 2) != "\r\n")
            return Parse::Bad;
        pos += size + 2;
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_server.close();
    for (auto& [socket, connection] : m_connections) {
        // abort() can emit disconnected, whose handler erases from m_connections; it has to be
        // disconnected first, or the map would change under this loop.
        socket->disconnect(this);
        socket->abort();
    }
}

bool LoopbackHttpServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), port);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server.serverPort();
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_connections[socket].id = m_nextConnectionId++;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->second.buffer.append(socket->readAll());
    processBuffer(socket);
}

// Both answered and destroyed lead here for one exchange. Whichever comes first clears the serial,
// and the other then finds 0 or a later serial and does nothing.
void LoopbackHttpServer::release(QTcpSocket* socket, quint64 connectionId, quint64 serial)
{
    // The socket may be gone and its address reused by a newer connection, and a later exchange may be
    // open by now: compare ids.
    const auto found = m_connections.find(socket);
    if (found == m_connections.end() || found->second.id != connectionId || found->second.exchange != serial)
        return;
    found->second.busy = false;
    found->second.exchange = 0;
    processBuffer(socket);
}

void LoopbackHttpServer::processBuffer(QTcpSocket* socket)
{
    for (;;) {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        Connection& connection = it->second;
        if (connection.busy || connection.buffer.isEmpty())
            return;
        QByteArray& buffer = connection.buffer;

        auto refuse = [&](int status) {
            const QByteArray body = HttpExchange::reasonPhrase(status);
            socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + body +
                          "\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            buffer.clear();
            connection.busy = true; // nothing more is read from this connection
            // Closing comes last because disconnected may be emitted inside this call, which
            // erases the entry that `connection` and `buffer` refer to. Callers return straight
            // after refusing for the same reason.
            socket->disconnectFromHost();
        };

        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > maxHeaderBytes)
                refuse(431);
            return;
        }
        // A complete head can arrive in a single read, so its length is checked here as well as
        // while it is still growing.
        if (headEnd > maxHeaderBytes)
            return refuse(431);

        // Splitting at '\n' leaves a '\r' on the lines, which trimmed() takes off.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
            return refuse(400);
        HttpRequest request;
        request.method = requestLine[0];
        request.target = requestLine[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return refuse(400);
            // Header names are case-insensitive in HTTP; they are stored in lower case, which is
            // how the lookups below spell them.
            request.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
        }

        qsizetype end = headEnd + 4;
        if (request.header("transfer-encoding").toLower().contains("chunked")) {
            // `end` goes in as the body's start and is changed only on Done. Chunked is tested
            // first, so it takes precedence over a Content-Length.
            switch (decodeChunked(buffer, end, request.body, end)) {
            case Parse::NeedMore:
                return;
            case Parse::Bad:
                return refuse(400);
            case Parse::TooLarge:
                return refuse(413);
            case Parse::Done:
                break;
            }
        } else if (const QByteArray lengthText = request.header("content-length"); !lengthText.isEmpty()) {
            bool ok = false;
            const qlonglong length = lengthText.toLongLong(&ok);
            if (!ok || length < 0)
                return refuse(400);
            if (length > maxBodyBytes)
                return refuse(413);
            if (buffer.size() < end + length)
                return;
            request.body = buffer.mid(end, length);
            end += length;
        }
        // What remains after this belongs to the next request, if the client sent one without
        // waiting.
        buffer.remove(0, end);

        const QByteArray connectionHeader = request.header("connection").toLower();
        // HTTP/1.1 connections persist unless told to close; for other versions the client has to
        // ask for keep-alive.
        const bool keepAlive = requestLine[2] == "HTTP/1.1" ? !connectionHeader.contains("close")
                                                            : connectionHeader.contains("keep-alive");
        const bool proxyForm = request.method == "CONNECT" || request.target.startsWith("http://") ||
                               request.target.startsWith("https://");
        if (proxyForm) {
            m_proxyAttempts.push_back(request);
            return refuse(403);
        }

        // Marked busy before the handler runs, so that data arriving while the exchange is open is
        // buffered and not parsed.
        connection.busy = true;
        connection.exchange = m_nextExchange++;
        auto* exchange = new HttpExchange(socket, std::move(request), keepAlive, this);
        exchange->m_serviceClock = m_serviceClock;
        const auto free = [this, socket, id = connection.id, serial = connection.exchange] {
            release(socket, id, serial);
        };
        // Queued: the next request is handled from the event loop, never inside the answering call. Its
        // deletion cannot be relied on for this, since an exchange answered outside event processing is
        // deleted only when the server is.
        connect(exchange, &HttpExchange::answered, this, free, Qt::QueuedConnection);
        // Covers an exchange that is deleted without having been answered, which would otherwise
        // leave the connection busy.
        connect(exchange, &QObject::destroyed, this, free);
        if (m_handler)
            m_handler(exchange);
        else
            exchange->respond(404, "text/plain", "Not Found");
        return; // the next request on this connection is read once this exchange is done
    }
}
