/*
 * Answers a web-socket handshake directly on a TCP socket, then writes the bytes given to the
 * constructor unchecked. Incoming data gathers in m_request until the request's headers are
 * complete; answer() then replies and either closes the connection or stops listening to it.
 */
#include "RawSocketServer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpSocket>
#include <stdexcept>

RawSocketServer::RawSocketServer(QByteArray afterHandshake, bool hangUp)
    : m_afterHandshake(std::move(afterHandshake)), m_hangUp(hangUp)
{
    if (!m_server.listen(QHostAddress(QHostAddress::LocalHost)))
        throw std::runtime_error("raw server could not listen on 127.0.0.1");
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
    });
}

QByteArray RawSocketServer::openAnswer() const
{
    return QStringLiteral(R"({"ok":true,"url":"ws://127.0.0.1:%1/link"})")
        .arg(m_server.serverPort())
        .toUtf8();
}

QByteArray RawSocketServer::textFrame(const QByteArray& payload)
{
    // 0x81 marks a final frame of type text. Lengths below 126 fit in the next byte; otherwise 126
    // announces two length bytes, high one first: 300 becomes 126, 1, 44.
    QByteArray frame("\x81", 1);
    if (payload.size() < 126) {
        frame += char(payload.size());
    } else {
        frame += char(126);
        frame += char((payload.size() >> 8) & 0xff);
        frame += char(payload.size() & 0xff);
    }
    return frame + payload;
}

void RawSocketServer::answer(QTcpSocket* socket)
{
    m_request += socket->readAll();
    if (!m_request.contains("\r\n\r\n"))
        return;
    QByteArray key;
    for (const QByteArray& line : m_request.split('\n')) {
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(line.indexOf(':') + 1).trimmed();
    }
    m_request.clear();
    // The client checks this value: SHA-1 over its key and the protocol's fixed GUID, in Base64.
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
            .toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  accept + "\r\n\r\n");
    socket->write(m_afterHandshake);
    socket->flush();
    ++m_handshakes;
    // disconnect() drops the signal connections, not the network one, so later data no longer
    // reaches answer().
    if (m_hangUp)
        socket->disconnectFromHost();
    else
        socket->disconnect();
}
