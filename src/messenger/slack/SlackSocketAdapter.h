#pragma once
// Connects to one Slack workspace in Socket Mode: asks the Web API for a socket address with the
// app-level token, acknowledges every envelope at once, turns direct messages from people into
// IncomingMessage values on its message stream (the messageReceived signal, one per message, in arrival
// order), and reconnects after any failure for as long as it runs (LinkOutage's pauses). A message sent
// before the adapter first connected is not delivered: Slack may hold it while Slack was switched off, and it
// would land in whatever session is in front long after. Whether it was is read on Slack's own clock (the
// date of the answer that handed out the first socket), so a machine clock that is off drops nothing fresh.
// What Slack hands over after an outage of a running adapter was written for it and is delivered, once. A
// connection that stops answering pings counts as lost, and so does one that has not said hello within a
// minute of being opened, however it was opened. When Slack gives notice that it will close the
// connection, the next one is opened at once and the old one retired when the new one says hello. Replies go
// out with chat.postMessage under the bot token, which Slack must have taken before the link counts as up,
// escaped as Slack's text format wants, cut into messages Slack does not truncate, one after another per
// thread.

#include "messenger/LinkOutage.h"
#include "messenger/SendRetry.h"
#include "messenger/slack/SlackFailure.h"
#include "messenger/slack/SlackWebAPI.h"

#include <core/messaging/IncomingMessage.h>
#include <core/messaging/SlackThreadKey.h>

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWebSocket;

class SlackSocketAdapter : public QObject {
    Q_OBJECT
public:
    // The first pause after a failure; it doubles while the outage lasts (LinkOutage).
    static constexpr qint64 kRetryDelayMs = LinkOutage::firstPauseMillis;
    // How often the pause looks at the clock; a single timer would not follow a test's clock.
    static constexpr int kPausePollMs = 50;
    static constexpr qsizetype kSeenWindow = 256;
    // A socket that has not said hello by then counts as failed (the time-out of any Slack request): only
    // the greeting shows that Slack took the connection, so a server that accepts and goes silent, before
    // or after the handshake, cannot hold the loop for ever.
    static constexpr qint64 kOpenTimeoutMs = 60000;
    // The longest wait Slack may name in Retry-After that is kept as named.
    static constexpr qint64 kLongestNamedWaitMs = 3600 * 1000;
    // A connection that has said nothing for this long is pinged; one whose pong has not come back this
    // long after the ping is lost (a service that keeps the socket open and stays silent is noticed within
    // a minute).
    static constexpr qint64 kPingIntervalMs = 20000;
    static constexpr qint64 kPongTimeoutMs = 20000;
    // How often the connection's silence is looked at on the application clock.
    static constexpr int kLivenessPollMs = 500;
    // How long stop() waits for the close handshake before it drops a connection that does not answer.
    static constexpr int kCloseTimeoutMs = 2000;
    // How long a message waits for the name of a person it mentions before it goes on with the id.
    static constexpr int kNameLookupTimeoutMs = 5000;
    // Slack truncates a message longer than this.
    static constexpr qsizetype kMaxMessageLength = 40000;

    // Run once on this adapter's thread, unless the adapter is gone first.
    using PostCompletion = std::function<void(std::expected<void, SlackFailure>)>;
    using OpenCompletion = std::function<void(std::expected<SlackThreadKey, SlackFailure>)>;

    SlackSocketAdapter(QString botToken, QString appToken, QNetworkAccessManager* urlSession,
                       QUrl endpoint = SlackWebAPI::defaultEndpoint(), QObject* parent = nullptr);
    ~SlackSocketAdapter() override;

    // Starts the connection loop unless one exists; returns at once. A stopped adapter stays stopped.
    void start();
    // Ends the loop, begins the socket's normal close and ends the message stream (finished()). The
    // close goes on after the call: the adapter must live until closed() (at most kCloseTimeoutMs).
    void stop();
    // Stopped and the connection's close is still under way.
    bool closing() const { return m_closing != nullptr; }

    // A reply in the thread the key names: several messages, in order, when it is too long for one. Replies
    // to one thread leave one after another; one refused with HTTP 429 is sent again after Slack's wait.
    void postToThread(const SlackThreadKey& key, const QString& text, PostCompletion done);
    // A new top-level message in `channel`; answers the key of the thread it roots.
    void openThread(const QString& channel, const QString& initialText, OpenCompletion done);

    // `text` in pieces that stay within kMaxMessageLength once escaped.
    static QStringList messagePieces(const QString& text);
    // A mentioned person's name as Slack shows it (their own choice), as it may stand in a prompt: without
    // control, line-breaking or direction characters and the mention's own marks, on one line, cut to
    // maxNameLength characters with "…". Empty when nothing is left.
    static QString promptName(const QString& shown);
    static constexpr int maxNameLength = 80;

