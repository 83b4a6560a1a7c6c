/*
 * Plays a scripted model API over the loopback HTTP server. handle() records each request and
 * picks its reply: the first matching rule, else the front of the queue, else a fixed text marked
 * as unscripted. answer() then sends the reply as an error object, as one JSON message or as a
 * series of server-sent events, depending on the reply and on whether the request asked for
 * streaming. A stream is built in full beforehand and written at once or one event per timer tick.
 * Requests are recorded before they are answered, because the request id is taken from the number
 * recorded so far.
 */
#include "MessagesApiServer.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Splits `text` into pieces of at most `size` characters, never inside a surrogate pair.
QStringList pieces(const QString& text, int size)
{
    // An empty text also comes back as one piece, so an empty block still sends one delta.
    if (size <= 0 || text.size() <= size)
        return {text};
    QStringList out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype length = std::min<qsizetype>(size, text.size() - pos);
        // A piece may thus be one unit longer than `size`: with size 3, "ab", a surrogate pair and
        // "c" split into a piece of 4 units and one of 1.
        if (pos + length < text.size() && text.at(pos + length - 1).isHighSurrogate())
            ++length;
        out.append(text.mid(pos, length));
        pos += length;
    }
    return out;
}

QByteArray sseEvent(const QJsonObject& data)
{
    // The event name repeats the payload's own type. The JSON has to be compact, since a line
    // break in it would end the data line early.
    return "event: " + data.value(QStringLiteral("type")).toString().toUtf8() + "\ndata: " + compact(data) +
           "\n\n";
}

} // namespace

MessagesApiServer::MessagesApiServer(QObject* parent) : QObject(parent)
{
    m_http.setHandler([this](HttpExchange* exchange) { handle(exchange); });
}

bool MessagesApiServer::listen()
{
    return m_http.listen();
}

void MessagesApiServer::enqueue(const ApiReply& reply)
{
    m_queue.push_back(reply);
}

void MessagesApiServer::addRule(const QString& name, Predicate predicate, Responder responder)
{
    m_rules.push_back({name, std::move(predicate), std::move(responder)});
}

void MessagesApiServer::addRule(const QString& name, Predicate predicate, std::vector<ApiReply> replies)
{
    // Keeps the queue from ever being empty, which front() below relies on.
    if (replies.empty())
        replies.push_back(ApiReply::text(QString()));
    // Held by shared pointer because std::function copies what it holds: copies of the responder
    // draw on the same queue instead of each starting over.
    auto remaining = std::make_shared<std::deque<ApiReply>>(replies.begin(), replies.end());
    addRule(name, std::move(predicate), [remaining](const ApiRequest&) {
        ApiReply reply = remaining->front();
        // The last reply stays and is repeated: with replies A and B, successive requests get A,
        // B, B, B.
        if (remaining->size() > 1)
            remaining->pop_front();
        return reply;
    });
}

MessagesApiServer::Predicate MessagesApiServer::subagentRequests()
{
    return [](const ApiRequest& request) { return request.isSubagent(); };
}

std::vector<ApiRequest> MessagesApiServer::messageRequests() const
{
    std::vector<ApiRequest> out;
    for (const ApiRequest& request : m_requests) {
        // Token counts and requests answered with 404 are recorded too, but left out here.
        if (request.http.method == "POST" && request.http.path() == QStringLiteral("/v1/messages"))
            out.push_back(request);
    }
    return out;
}

int MessagesApiServer::unscriptedCount() const
{
    return static_cast<int>(
        std::count_if(m_requests.begin(), m_requests.end(), [](const ApiRequest& request) {
            // Matched by the name that handle() stores, so a rule called "unscripted" would be
            // counted as well.
            return request.answeredBy == QStringLiteral("unscripted");
        }));
}

