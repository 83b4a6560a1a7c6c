#include "messenger/slack/SlackHttp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace SlackHttp {

namespace {

// Qt's codes below 200 are the network layer's own (refused, closed, timed out, cancelled); from 200
// on they mirror an HTTP status that did arrive.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

Result readReply(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(reply->error()) || !status.isValid())
        return std::unexpected(SlackFailure::transport(reply->errorString()));
    return Answer{status.toInt(), reply->readAll()};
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
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, done = std::move(done)] { done(readReply(reply)); });
    return reply;
}

QUrl methodUrl(const QUrl& base, const QString& method)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + method);
    return url;
}

SlackFailure statusFailure(int status)
{
    return SlackFailure::fromSlack(SlackError::makeApiError(QStringLiteral("HTTP %1").arg(status)));
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace SlackHttp