    QWebSocket* currentTask() const { return m_currentTask; }
    // The next connection, opened on Slack's notice and not yet greeted.
    QWebSocket* successor() const { return m_successor; }
    bool loop() const { return m_loop; }
    const QStringList& recentEventTs() const { return m_recentEventTs; }
    // Whether a connection is up (Slack greeted it and it has not failed since).
    bool linkIsUp() const { return m_linkUp; }
    // Whether the pause after a failure is running, how long it lasts in all, and when (on the boot clock)
    // the next attempt is made.
    bool pausing() const;
    qint64 pauseMillis() const { return m_pauseMillis; }
    qint64 nextAttemptAt() const { return m_pauseStartedAt + m_pauseMillis; }

signals:
    // The message stream: one per delivered direct message, in arrival order.
    void messageReceived(const IncomingMessage& message);
    // The stream has ended (stop()).
    void finished();
    // Slack greeted a connection, so it took the app-level token and the link is up: at the first
    // connection and again after each outage.
    void linkUp();
    // The link went down (or the first attempt failed); the adapter tries again after its pause. Also when a
    // connection Slack gave notice for closed before the next one said hello: that one is waited for first.
    void linkDown();
    // The pause after a failure began (pausing(), nextAttemptAt()) or ended and an attempt is being made.
    void pauseChanged();
    // A direct message sent before the adapter first connected was dropped.
    void staleMessageDropped(const IncomingMessage& message);
    // Slack refused the app-level token, or (`botToken`) the bot token; the loop has ended (the stream stays
    // open until stop()).
    void refused(const SlackFailure& failure, bool botToken);
    // The connection stop() closed is gone: the handshake finished or the wait for it ran out.
    void closed();

private:
    void connectRound();
    QPointer<QNetworkReply> requestSocketUrl(std::function<void(std::expected<QUrl, SlackFailure>)> done);
    void openSocket();
    void openWebSocket(const QUrl& url);
    void wire(QWebSocket* task);
    void socketFailed(QWebSocket* task, const SlackFailure& failure);
    void openSuccessor();
    void promoteSuccessor();
    void dropSuccessor();
    void postPieces(const SlackThreadKey& key, QStringList pieces, PostCompletion done);
    void roundFailed(const SlackFailure& failure);
    void refuse(const SlackFailure& failure, bool botToken);
    void dropSocket();
    void finishClose();
    void checkPause();
    void checkOpening();
    // Why a socket that has not said hello in time is given up.
    static SlackFailure notGreeted(const QWebSocket* task);
    void checkLiveness();
    void heard(QWebSocket* task);
    void checkBotToken();
    void handleEnvelope(const QString& json, QWebSocket* task);
    bool markSeen(const QString& ts);
    // Hands on the waiting messages in order, each mention "<@U…>" carrying the person's name once known.
    void deliverQueued();
    void lookUpName(const QString& userId);
    // Whether a message stamped `ts` was sent before the adapter first connected.
    bool sentBeforeConnecting(const QString& ts) const;
    void callBotAPI(const QString& path, const QJsonObject& body,
                    std::function<void(std::expected<QByteArray, SlackFailure>)> done);

    QString m_botToken;
    QString m_appToken;
    QNetworkAccessManager* m_urlSession = nullptr;
    QUrl m_endpoint;
    QWebSocket* m_currentTask = nullptr;
    bool m_loop = false;
    bool m_stopped = false;
    bool m_linkUp = false;
    LinkOutage m_outage;
    qint64 m_pauseMillis = kRetryDelayMs;
    // Slack's clock when it handed out the first socket; this machine's when Slack's answer was undated.
    std::optional<QDateTime> m_connectedAt;
    // Slack took the bot token (auth.test); asked for before the first connection until it answers.
    bool m_botTokenTaken = false;
    QStringList m_recentEventTs;
    QPointer<QNetworkReply> m_openReply;
    QTimer* m_pause = nullptr;
    qint64 m_pauseStartedAt = 0;
    // Watches the current connection until it says hello, and the next one while it exists.
    QTimer* m_openWatch = nullptr;
    qint64 m_openStartedAt = 0;
    qint64 m_successorOpenedAt = 0;
    // Before this (boot clock) Slack asked not to be asked for a socket again (HTTP 429, Retry-After).
    qint64 m_openNotBefore = 0;
    QTimer* m_liveness = nullptr;
    qint64 m_lastHeardAt = 0;
    std::optional<qint64> m_pingSentAt;
    QWebSocket* m_successor = nullptr;
    QWebSocket* m_closing = nullptr;
    QPointer<QNetworkReply> m_successorReply;
    bool m_successorPending = false;
    // The connection Slack gave notice for closed before the next one said hello, and linkDown() was told.
    bool m_downInHandOver = false;
    SendRetry::OrderedJobs m_sends;
    // Messages not yet handed on, oldest first; the names of people they mention, looked up once
    // (users.info) and kept while the adapter lives, and those Slack could not name.
    QList<IncomingMessage> m_deliveries;
    QHash<QString, QString> m_userNames;
    QSet<QString> m_unnamedUsers;
    QPointer<QNetworkReply> m_nameLookup;
};
