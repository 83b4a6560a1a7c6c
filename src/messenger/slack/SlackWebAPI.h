#pragma once
// The small Slack Web API client: token checks, the direct-message channel with one user and the
// workspace's people. It keeps no state between calls; each call carries the token it is given.

#include "messenger/slack/SlackFailure.h"
#include "messenger/slack/SlackHttp.h"

#include <QList>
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

class SlackWebAPI {
public:
    struct AuthInfo {
        QString team;
        std::optional<QString> teamId;
        QString url;
        QString botUserId;
        bool operator==(const AuthInfo&) const = default;
    };

    struct UserInfo {
        QString id;
        QString name;
        std::optional<QString> realName;
        bool operator==(const UserInfo&) const = default;
    };

    template <typename T> using Result = std::expected<T, SlackFailure>;
    // Runs once on the context's thread, unless the context is gone first.
    template <typename T> using Completion = std::function<void(Result<T>)>;
    using Form = QMap<QString, QString>;

    static constexpr int kMaxUserPages = 20;

    // `endpoint` is the Web API root ("https://slack.com/api/"); tests point it at a stand-in.
    explicit SlackWebAPI(QNetworkAccessManager* urlSession, QUrl endpoint = defaultEndpoint());

    // The real Web API root, unless VORN_SLACK_API_URL names another one: https anywhere, or http on this
    // machine only, so a token never crosses the network in the clear.
    static QUrl defaultEndpoint();
    static const char* endpointEnvironmentVariable() { return "VORN_SLACK_API_URL"; }

    // The generic form-encoded request; `R` is one of SlackResp's answer records. The reply may be
    // aborted to cancel the call.
    template <typename R>
    QPointer<QNetworkReply> call(const QString& method, const QString& token, const Form& form,
                                 QObject* context, Completion<R> done) const
    {
        return send(method, token, form, context, [done = std::move(done)](const Result<QByteArray>& body) {
            if (!body)
                return done(std::unexpected(body.error()));
            auto decoded = R::decode(*body);
            if (!decoded)
                return done(std::unexpected(SlackFailure::decoding(decoded.error())));
            if (!decoded->ok)
                return done(std::unexpected(refusal(decoded->error)));
            done(std::move(*decoded));
        });
    }

    void authTest(const QString& botToken, QObject* context, Completion<AuthInfo> done) const;
    void openDM(const QString& botToken, const QString& userId, QObject* context,
                Completion<QString> done) const;
    // Pages are fetched one after another; any failing page fails the whole listing.
    void listUsers(const QString& botToken, QObject* context, Completion<QList<UserInfo>> done) const;

    // Stable, by real name when Slack sent one (even empty), else by name, ignoring letter case.
    static void sortByDisplayKey(QList<UserInfo>& users);

    QNetworkAccessManager* urlSession() const { return m_urlSession; }
    const QUrl& endpoint() const { return m_endpoint; }

private:
    // The request with its HTTP status checked; `done` gets the body of a 2xx answer.
    QPointer<QNetworkReply> send(const QString& method, const QString& token, const Form& form,
                                 QObject* context, std::function<void(const Result<QByteArray>&)> done) const;
    static SlackFailure refusal(const std::optional<QString>& error);

    QNetworkAccessManager* m_urlSession = nullptr;
    QUrl m_endpoint;
};
