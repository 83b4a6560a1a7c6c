#pragma once
// A stand-in Slack on 127.0.0.1: the Web API over the loopback HTTP server (scripted answers per method,
// every request kept) and a Socket Mode web-socket server whose address apps.connections.open hands out.

#include "HttpRequest.h"
#include "LoopbackHttpServer.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWebSocketServer>

class QWebSocket;

class SlackStandIn : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        std::vector<std::pair<QByteArray, QByteArray>> headers = {};
    };

    SlackStandIn();
    ~SlackStandIn() override;

    // "http://127.0.0.1:PORT/api/"
    QUrl apiUrl() const;
    // "ws://127.0.0.1:PORT/link"
    QString socketUrl() const;

    // Answers for one method, in turn; the last one repeats. Unscripted methods answer {"ok":true}, and
    // apps.connections.open hands out the socket address.
    void script(const QString& method, const QList<Answer>& answers);
    void script(const QString& method, const QByteArray& body) { script(method, {{200, body}}); }
    // Requests for `method` are kept but never answered, so the caller stays waiting.
    void hold(const QString& method) { m_held.insert(method); }
    // Answers the kept requests of `method` as if they had just arrived, and the later ones at once.
    void release(const QString& method);
    // Greets every new socket with Slack's hello, as Slack does once it has taken the app-level token.
    void greetConnections(bool greet) { m_greet = greet; }
    // An outage: every open connection is cut and apps.connections.open answers 503 until comeBack().
    void goDown();
    void comeBack() { m_down = false; }

    // Answers carry a "Date" header from this clock: the service's own, which the machine's may differ from.
    void setServiceClock(std::function<QDateTime()> clock) { m_http.setServiceClock(std::move(clock)); }
    QList<HttpRequest> requests(const QString& method) const;
    const QList<HttpRequest>& allRequests() const { return m_requests; }
    const LoopbackHttpServer& http() const { return m_http; }

    // Web-socket side: connections in arrival order and the texts they sent.
    qsizetype connectionCount() const { return m_sockets.size(); }
    QWebSocket* socket(qsizetype i) const { return m_sockets.value(i); }
    QWebSocket* lastSocket() const { return m_sockets.isEmpty() ? nullptr : m_sockets.last(); }
    const QStringList& received() const { return m_received; }
    // Close codes of the connections that ended, in order (1000 also when one was cut off without a word).
    const QList<int>& closeCodes() const { return m_closeCodes; }
    // Codes of the close frames the clients sent, in arrival order.
    const QList<int>& closeFrames() const { return m_closeFrames; }

private:
    void serve(HttpExchange* exchange);
    void answer(HttpExchange* exchange, const QString& method);

    LoopbackHttpServer m_http;
    QWebSocketServer m_ws;
    QMap<QString, QList<Answer>> m_scripts;
    QSet<QString> m_held;
    QList<std::pair<QString, QPointer<HttpExchange>>> m_kept;
    bool m_greet = false;
    bool m_down = false;
    QList<HttpRequest> m_requests;
    QList<QWebSocket*> m_sockets;
    QStringList m_received;
    QList<int> m_closeCodes;
    QList<int> m_closeFrames;
    QHash<QWebSocket*, bool> m_closing;
};
