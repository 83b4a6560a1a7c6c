#include "messenger/telegram/TelegramBotAPI.h"

#include "messenger/FormEncoding.h"
#include "messenger/LoopbackHost.h"
#include "messenger/ServiceDate.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr qsizetype snippetBytes = 180;

// Errors the network layer raises on its own; the others come with an HTTP answer whose body still counts.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) ||
           (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError);
}

const QString& hiddenToken()
{
    static const QString hidden = QStringLiteral("<token>");
    return hidden;
}

QByteArray pathEncodedToken(const QString& trimmed)
{
    // Path characters stay, but "/" is encoded: a token can never reach another path than its own.
    return QUrl::toPercentEncoding(trimmed, "!$&'()*+,;=:@");
}

// Hides `form` anywhere in `text`, and a start of it that a cut snippet left at the very end once that start
// reaches past the bot's public id (the part before the colon).
void hide(QString& text, const QString& form, qsizetype colon)
{
    text.replace(form, hiddenToken(), Qt::CaseInsensitive);
    const qsizetype shortest = colon >= 0 ? colon + 2 : 8;
    for (qsizetype length = form.size() - 1; length >= shortest; --length) {
        if (text.endsWith(form.left(length), Qt::CaseInsensitive)) {
            text.chop(length);
            text.append(hiddenToken());
            return;
        }
    }
}

QString withoutToken(QString text, const QString& token)
{
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        return text;
    const QString spellings[] = {QString::fromLatin1(pathEncodedToken(trimmed)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(trimmed)), trimmed};
    for (const QString& form : spellings) {
        qsizetype colon = form.indexOf(u':');
        if (colon < 0)
            colon = form.indexOf(QStringLiteral("%3A"), 0, Qt::CaseInsensitive) + 2;
        hide(text, form, colon > 1 ? colon : -1);
    }
    return text;
}

} // namespace

TelegramFailure TelegramBotAPI::redacted(TelegramFailure failure, const QString& token)
{
    if (failure.telegram)
        failure.telegram->payload = withoutToken(failure.telegram->payload, token);
    failure.networkText = withoutToken(failure.networkText, token);
    return failure;
}

namespace {

int timeoutMillis(std::optional<double> seconds)
{
    const double value = seconds.value_or(TelegramBotAPI::defaultTimeoutSeconds);
    if (!std::isfinite(value) || value * 1000 >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    // Zero would switch the transfer time-out off altogether.
    return std::max(1, static_cast<int>(std::ceil(value * 1000)));
}

} // namespace

TelegramBotAPI::TelegramBotAPI(QNetworkAccessManager* urlSession, QUrl endpoint)
    : m_urlSession(urlSession), m_endpoint(std::move(endpoint))
{}

QUrl TelegramBotAPI::defaultEndpoint()
{
    return QUrl(QStringLiteral("https://api.telegram.org"));
}

QUrl TelegramBotAPI::configuredEndpoint()
{
    const QString text = qEnvironmentVariable(endpointEnvironmentVariable()).trimmed();
    if (text.isEmpty())
        return defaultEndpoint();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return defaultEndpoint();
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host())))
        return url;
    return defaultEndpoint();
}

QString TelegramBotAPI::allowedUpdatesJSON()
{
    return QStringLiteral(R"(["message","callback_query"])");
}

QString TelegramBotAPI::bodySnippet(const QByteArray& body)
{
    const QByteArray head = body.left(snippetBytes);
    const QString text = QString::fromUtf8(head);
    // Invalid or cut sequences decode to U+FFFD and so do not survive the round trip.
    if (text.toUtf8() != head)
        return QStringLiteral("<binary>");
    QString snippet = text;
    snippet.replace(u'\n', u' ');
    return snippet;
}

TelegramFailure TelegramBotAPI::unparseable(std::optional<int> httpStatus, const QByteArray& body)
{
    const QString status = httpStatus ? QString::number(*httpStatus) : QStringLiteral("?");
    return TelegramFailure::fromTelegram(TelegramError::makeApiError(
        QStringLiteral("HTTP ") + status + QStringLiteral(" (unparseable): ") + bodySnippet(body)));
}

QPointer<QNetworkReply> TelegramBotAPI::send(const QString& token, const QString& method,
                                             const QMap<QString, QString>& form,
                                             std::optional<double> timeoutSeconds, QObject* context,
                                             std::function<void(const Answer&)> finished) const
{
    auto refuse = [&](TelegramError error) {
        // Answered from the event loop, as a sent request would be.
        QTimer::singleShot(0, context, [finished, error] {
            finished(Answer{TelegramFailure::fromTelegram(error), std::nullopt, {}});
        });
        return QPointer<QNetworkReply>();
    };

    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        return refuse(TelegramError::makeMissingToken());
    const QByteArray encodedToken = pathEncodedToken(trimmed);

    QByteArray base = m_endpoint.toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    const QUrl url = QUrl::fromEncoded(base + "/bot" + encodedToken + '/' + QUrl::toPercentEncoding(method),
                                       QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !m_urlSession)
        return refuse(TelegramError::makeApiError(QStringLiteral("bad token/url")));

    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMillis(timeoutSeconds));
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    QNetworkReply* reply =
        m_urlSession->post(request, form.isEmpty() ? QByteArray() : FormEncoding::body(form));

    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    auto answer = std::make_shared<QMetaObject::Connection>();
    // A context being destroyed still receives signals: cut the answer off before the abort finishes the
    // reply, or the caller would be called back from its own destructor.
    QObject::connect(context, &QObject::destroyed, reply, [reply, answer] {
        QObject::disconnect(*answer);
        reply->abort();
    });
    QElapsedTimer sent;
    sent.start();
    const int timeout = request.transferTimeout();
    *answer = QObject::connect(reply, &QNetworkReply::finished, context, [reply, finished, sent, timeout] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        Answer answer;
        if (error != QNetworkReply::NoError && (!status.isValid() || isTransportError(error))) {
            // Qt ends a transfer that went quiet with the words of a cancellation ("Operation canceled",
            // in the user's language): say what happened instead.
            // Its timer may fire a little early (a coarse timer by up to 5 %).
            const bool timedOut =
                error == QNetworkReply::OperationCanceledError && sent.elapsed() * 10 >= qint64(timeout) * 9;
            answer.failure = TelegramFailure::fromNetwork(
                timedOut ? QNetworkReply::TimeoutError : error,
                timedOut ? QStringLiteral("Telegram did not answer within %1 seconds")
                               .arg(timeout / 1000.0, 0, 'g', 3)
                         : reply->errorString());
        } else {
            if (status.isValid())
                answer.httpStatus = status.toInt();
            answer.body = reply->readAll();
            answer.date = ServiceDate::parse(reply->rawHeader("Date"));
        }
        finished(answer);
    });
    return reply;
}
