#pragma once
// The small client of the Telegram Bot API: one form-encoded POST per call to the bot's method address,
// its answer decoded from the Bot API envelope. It keeps no state between calls; the token travels with
// each call and never appears in an error text.

#include "messenger/telegram/TelegramError.h"
#include "messenger/telegram/TelegramFailure.h"
#include "messenger/telegram/TelegramResponse.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

class TelegramBotAPI {
public:
    struct BotInfo {
        qint64 id = 0;
        std::optional<QString> username; // without "@"
        std::optional<QString> firstName;

        bool operator==(const BotInfo&) const = default;
    };

    template <typename Result> using Completion = std::function<void(std::expected<Result, TelegramFailure>)>;

    // What came back for one request, before it is decoded.
    struct Answer {
        std::optional<TelegramFailure> failure; // a transport failure, or a call refused before sending
        std::optional<int> httpStatus;          // absent when the answer was not an HTTP answer
        QByteArray body;
        std::optional<QDateTime> date = std::nullopt; // Telegram's clock when it answered (the Date header)
    };

    static constexpr double defaultTimeoutSeconds = 60;

    // Requests go to `endpoint` (scheme, host and port, optionally a path prefix).
    explicit TelegramBotAPI(QNetworkAccessManager* urlSession, QUrl endpoint = defaultEndpoint());

    // Telegram's own endpoint.
    static QUrl defaultEndpoint();
    static const char* endpointEnvironmentVariable() { return "VORN_TELEGRAM_API_URL"; }
    // The endpoint named by the environment variable when it is an https address, or http on the loopback
    // host (a stand-in server); otherwise Telegram's own. Anything else would carry the token in clear.
    static QUrl configuredEndpoint();
    // ["message","callback_query"] written compactly.
    static QString allowedUpdatesJSON();

    QNetworkAccessManager* urlSession() const { return m_urlSession; }
    QUrl endpoint() const { return m_endpoint; }

    // Calls `method` with `form`; `done` runs on `context`'s thread once, unless `context` is gone first
    // (then the request is abandoned). The returned reply (null when nothing was sent) may be aborted to
    // cancel the call, which ends it with the transport's cancellation.
    template <typename Result>
    QPointer<QNetworkReply> call(const QString& token, const QString& method,
                                 const QMap<QString, QString>& form, std::optional<double> timeoutSeconds,
                                 QObject* context, Completion<Result> done) const
    {
        return send(token, method, form, timeoutSeconds, context,
                    [done = std::move(done), token](const Answer& answer) {
                        std::expected<Result, TelegramFailure> result = decode<Result>(answer);
                        if (!result)
                            result = std::unexpected(redacted(std::move(result.error()), token));
                        done(std::move(result));
                    });
    }

    // The same, and `done` also learns Telegram's clock at the answer, when the answer was dated.
    template <typename Result>
    QPointer<QNetworkReply> callDated(
        const QString& token, const QString& method, const QMap<QString, QString>& form,
        std::optional<double> timeoutSeconds, QObject* context,
        std::function<void(std::expected<Result, TelegramFailure>, std::optional<QDateTime>)> done) const
    {
        return send(token, method, form, timeoutSeconds, context,
                    [done = std::move(done), token](const Answer& answer) {
                        std::expected<Result, TelegramFailure> result = decode<Result>(answer);
                        if (!result)
                            result = std::unexpected(redacted(std::move(result.error()), token));
                        done(std::move(result), answer.date);
                    });
    }

    template <typename Result> static std::expected<Result, TelegramFailure> decode(const Answer& answer)
    {
        if (answer.failure)
            return std::unexpected(*answer.failure);
        std::optional<TelegramResponse<Result>> response = TelegramResponse<Result>::decode(answer.body);
        if (!response)
            return std::unexpected(unparseable(answer.httpStatus, answer.body));
        if (response->ok && response->result)
            return std::move(*response->result);
        TelegramFailure refused = TelegramFailure::fromTelegram(
            TelegramError::makeApiError(response->description.value_or(QStringLiteral("unknown"))));
        refused.retryAfterSeconds = response->retryAfter;
        refused.errorCode = response->errorCode;
        return std::unexpected(std::move(refused));
    }

    // `failure` with every spelling of `token` in its texts replaced by "<token>": an error page of a proxy
    // may quote the request's address, and a transport error its URL.
    static TelegramFailure redacted(TelegramFailure failure, const QString& token);
    // "HTTP 502 (unparseable): " and the start of the body.
    static TelegramFailure unparseable(std::optional<int> httpStatus, const QByteArray& body);
    // The first 180 bytes as text, line feeds turned into spaces; "<binary>" when they are not UTF-8.
    static QString bodySnippet(const QByteArray& body);

private:
    QPointer<QNetworkReply> send(const QString& token, const QString& method,
                                 const QMap<QString, QString>& form, std::optional<double> timeoutSeconds,
                                 QObject* context, std::function<void(const Answer&)> finished) const;

    QNetworkAccessManager* m_urlSession = nullptr;
    QUrl m_endpoint;
};
