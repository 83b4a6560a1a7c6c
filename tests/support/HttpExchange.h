#pragma once
// One request of a loopback stand-in server and its answer, given whole or as a stream.

#include "HttpRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

// One request and its answer. Answer with respond(), or with beginStream(), writeStream()... endStream().
// The exchange deletes itself once the answer is sent or the client went away; its connection is free for
// the next request as soon as the answer is written, also when the exchange is answered outside event
// processing (where a deferred delete would never run).
class HttpExchange : public QObject {
    Q_OBJECT
public:
    const HttpRequest& request() const { return m_request; }

    void respond(int status, const QByteArray& contentType, const QByteArray& body,
                 const std::vector<std::pair<QByteArray, QByteArray>>& extraHeaders = {});
    // The body ends when the connection closes (no length is known in advance).
    void beginStream(int status, const QByteArray& contentType,
                     const std::vector<std::pair<QByteArray, QByteArray>>& extraHeaders = {});
    void writeStream(const QByteArray& bytes);
    void endStream();
    // False once the client closed the connection (a stream writer should stop).
    bool isClientConnected() const;

    static QByteArray reasonPhrase(int status);

signals:
    void clientGone();
    // The whole answer is written.
    void answered();

private:
    friend class LoopbackHttpServer;
    HttpExchange(QTcpSocket* socket, HttpRequest request, bool keepAlive, QObject* parent);
    void writeHead(int status, const QByteArray& contentType, qint64 length,
                   const std::vector<std::pair<QByteArray, QByteArray>>& extraHeaders);

    QPointer<QTcpSocket> m_socket;
    HttpRequest m_request;
    bool m_keepAlive = false;
    bool m_answered = false;
    bool m_streaming = false;
    // Read when the answer leaves, for its "Date" header; none when unset.
    std::function<QDateTime()> m_serviceClock;
};
