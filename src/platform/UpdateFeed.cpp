/*
 * Finds the configured feed address, reads the document there and hands its version, or an error
 * text for the user, to a callback. The free functions check the address and the body;
 * UpdateFeedChecker does the network read between them. m_reply doubles as the busy flag: it is
 * set when a read starts and cleared when it finishes.
 */
#include "UpdateFeed.h"

#include <core/outreach/VersionPing.h>
#include <core/prefs/Preferences.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace UpdateFeed {

std::optional<QUrl> configuredFeed(const Preferences& preferences)
{
    QString text = qEnvironmentVariable(feedEnvironmentVariable()).trimmed();
    // The preference is read only when the variable is blank; a malformed variable gives no feed
    // and does not fall back to it.
    if (text.isEmpty())
        text = preferences.string(feedKey()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https"_s && scheme != u"http"_s))
        return std::nullopt;
    return url;
}

std::expected<QString, QString> parseVersion(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(u"업데이트 정보를 읽을 수 없습니다"_s);
    const QJsonValue version = document.object().value(u"version"_s);
    const std::optional<QString> valid =
        version.isString() ? VersionPing::validVersion(version.toString().trimmed()) : std::nullopt;
    if (!valid)
        return std::unexpected(u"업데이트 정보에 버전이 없습니다"_s);
    return *valid;
}

// Built from nothing, so the feed's path, query and user name are not carried over. A feed at
// /a/feed.json on port 8443 gives /changelog on port 8443.
QUrl changelogURL(const QUrl& feed)
{
    QUrl url;
    url.setScheme(feed.scheme());
    url.setHost(feed.host());
    url.setPort(feed.port());
    url.setPath(u"/changelog"_s);
    return url;
}

} // namespace UpdateFeed

UpdateFeedChecker::UpdateFeedChecker(QUrl feed, QObject* parent)
    : QObject(parent), m_feed(std::move(feed)), m_network(new QNetworkAccessManager(this))
{}

UpdateFeedChecker::~UpdateFeedChecker()
{
    if (m_reply) {
        // Disconnected first, because abort() emits finished, which would call `done` in the
        // middle of destruction.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool UpdateFeedChecker::check(Done done)
{
    if (m_reply)
        return false;
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(timeoutMs);
    // A feed that moves elsewhere must stay on http(s); the redirect policy refuses a change to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        // Going over the limit aborts the reply, which then finishes with an error and is reported
        // like an unreachable server.
        if (received > maxBodyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        // Cleared before `done` runs, so the callback can start another check() itself.
        m_reply = nullptr;
        std::expected<QString, QString> result;
        // Without an HTTP status this is 0, which counts as a failure below.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
            result = std::unexpected(u"업데이트 서버에 닿지 못했습니다"_s);
        else
            result = UpdateFeed::parseVersion(reply->read(maxBodyBytes));
        if (done)
            done(result);
    });
    return true;
}