void MessagesApiServer::handle(HttpExchange* exchange)
{
    ApiRequest request;
    request.http = exchange->request();
    // A body that is not a JSON object gives an empty object here, not an error; the raw bytes
    // remain in request.http.
    request.body = QJsonDocument::fromJson(request.http.body).object();
    const QString path = request.http.path();

    if (request.http.method == "POST" && path == QStringLiteral("/v1/messages/count_tokens")) {
        request.answeredBy = QStringLiteral("count_tokens");
        // Without a configured count the answer is a quarter of the body's bytes: a body of 400
        // bytes counts as 100 tokens.
        const int tokens = m_countTokens > 0 ? m_countTokens : static_cast<int>(request.http.body.size() / 4);
        m_requests.push_back(request);
        exchange->respond(200, "application/json", compact({{QStringLiteral("input_tokens"), tokens}}));
        // The signal carries the request's index in m_requests and comes last, when the record
        // exists and the answer has been given.
        emit requestReceived(static_cast<int>(m_requests.size()) - 1);
        return;
    }
    if (request.http.method != "POST" || path != QStringLiteral("/v1/messages")) {
        request.answeredBy = QStringLiteral("not found");
        m_requests.push_back(request);
        const ApiReply reply =
            ApiReply::error(404, QStringLiteral("not_found_error"), QStringLiteral("Not found"));
        answer(exchange, request, reply);
        emit requestReceived(static_cast<int>(m_requests.size()) - 1);
        return;
    }

    std::optional<ApiReply> reply;
    // Rules are tried in the order they were added and the first match ends the search. A request
    // that a rule answers takes nothing from the queue.
    for (const Rule& rule : m_rules) {
        if (rule.predicate(request)) {
            request.answeredBy = rule.name;
            reply = rule.responder(request);
            break;
        }
    }
    if (!reply && !m_queue.empty()) {
        request.answeredBy = QStringLiteral("queue");
        reply = m_queue.front();
        m_queue.pop_front();
    }
    if (!reply) {
        // The client still gets a reply and is not left waiting; a test notices the gap through
        // unscriptedCount().
        request.answeredBy = QStringLiteral("unscripted");
        reply = ApiReply::text(QStringLiteral("(stand-in: no reply was scripted for this request)"));
    }
    // Has to precede answer(), which numbers the request id by the size of this list: the first
    // request gets req_standin_1.
    m_requests.push_back(request);
    answer(exchange, request, *reply);
    emit requestReceived(static_cast<int>(m_requests.size()) - 1);
}

// Builds the whole message, or without content the opening one of a stream: an empty content list,
// a null stop reason and an output count of 1. Each call uses up a message number.
QJsonObject MessagesApiServer::messageObject(const ApiReply& reply, const QString& model, bool withContent)
{
    QJsonArray content;
    if (withContent) {
        for (const ApiReply::Block& block : reply.blocks) {
            switch (block.kind) {
            case ApiReply::Block::Kind::Text:
                content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                           {QStringLiteral("text"), block.text}});
                break;
            case ApiReply::Block::Kind::Thinking:
                content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("thinking")},
                                           {QStringLiteral("thinking"), block.text},
                                           {QStringLiteral("signature"), block.signature}});
                break;
            case ApiReply::Block::Kind::ToolUse:
                content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_use")},
                                           {QStringLiteral("id"), block.toolId},
                                           {QStringLiteral("name"), block.toolName},
                                           {QStringLiteral("input"), block.toolInput}});
                break;
            }
        }
    }
    // A stop reason set in the script wins. Otherwise a single tool call among the blocks is
    // enough for "tool_use", wherever it stands.
    const bool callsTool =
        std::any_of(reply.blocks.begin(), reply.blocks.end(), [](const ApiReply::Block& block) {
            return block.kind == ApiReply::Block::Kind::ToolUse;
        });
    const QString stopReason =
        reply.stopReason.value_or(callsTool ? QStringLiteral("tool_use") : QStringLiteral("end_turn"));
    return {
        {QStringLiteral("id"), QStringLiteral("msg_standin_%1").arg(m_nextMessage++)},
        {QStringLiteral("type"), QStringLiteral("message")},
        {QStringLiteral("role"), QStringLiteral("assistant")},
        {QStringLiteral("model"), model},
        {QStringLiteral("content"), content},
        {QStringLiteral("stop_reason"), withContent ? QJsonValue(stopReason) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("stop_sequence"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("usage"),
         QJsonObject{{QStringLiteral("input_tokens"), reply.inputTokens},
                     {QStringLiteral("output_tokens"), withContent ? reply.outputTokens : 1},
                     {QStringLiteral("cache_creation_input_tokens"), 0},
                     {QStringLiteral("cache_read_input_tokens"), 0}}},
    };
}

