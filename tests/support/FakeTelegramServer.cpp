/*
 * Each request passes through handle(), which takes token and method from the path, records the
 * call, and either parks it while its method is held or hands it to answer(). There a queued
 * one-off answer comes before the built-in reply. Polls and their answers wait in two queues that
 * flushPolls() pairs oldest first, so a test may give the answer before or after the poll arrives.
 * Exchanges delete themselves, so the queues keep them as QPointer and check them before use.
 */
#include "FakeTelegramServer.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <utility>

FakeTelegramServer::FakeTelegramServer()
{
    m_http.setHandler([this](HttpExchange* exchange) { handle(exchange); });
    m_http.listen();
}

QByteArray FakeTelegramServer::okBody(const QJsonValue& result)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("result"), result}})
        .toJson(QJsonDocument::Compact);
}

QMap<QString, QString> FakeTelegramServer::decodeForm(const QByteArray& body)
{
    QMap<QString, QString> form;
    // split() on an empty body still gives one empty pair, which would put an empty key in the
    // form.
    if (body.isEmpty())
        return form;
    for (const QByteArray& pair : body.split('&')) {
        // Only the first "=" separates, so "a=b=c" gives "b=c" for "a". A repeated key keeps its
        // last value, and "+" is not turned into a space.
        const qsizetype equals = pair.indexOf('=');
        form.insert(QUrl::fromPercentEncoding(pair.left(equals)),
                    QUrl::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return form;
}

void FakeTelegramServer::answerPoll(int status, const QByteArray& body)
{
    m_pollAnswers.emplace_back(status, body);
    flushPolls();
}

void FakeTelegramServer::answerPoll(const QJsonArray& updates)
{
    answerPoll(200, okBody(updates));
}

void FakeTelegramServer::answerEveryPoll(int status, const QByteArray& body)
{
    // Answers already queued by answerPoll() are still used up first; this one serves the polls
    // after them.
    m_everyPoll = std::pair{status, body};
    flushPolls();
}

int FakeTelegramServer::waitingPolls() const
{
    int count = 0;
    for (const QPointer<HttpExchange>& exchange : m_waitingPolls)
        count += exchange && exchange->isClientConnected() ? 1 : 0;
    return count;
}

void FakeTelegramServer::failNextSend(int status, const QByteArray& body)
{
    answerNext(QStringLiteral("sendMessage"), status, body);
}

void FakeTelegramServer::answerNext(const QString& method, int status, const QByteArray& body)
{
    // Waits behind earlier answers for the same method. For "getUpdates" it reaches only a poll
    // that arrives later, since polls already waiting are served from m_pollAnswers.
    m_nextAnswers[method].emplace_back(status, body);
}

QList<FakeTelegramServer::Call> FakeTelegramServer::calls(const QString& method) const
{
    QList<Call> out;
    for (const Call& call : m_calls) {
        if (call.method == method)
            out.append(call);
    }
    return out;
}

void FakeTelegramServer::flushPolls()
{
    while (!m_waitingPolls.empty() && (m_everyPoll || !m_pollAnswers.empty())) {
        QPointer<HttpExchange> exchange = m_waitingPolls.front();
        m_waitingPolls.pop_front();
        // A poll whose client left is dropped before an answer is taken, so with one gone and one
        // live poll a single answer still reaches the live one.
        if (!exchange || !exchange->isClientConnected())
            continue;
        std::pair<int, QByteArray> answer;
        if (!m_pollAnswers.empty()) {
            answer = m_pollAnswers.front();
            m_pollAnswers.pop_front();
        } else {
            answer = *m_everyPoll;
        }
        exchange->respond(answer.first, "application/json", answer.second);
    }
}

void FakeTelegramServer::handle(HttpExchange* exchange)
{
    static const QRegularExpression path(QStringLiteral("^/bot([^/]*)/([A-Za-z]+)$"));
    const HttpRequest& request = exchange->request();
    const QRegularExpressionMatch match = path.match(request.path());
    if (!match.hasMatch()) {
        exchange->respond(404, "application/json", R"({"ok":false,"description":"Not Found"})");
        return;
    }
    const QString method = match.captured(2);
    // Recorded before the hold check, so calls() shows a request that is still unanswered. A path
    // that does not match gets 404 and is not recorded.
    m_calls.append(Call{match.captured(1), method, decodeForm(request.body), request});
    if (m_held.contains(method)) {
        m_kept.append({method, exchange});
        return;
    }
    answer(exchange, method);
}

void FakeTelegramServer::release(const QString& method)
{
    m_held.remove(method);
    // Emptied first because the loop puts the other methods' requests back into m_kept while it
    // walks the old list.
    const auto kept = std::exchange(m_kept, {});
    for (const auto& [keptMethod, exchange] : kept) {
        if (keptMethod != method)
            m_kept.append({keptMethod, exchange});
        else if (exchange && exchange->isClientConnected())
            answer(exchange, method);
    }
}

void FakeTelegramServer::answer(HttpExchange* exchange, const QString& method)
{
    if (auto next = m_nextAnswers.find(method); next != m_nextAnswers.end() && !next->empty()) {
        // A copy, not a reference, because pop_front() destroys the queued pair before it is sent.
        const auto [status, body] = next->front();
        next->pop_front();
        exchange->respond(status, "application/json", body);
        return;
    }
    if (method == u"getUpdates") {
        m_waitingPolls.emplace_back(exchange);
        flushPolls();
        // flushPolls() may just have answered this poll. It takes from the front, so a poll still
        // waiting is the last one. A form without "timeout" does not equal "0" and stays held.
        if (m_shortPollsAtOnce && exchange->isClientConnected() && !m_waitingPolls.empty() &&
            m_waitingPolls.back() == exchange &&
            decodeForm(exchange->request().body).value(QStringLiteral("timeout")) == u"0") {
            m_waitingPolls.pop_back();
            exchange->respond(200, "application/json", okBody(QJsonArray{}));
        }
        return;
    }
    if (method == u"sendMessage") {
        const QMap<QString, QString> form = decodeForm(exchange->request().body);
        const QJsonObject chat{{QStringLiteral("id"), form.value(QStringLiteral("chat_id")).toLongLong()},
                               {QStringLiteral("type"), QStringLiteral("private")}};
        // Ids run 1000, 1001 and so on; a send that got a queued answer returned earlier and uses
        // none up.
        exchange->respond(200, "application/json",
                          okBody(QJsonObject{{QStringLiteral("message_id"), m_nextMessageId++},
                                             {QStringLiteral("chat"), chat},
                                             {QStringLiteral("date"), 1700000000},
                                             {QStringLiteral("text"), form.value(QStringLiteral("text"))}}));
        return;
    }
    if (method == u"getMe") {
        exchange->respond(200, "application/json",
                          okBody(QJsonObject{{QStringLiteral("id"), 7001},
                                             {QStringLiteral("is_bot"), true},
                                             {QStringLiteral("first_name"), QStringLiteral("vorn bot")},
                                             {QStringLiteral("username"), QStringLiteral("vorn_test_bot")}}));
        return;
    }
    exchange->respond(404, "application/json", R"({"ok":false,"description":"Not Found"})");
}
