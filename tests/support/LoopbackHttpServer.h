#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for stand-in backends (model API, messenger APIs). It parses
// requests (Content-Length or chunked bodies, keep-alive), hands each one to a handler as an exchange that
// answers once, whole or as a stream, and never serves anything but the loopback interface. Requests in
// proxy form (CONNECT, or an absolute URL as target) are answered 403 and counted: a child told to use this
// port as its proxy can thus reach nothing else.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <map>
#include <vector>

class QTcpSocket;

struct HttpRequest {
    QByteArray method;
    // The request target as sent, e.g. "/v1/messages?beta=true".
    QByteArray target;
    // Header names in lower case; a repeated header keeps its last value.
    std::map<QByteArray, QByteArray> headers;
    QByteArray body;

    QString path() const;  // the target without its query
    QString query() const; // the part after "?", or empty
    QByteArray header(const QByteArray& lowerCaseName) const;
    bool operator==(const HttpRequest&) const = default;
};

// One request and its answer. Answer with respond(), or with beginStream(), writeStream()... endStream().
// The exchange deletes itself once the answer is sent or the client went away.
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

signals:
    void clientGone();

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
};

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

    // Requests that tried to use this server as a proxy to some other host, in arrival order.
    const std::vector<HttpRequest>& proxyAttempts() const { return m_proxyAttempts; }

    // Limits that keep a broken or hostile client from growing memory without bound.
    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;

private:
    struct Connection {
        quint64 id = 0;
        QByteArray buffer;
        bool busy = false; // an exchange is open; further requests wait in the buffer
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void processBuffer(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    std::map<QTcpSocket*, Connection> m_connections;
    std::vector<HttpRequest> m_proxyAttempts;
    quint64 m_nextConnectionId = 1;
};
