#pragma once
// A stand-in for the Anthropic Messages API on 127.0.0.1, for running the real `claude` CLI offline.
// `POST /v1/messages` is answered from a per-test script: a queue of replies for the main conversation,
// and rules, checked first, that answer other requests (a sub-agent's conversation, side requests) without
// consuming the queue. Replies stream as server-sent events when the request asks for "stream": true and
// come whole otherwise. `POST /v1/messages/count_tokens` answers a token count. Every request is recorded.

#include "ApiReply.h"
#include "ApiRequest.h"
#include "LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class MessagesApiServer : public QObject {
    Q_OBJECT
public:
    using Predicate = std::function<bool(const ApiRequest&)>;
    using Responder = std::function<ApiReply(const ApiRequest&)>;

    explicit MessagesApiServer(QObject* parent = nullptr);

    bool listen();
    quint16 port() const { return m_http.port(); }
    QString baseUrl() const { return m_http.baseUrl(); }

    // The main conversation's next reply.
    void enqueue(const ApiReply& reply);
    // Rules are tried in the order added, before the queue; the first whose predicate holds answers.
    void addRule(const QString& name, Predicate predicate, Responder responder);
    // Answers every matching request with the replies in order, the last one again once they run out.
    void addRule(const QString& name, Predicate predicate, std::vector<ApiReply> replies);

    static Predicate subagentRequests();

    int pendingReplies() const { return static_cast<int>(m_queue.size()); }
    const std::vector<ApiRequest>& requests() const { return m_requests; }
    // The requests to `POST /v1/messages` only, in order.
    std::vector<ApiRequest> messageRequests() const;
    // Message requests that found neither a rule nor a queued reply (answered with a placeholder text).
    int unscriptedCount() const;
    // Requests that tried to go through this port as a proxy to another host.
    const std::vector<HttpRequest>& proxyAttempts() const { return m_http.proxyAttempts(); }

    void setCountTokens(int inputTokens) { m_countTokens = inputTokens; }

signals:
    void requestReceived(int index);

private:
    struct Rule {
        QString name;
        Predicate predicate;
        Responder responder;
    };

    void handle(HttpExchange* exchange);
    void answer(HttpExchange* exchange, const ApiRequest& request, ApiReply reply);
    QJsonObject messageObject(const ApiReply& reply, const QString& model, bool withContent);

    LoopbackHttpServer m_http;
    std::deque<ApiReply> m_queue;
    std::vector<Rule> m_rules;
    std::vector<ApiRequest> m_requests;
    int m_countTokens = 0;
    int m_nextMessage = 1;
    int m_nextTool = 1;
};
