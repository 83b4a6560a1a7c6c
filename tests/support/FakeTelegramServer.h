#pragma once
// A stand-in for the Telegram Bot API on 127.0.0.1. Every call is recorded with its decoded form.
// "getUpdates" is held open, like Telegram's long poll, until the test answers it; "sendMessage" is
// answered at once with the next message id (from 1000), unless a failure was queued for it.

#include "support/HttpExchange.h"
#include "support/HttpRequest.h"
#include "support/LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <deque>
#include <utility>

class FakeTelegramServer {
public:
    struct Call {
        QString token; // as it appears in the path
        QString method;
        QMap<QString, QString> form;
        HttpRequest request;
    };

    FakeTelegramServer();

    QUrl endpoint() const { return QUrl(m_http.baseUrl()); }
    QNetworkAccessManager* network() { return &m_network; }

    // Answers the oldest waiting poll, or the next one to arrive.
    void answerPoll(int status, const QByteArray& body);
    void answerPoll(const QJsonArray& updates);
    // Answers every poll with this from now on (and the ones waiting).
    void answerEveryPoll(int status, const QByteArray& body);
    // Undoes answerEveryPoll: polls wait for answerPoll again.
    void holdPolls() { m_everyPoll.reset(); }
    int waitingPolls() const;
    // On: a poll that asks Telegram not to hold it ("timeout" 0) is answered at once, as Telegram does: with
    // the next answer given, or else with no updates.
    void answerShortPollsAtOnce(bool on) { m_shortPollsAtOnce = on; }

    // The next "sendMessage" gets this answer instead of success.
    void failNextSend(int status, const QByteArray& body);
    // Any method: answer the next request of it with this, once.
    void answerNext(const QString& method, int status, const QByteArray& body);
    // Requests of `method` are kept unanswered until release(method).
    void hold(const QString& method) { m_held.insert(method); }
    // Answers the kept requests of `method` as if they had just arrived, and the later ones at once.
    void release(const QString& method);

    // Answers carry a "Date" header from this clock: the service's own, which the machine's may differ from.
    void setServiceClock(std::function<QDateTime()> clock) { m_http.setServiceClock(std::move(clock)); }
    QList<Call> calls(const QString& method) const;
    int callCount() const { return static_cast<int>(m_calls.size()); }

    static QMap<QString, QString> decodeForm(const QByteArray& body);
    static QByteArray okBody(const QJsonValue& result);

private:
    void handle(HttpExchange* exchange);
    void answer(HttpExchange* exchange, const QString& method);
    void flushPolls();

    LoopbackHttpServer m_http;
    QNetworkAccessManager m_network;
    QList<Call> m_calls;
    QSet<QString> m_held;
    QList<std::pair<QString, QPointer<HttpExchange>>> m_kept;
    std::deque<QPointer<HttpExchange>> m_waitingPolls;
    std::deque<std::pair<int, QByteArray>> m_pollAnswers;
    std::optional<std::pair<int, QByteArray>> m_everyPoll;
    QMap<QString, std::deque<std::pair<int, QByteArray>>> m_nextAnswers;
    qint64 m_nextMessageId = 1000;
    bool m_shortPollsAtOnce = false;
};