// The reply is taken by value, so that tool ids can be filled in below without changing the
// caller's copy.
void MessagesApiServer::answer(HttpExchange* exchange, const ApiRequest& request, ApiReply reply)
{
    const QByteArray requestId =
        "req_standin_" + QByteArray::number(static_cast<qulonglong>(m_requests.size()));
    if (reply.errorStatus != 0) {
        const QJsonObject error{
            {QStringLiteral("type"), QStringLiteral("error")},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("type"), reply.errorType},
                                                  {QStringLiteral("message"), reply.errorMessage}}}};
        exchange->respond(reply.errorStatus, "application/json", compact(error), {{"request-id", requestId}});
        return;
    }
    // Ids are given before anything is built from the blocks. A scripted reply that is repeated
    // without an id gets a new one each time, while an id set in the script is kept.
    for (ApiReply::Block& block : reply.blocks) {
        if (block.kind == ApiReply::Block::Kind::ToolUse && block.toolId.isEmpty())
            block.toolId = QStringLiteral("toolu_standin_%1").arg(m_nextTool++);
    }
    const QString model = request.model().isEmpty() ? QStringLiteral("claude-standin") : request.model();
    if (!request.isStreaming()) {
        exchange->respond(200, "application/json", compact(messageObject(reply, model, true)),
                          {{"request-id", requestId}});
        return;
    }

    // Shared, because with a delay the timer's handler goes on reading the events after this
    // function has returned.
    auto events = std::make_shared<std::vector<QByteArray>>();
    auto event = [&events](const QJsonObject& data) { events->push_back(sseEvent(data)); };
    const QString type = QStringLiteral("type");
    const QString index = QStringLiteral("index");
    const QString delta = QStringLiteral("delta");
    event({{type, QStringLiteral("message_start")},
           {QStringLiteral("message"), messageObject(reply, model, false)}});
    for (int i = 0; i < static_cast<int>(reply.blocks.size()); ++i) {
        const ApiReply::Block& block = reply.blocks[static_cast<size_t>(i)];
        auto blockDelta = [&](const QJsonObject& value) {
            event({{type, QStringLiteral("content_block_delta")}, {index, i}, {delta, value}});
        };
        switch (block.kind) {
        case ApiReply::Block::Kind::Text:
            event({{type, QStringLiteral("content_block_start")},
                   {index, i},
                   {QStringLiteral("content_block"),
                    QJsonObject{{type, QStringLiteral("text")}, {QStringLiteral("text"), QString()}}}});
            for (const QString& piece : pieces(block.text, reply.deltaChars))
                blockDelta({{type, QStringLiteral("text_delta")}, {QStringLiteral("text"), piece}});
            break;
        case ApiReply::Block::Kind::Thinking:
            event({{type, QStringLiteral("content_block_start")},
                   {index, i},
                   {QStringLiteral("content_block"), QJsonObject{{type, QStringLiteral("thinking")},
                                                                 {QStringLiteral("thinking"), QString()},
                                                                 {QStringLiteral("signature"), QString()}}}});
            for (const QString& piece : pieces(block.text, reply.deltaChars))
                blockDelta({{type, QStringLiteral("thinking_delta")}, {QStringLiteral("thinking"), piece}});
            // The signature follows the thinking text in one delta and is not split by deltaChars.
            blockDelta(
                {{type, QStringLiteral("signature_delta")}, {QStringLiteral("signature"), block.signature}});
            break;
        case ApiReply::Block::Kind::ToolUse:
            event({{type, QStringLiteral("content_block_start")},
                   {index, i},
                   {QStringLiteral("content_block"), QJsonObject{{type, QStringLiteral("tool_use")},
                                                                 {QStringLiteral("id"), block.toolId},
                                                                 {QStringLiteral("name"), block.toolName},
                                                                 {QStringLiteral("input"), QJsonObject()}}}});
            // The input is cut as JSON text, so a piece need not be valid JSON by itself; the
            // client joins them before parsing. With deltaChars 4, {"a":1} goes out as {"a" and
            // :1}.
            for (const QString& piece : pieces(QString::fromUtf8(compact(block.toolInput)), reply.deltaChars))
                blockDelta(
                    {{type, QStringLiteral("input_json_delta")}, {QStringLiteral("partial_json"), piece}});
            break;
        }
        event({{type, QStringLiteral("content_block_stop")}, {index, i}});
    }
    // Built only for its stop reason; its id is never sent. Since message_start has already taken
    // a number, two streamed replies in a row are msg_standin_1 and msg_standin_3.
    const QJsonObject full = messageObject(reply, model, true);
    event({{type, QStringLiteral("message_delta")},
           {delta, QJsonObject{{QStringLiteral("stop_reason"), full.value(QStringLiteral("stop_reason"))},
                               {QStringLiteral("stop_sequence"), QJsonValue(QJsonValue::Null)}}},
           {QStringLiteral("usage"), QJsonObject{{QStringLiteral("output_tokens"), reply.outputTokens}}}});
    event({{type, QStringLiteral("message_stop")}});

    exchange->beginStream(200, "text/event-stream; charset=utf-8",
                          {{"Cache-Control", "no-cache"}, {"request-id", requestId}});
    // Without a delay the events are joined and go out in a single write.
    if (reply.eventDelayMs <= 0) {
        QByteArray all;
        for (const QByteArray& bytes : *events)
            all += bytes;
        exchange->writeStream(all);
        exchange->endStream();
        return;
    }
    // One event per tick; stops early when the client hangs up (an interrupted request).
    QPointer<HttpExchange> guard(exchange);
    // The position lives behind a pointer because the handler's captures are constant between
    // ticks.
    auto next = std::make_shared<size_t>(0);
    // As a child of the exchange, the timer goes when the exchange does.
    auto* timer = new QTimer(exchange);
    timer->setInterval(reply.eventDelayMs);
    connect(timer, &QTimer::timeout, exchange, [guard, events, next, timer] {
        if (!guard || !guard->isClientConnected()) {
            timer->stop();
            return;
        }
        // The first event waits one interval too. A reply of one short text block makes 6 events,
        // so at 20 ms each it ends after about 120 ms.
        guard->writeStream(events->at((*next)++));
        if (*next == events->size()) {
            // Stopped in the same tick as the last event, so that no later tick reads past the end
            // of the list.
            timer->stop();
            guard->endStream();
        }
    });
    timer->start();
}
