#include "SlackStandIn.h"

#include <QHostAddress>
#include <QWebSocket>
#include <utility>

SlackStandIn::SlackStandIn() : m_ws(QStringLiteral("slack-stand-in"), QWebSocketServer::NonSecureMode)
{
    m_http.setHandler([this](HttpExchange* exchange) { serve(exchange); });
    if (!m_http.listen() || !m_ws.listen(QHostAddress(QHostAddress::LocalHost)))
        throw std::runtime_error("stand-in could not listen on 127.0.0.1");
    connect(&m_ws, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = m_ws.nextPendingConnection()) {
            socket->setParent(this);
            m_sockets.append(socket);
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this](const QString& text) { m_received.append(text); });
            connect(socket, &QWebSocket::disconnected, this,
                    [this, socket] { m_closeCodes.append(socket->closeCode()); });
            if (m_greet)
                socket->sendTextMessage(QStringLiteral(R"({"type":"hello","num_connections":1})"));
            // Unless a test closes the connection from here, this is the client's close frame arriving.
            // Qt may announce one close twice.
            connect(socket, &QWebSocket::aboutToClose, this, [this, socket] {
                if (!std::exchange(m_closing[socket], true))
                    m_closeFrames.append(socket->closeCode());
            });
        }
    });
}

SlackStandIn::~SlackStandIn()
{
    for (QWebSocket* socket : std::as_const(m_sockets))
        socket->disconnect(this);
    m_ws.close();
}

QUrl SlackStandIn::apiUrl() const
{
    return QUrl(m_http.baseUrl() + QStringLiteral("/api/"));
}

QString SlackStandIn::socketUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1/link").arg(m_ws.serverPort());
}

void SlackStandIn::script(const QString& method, const QList<Answer>& answers)
{
    m_scripts[method] = answers;
}

void SlackStandIn::goDown()
{
    m_down = true;
    for (QWebSocket* socket : std::as_const(m_sockets))
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
}

QList<HttpRequest> SlackStandIn::requests(const QString& method) const
{
    QList<HttpRequest> matching;
    for (const HttpRequest& request : m_requests) {
        if (request.path() == QStringLiteral("/api/") + method)
            matching.append(request);
    }
    return matching;
}

void SlackStandIn::serve(HttpExchange* exchange)
{
    m_requests.append(exchange->request());
    const QString path = exchange->request().path();
    const QString method = path.startsWith(QStringLiteral("/api/")) ? path.mid(5) : QString();
    if (m_held.contains(method)) {
        m_kept.append({method, exchange});
        return;
    }
    answer(exchange, method);
}

void SlackStandIn::release(const QString& method)
{
    m_held.remove(method);
    const auto kept = std::exchange(m_kept, {});
    for (const auto& [keptMethod, exchange] : kept) {
        if (keptMethod != method)
            m_kept.append({keptMethod, exchange});
        else if (exchange && exchange->isClientConnected())
            answer(exchange, method);
    }
}

void SlackStandIn::answer(HttpExchange* exchange, const QString& method)
{
    if (m_down && method == QStringLiteral("apps.connections.open")) {
        exchange->respond(503, "text/html", "<html>Service Unavailable</html>");
        return;
    }
    auto it = m_scripts.find(method);
    if (it != m_scripts.end() && !it->isEmpty()) {
        const Answer answer = it->size() > 1 ? it->takeFirst() : it->first();
        exchange->respond(answer.status, "application/json", answer.body, answer.headers);
        return;
    }
    if (method == QStringLiteral("apps.connections.open")) {
        exchange->respond(200, "application/json", R"({"ok":true,"url":")" + socketUrl().toUtf8() + R"("})");
        return;
    }
    exchange->respond(200, "application/json", R"({"ok":true})");
}
