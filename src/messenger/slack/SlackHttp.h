#pragma once
// One POST to the Slack Web API with a bearer token and a 60-second time-out. Answers that reached
// HTTP come back with their status and body; a transport failure comes back with the platform's text.
// The token travels only in the Authorization header, never in the address or in any error text.

#include "messenger/slack/SlackFailure.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace SlackHttp {

inline constexpr int kTimeoutMs = 60000;

struct Request {
    QUrl url;
    QString token;
    QByteArray contentType;
    std::optional<QByteArray> body; // none: an empty request body
};

struct Answer {
    int status = 0;
    QByteArray body;
    // The Retry-After header in whole seconds, when it holds one.
    std::optional<qint64> retryAfterSeconds = std::nullopt;
    // Slack's clock when it answered (the Date header).
    std::optional<QDateTime> date = std::nullopt;
    bool operator==(const Answer&) const = default;
};

using Result = std::expected<Answer, SlackFailure>;

// Calls `done` once on `context`'s thread when the answer is in, unless `context` is gone by then. The
// reply may be aborted to cancel the call; `done` then sees a transport failure.
QPointer<QNetworkReply> send(QNetworkAccessManager* session, const Request& request, QObject* context,
                             std::function<void(const Result&)> done);

// The same, but an answer of HTTP 429 is asked again after the wait Slack names in Retry-After, a few
// times within a minute (SendRetry); `done` sees the last answer. The reply returned is the first one.
QPointer<QNetworkReply> sendRetrying(QNetworkAccessManager* session, const Request& request, QObject* context,
                                     std::function<void(const Result&)> done);

// `base` with the method name appended to its path: "https://slack.com/api/" + "auth.test".
QUrl methodUrl(const QUrl& base, const QString& method);

// "HTTP 429" as Slack's refusal, with the wait of a 429 answer.
SlackFailure statusFailure(const Answer& answer);
bool isSuccess(int status);

} // namespace SlackHttp
