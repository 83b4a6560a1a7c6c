/*
 * Writes one HTTP/1.1 answer to the client's socket, either whole or as an open-ended stream. Both
 * ways share writeHead(), and m_answered lets only the first respond() or beginStream() take
 * effect. The socket may vanish at any moment, so it is held as a QPointer and tested before each
 * use.
 */
#include "HttpExchange.h"

#include <QLocale>
#include <QTcpSocket>

QByteArray HttpExchange::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 529:
        return "Overloaded";
    default:
        return "Status";
    }
}

HttpExchange::HttpExchange(QTcpSocket* socket, HttpRequest request, bool keepAlive, QObject* parent)
    : QObject(parent), m_socket(socket), m_request(std::move(request)), m_keepAlive(keepAlive)
{
    // A kept-alive socket can outlive this exchange; with `this` as context the connection ends
    // with the exchange. A second deleteLater() after an answer does no harm.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        emit clientGone();
        deleteLater();
    });
}

bool HttpExchange::isClientConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpExchange::writeHead(int status, const QByteArray& contentType, qint64 length,
                             const std::vector<std::pair<QByteArray, QByteArray>>& extraHeaders)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    // A negative length means unknown: no Content-Length is sent, and the connection must close to
    // mark the end of the body. A length of 0 is still sent.
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += m_keepAlive && length >= 0 ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    if (m_serviceClock)
        head +=
            "Date: " +
            QLocale::c().toString(m_serviceClock().toUTC(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'").toLatin1() +
            "\r\n";
    for (const auto& [name, value] : extraHeaders)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    if (m_socket)
        m_socket->write(head);
}

void HttpExchange::respond(int status, const QByteArray& contentType, const QByteArray& body,
                           const std::vector<std::pair<QByteArray, QByteArray>>& extraHeaders)
{
    if (m_answered)
        return;
    m_answered = true;
    writeHead(status, contentType, body.size(), extraHeaders);
    if (m_socket) {
        m_socket->write(body);
        // Closes only after the bytes still waiting have been written.
        if (!m_keepAlive)
            m_socket->disconnectFromHost();
    }
    emit answered();
    deleteLater();
}

void HttpExchange::beginStream(int status, const QByteArray& contentType,
                               const std::vector<std::pair<QByteArray, QByteArray>>& extraHeaders)
{
    if (m_answered)
        return;
    m_answered = true;
    m_streaming = true;
    writeHead(status, contentType, -1, extraHeaders);
    // Sends the head now, so the client sees the status before the first body bytes.
    if (m_socket)
        m_socket->flush();
}

void HttpExchange::writeStream(const QByteArray& bytes)
{
    if (!m_streaming || !m_socket)
        return;
    m_socket->write(bytes);
    m_socket->flush();
}

void HttpExchange::endStream()
{
    if (!m_streaming)
        return;
    // Cleared first, so a late writeStream() or a second endStream() does nothing.
    m_streaming = false;
    if (m_socket)
        m_socket->disconnectFromHost();
    emit answered();
    deleteLater();
}
