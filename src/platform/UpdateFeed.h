#pragma once
// The Linux stand-in for an update framework: it can only check. A feed is a small JSON document,
// {"version": "1.4.0"}, at an http(s) address the user configures; without one there is nothing to check
// and that is a state, not an error. Nothing is ever downloaded or run.

#include <QObject>
#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <optional>

class Preferences;
class QNetworkAccessManager;
class QNetworkReply;

namespace UpdateFeed {

inline QString feedKey()
{
    return QStringLiteral("vorn.update.feed");
}
// Takes precedence over the preference when set and not empty.
inline const char* feedEnvironmentVariable()
{
    return "VORN_UPDATE_FEED";
}
inline QString automaticChecksKey()
{
    return QStringLiteral("vorn.update.automaticChecks");
}
inline QString automaticDownloadsKey()
{
    return QStringLiteral("vorn.update.automaticDownloads");
}

// The configured http(s) feed with a host, or none: then updates cannot be checked.
std::optional<QUrl> configuredFeed(const Preferences& preferences);
// The version a feed document offers; the error text says why the document was refused.
std::expected<QString, QString> parseVersion(const QByteArray& body);
// The change log next to the feed: the feed's scheme and host with the path "/changelog".
QUrl changelogURL(const QUrl& feed);

} // namespace UpdateFeed

// One feed read at a time, with a time-out; the answer comes back on the main thread.
class UpdateFeedChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int timeoutMs = 15000;
    // The biggest feed document read; a feed is a few dozen bytes.
    static constexpr qint64 maxBodyBytes = 64 * 1024;

    using Done = std::function<void(const std::expected<QString, QString>& version)>;

    UpdateFeedChecker(QUrl feed, QObject* parent = nullptr);
    ~UpdateFeedChecker() override;

    const QUrl& feed() const { return m_feed; }
    bool isChecking() const { return m_reply != nullptr; }
    // Reads the feed; false (and no call of `done`) while a read is under way.
    bool check(Done done);

private:
    QUrl m_feed;
    QNetworkAccessManager* m_network;
    // The read under way; a child of the network manager.
    QNetworkReply* m_reply = nullptr;
};
