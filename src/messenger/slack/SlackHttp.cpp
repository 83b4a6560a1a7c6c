/*
 * Posts a request to Slack and turns the finished network reply into either an Answer or a
 * SlackFailure. send builds and posts the request, and readReply picks between the two outcomes
 * once the reply has finished. sendRetrying goes through retrying, which wraps the caller's
 * callback and calls send again on a 429, handing the attempt count and the time already waited
 * from one round to the next. An HTTP error status still counts as an Answer here, so callers test
 * it with isSuccess and convert it with statusFailure.
 */
#include "messenger/slack/SlackHttp.h"

#include "messenger/SendRetry.h"
#include "messenger/ServiceDate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace SlackHttp {

namespace {

// Qt's codes below 200 are the network layer's own (refused, closed, timed out, cancelled); from 200
// on they mirror an HTTP status that did arrive.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // A time-out (4) is a transport error, while ContentNotFoundError (203) is not, so a 404 keeps
    // its status and body.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

Result readReply(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is tested as well, since a reply without one has nothing to put into
    // Answer::status.
    if (isTransportError(reply->error()) || !status.isValid())
        return std::unexpected(SlackFailure::transport(reply->errorString()));
    Answer answer{status.toInt(), reply->readAll()};
    bool numeric = false;
    // Retry-After may also hold an HTTP date. The conversion then fails and the field stays empty,
    // as it does for a missing header or a negative number.
    const qint64 seconds = reply->rawHeader("Retry-After").trimmed().toLongLong(&numeric);
    if (numeric && seconds >= 0)
        answer.retryAfterSeconds = seconds;
    answer.date = ServiceDate::parse(reply->rawHeader("Date"));
    return answer;
}

// `attempts` counts the requests made, this one included, and `waited` sums the earlier waits in
// milliseconds. Starting from 1 and 0, a 429 with Retry-After 5 leads to a second round with 2 and
// 5000, if SendRetry allows it.
QPointer<QNetworkReply> retrying(QNetworkAccessManager* session, const Request& request,
                                 const QPointer<QObject>& context, int attempts, qint64 waited,
                                 std::function<void(const Result&)> done)
{
    if (!context)
        return nullptr;
    return send(session, request, context,
                [session, request, context, attempts, waited, done = std::move(done)](const Result& answer) {
                    if (answer && answer->status == 429) {
                        const qint64 wait = answer->retryAfterSeconds ? *answer->retryAfterSeconds * 1000
                                                                      : SendRetry::defaultWaitMillis;
                        // When no further try is allowed, control falls through and `done` gets
                        // the 429 itself.
                        if (context && SendRetry::allows(attempts, waited, wait)) {
                            SendRetry::after(
                                context, wait, [session, request, context, attempts, waited, wait, done] {
                                    retrying(session, request, context, attempts + 1, waited + wait, done);
                                });
                            return;
                        }
                    }
                    done(answer);
                });
}

} // namespace

QPointer<QNetworkReply> send(QNetworkAccessManager* session, const Request& request, QObject* context,
                             std::function<void(const Result&)> done)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setTransferTimeout(kTimeoutMs);
    // A redirect would carry the bearer token to wherever it points; Slack's methods never redirect.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setRawHeader("Authorization", "Bearer " + request.token.toUtf8());
    networkRequest.setRawHeader("Content-Type", request.contentType);
    QNetworkReply* reply = session->post(networkRequest, request.body.value_or(QByteArray()));
    // Deleted even when `context` went away first and nobody reads the answer.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // With `context` as the receiver, Qt drops this connection when that object is destroyed. The
    // reply can still be read here although deleteLater was connected first, because the deletion
    // waits for the event loop.
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, done = std::move(done)] { done(readReply(reply)); });
    return reply;
}

QPointer<QNetworkReply> sendRetrying(QNetworkAccessManager* session, const Request& request, QObject* context,
                                     std::function<void(const Result&)> done)
{
    return retrying(session, request, context, 1, 0, std::move(done));
}

QUrl methodUrl(const QUrl& base, const QString& method)
{
    QUrl url = base;
    QString path = url.path();
    // Both "/api" and "/api/" give "/api/auth.test".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + method);
    return url;
}

SlackFailure statusFailure(const Answer& answer)
{
    SlackFailure failure =
        SlackFailure::fromSlack(SlackError::makeApiError(QStringLiteral("HTTP %1").arg(answer.status)));
    // A 429 failure leaves here with a wait in every case, so a caller may dereference
    // retryAfterSeconds after checking the status. The default is in milliseconds and the field in
    // seconds, hence the division.
    if (answer.status == 429)
        failure.retryAfterSeconds = answer.retryAfterSeconds.value_or(SendRetry::defaultWaitMillis / 1000);
    return failure;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace SlackHttp
