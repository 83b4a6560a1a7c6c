#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for stand-in backends (model API, messenger APIs). It parses
// requests (Content-Length or chunked bodies, keep-alive), hands each one to a handler as an exchange that
// answers once, whole or as a stream, and never serves anything but the loopback interface. Requests in
// proxy form (CONNECT, or an absolute URL as target) are answered 403 and counted: a child told to use this
// port as its proxy can thus reach nothing else.

#include "HttpExchange.h"
#include "HttpRequest.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <map>
#include <vector>

class QTcpSocket;

class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(HttpExchange*)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 at a free port (or `port`); false when that fails.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:PORT"
    QString baseUrl() const;

    // Called on the main thread for every request that is not in proxy form. A handler that never
    // answers leaves the client waiting; one that is not set answers 404.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every answer carries a "Date" header read from `clock`, as a real service stamps its answers with its
    // own clock; without one no answer is dated.
    void setServiceClock(std::function<QDateTime()> clock) { m_serviceClock = std::move(clock); }

    // Requests that tried to use this server as a proxy to some other host, in arrival order.
    const std::vector<HttpRequest>& proxyAttempts() const { return m_proxyAttempts; }

    // Limits that keep a broken or hostile client from growing memory without bound.
    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;

private:
    struct Connection {
        quint64 id = 0;
        QByteArray buffer;
        bool busy = false;    // an exchange is open; further requests wait in the buffer
        quint64 exchange = 0; // the serial of the open exchange, 0 when none
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void processBuffer(QTcpSocket* socket);
    // Frees the connection for its next request once the exchange `serial` is answered or gone.
    void release(QTcpSocket* socket, quint64 connectionId, quint64 serial);

    QTcpServer m_server;
    Handler m_handler;
    std::function<QDateTime()> m_serviceClock;
    std::map<QTcpSocket*, Connection> m_connections;
    std::vector<HttpRequest> m_proxyAttempts;
    quint64 m_nextConnectionId = 1;
    quint64 m_nextExchange = 1;
};
