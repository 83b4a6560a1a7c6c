#pragma once
// The messenger bridge: the Slack and Telegram adapters with their tokens, switches and whitelist, the
// inbound road from a message to the session it names, and the outbound threads and relays that bind
// sessions to them. Publishes what the messenger views show (one change signal per field). Reaches the
// stores, the policy engine and the sessions through the controller.

#include "runtime/InAppTarget.h"

#include <core/messaging/IncomingMessage.h>
#include <core/messaging/MessengerPlatform.h>
#include <core/messaging/SlackThreadKey.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/projects/ProjectFolder.h>
#include <core/secrets/EnvFileSecretStore.h>
#include <messenger/policy/Whitelist.h>
#include <messenger/policy/WhitelistFile.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

class MessengerInbox;
class ProjectChat;
class QNetworkAccessManager;
class Runtime;
class SlackSocketAdapter;
struct SlackFailure;
class TelegramBotAdapter;

class MessengerBridge : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;

    // Reads whitelist.json and the messenger flags from the secrets; a damaged whitelist is audited and named
    // among the controller's unreadable state files. `runtime` owns the bridge and outlives it.
    explicit MessengerBridge(Runtime& runtime, QObject* parent = nullptr);

    // Names where the tokens come from and starts each configured messenger.
    void start();
    // Tells each thread whose remote turn the quit cuts, then lets go of both adapters; each finishes
    // closing on its own. Call it before the sessions' children are ended.
    void stop();
    // Those lines are out (or failed) and no adapter that stop() let go of is still closing its connection.
    bool stopSettled() const;
    // The line a thread gets when vorn quits during its turn.
    static QString quitCutTurnText();

    // Threads. Posting and opening answer through `done` (false or nothing when it failed, audited).
    void postToThread(const SlackThreadKey& thread, const QString& text, std::function<void(bool)> done = {});
    void openThread(const std::optional<QString>& channel, const QString& initialText,
                    std::function<void(std::optional<SlackThreadKey>)> done);
    void openSlackThread(const std::optional<QString>& channel, const QString& initialText,
                         std::function<void(std::optional<SlackThreadKey>)> done);
    void openTelegramThread(const QString& initialText,
                            std::function<void(std::optional<SlackThreadKey>)> done);
    QList<MessengerPlatform> defaultMessengerCandidates() const;
    void resolveDefaultDMChannel(std::function<void(std::optional<QString>)> done);
    void bindSession(ProjectChat* session, const SlackThreadKey& thread);
    void connectSessionToMessenger(ProjectChat* session, Done done = {});
    void disconnectSessionFromMessenger(ProjectChat* session);
    const QHash<SlackThreadKey, QUuid>& inAppThreads() const { return m_inAppThreads; }

    // Inbound road. `done` runs once the message is handled to its end, replies included.
    void handleIncoming(const IncomingMessage& message, Done done = {});
    void handleStartCommand(const IncomingMessage& message, const QString& alias, Done done = {});
    // The answer to a `!start` whose project folder cannot be worked in.
    static QString startFolderProblemText(const QString& alias, const ProjectFolder::Problem& problem);
    std::optional<InAppTarget> resolveInAppTarget(const IncomingMessage& message) const;
    static std::optional<InAppTarget> telegramFallbackTarget(const QHash<SlackThreadKey, QUuid>& threads,
                                                             const QString& channelId,
                                                             const std::optional<SlackThreadKey>& sticky,
                                                             const QSet<QUuid>& excluded);
    void handleInAppIncoming(const IncomingMessage& message, const SlackThreadKey& thread,
                             const QUuid& sessionId, bool autobind, Done done = {});
    void reportUnmappedMessage(const IncomingMessage& message, Done done = {});
    static QString unmappedGuidanceText(const QStringList& aliases);
    // What a sender is told, once per connection, when messages written before it were dropped.
    static QString staleMessageText();
    const QHash<QString, SlackThreadKey>& activeTelegramSession() const { return m_activeTelegramSession; }

    // Configuration: tokens and switches in the secrets, the adapters, the whitelist.
    // A change of the secrets or the whitelist takes effect at once (the messenger connected again as the
    // secrets now read) and is written off the main thread. A change that could not be written is taken
    // back, the messenger following it again, and reported, in `failureText` where one is given (what a
    // failed save left undone); `saved` is told which way it went. A change refused at once (a token that
    // cannot be written as a line) is reported, answers false, and `saved` is not told.
    using Saved = std::function<void(bool saved)>;
    bool saveSlackTokens(const std::optional<QString>& botToken, const std::optional<QString>& appToken,
                         const QString& failureText = {}, Saved saved = {});
    bool clearSlackTokens();
    void reconnectSlack();
    bool setSlackDisabled(bool disabled);
    bool saveTelegramToken(const std::optional<QString>& token, const QString& failureText = {},
                           Saved saved = {});
    bool clearTelegramToken();
    void reconnectTelegram();
    bool setTelegramDisabled(bool disabled);
    // What the policy allows follows the list shown, at once.
    void setWhitelist(const Whitelist& whitelist, const QString& failureText = {}, Saved saved = {});
    void addWhitelistTelegramUser(const QString& userId, const QString& failureText = {}, Saved saved = {});
    // The message the Telegram connect wizard read the user's id from (its chat, and its id as the root of
    // the thread it starts); none: no such message is expected. It and the user's earlier ones reach the
    // next connection as written before it: they were the wizard's, and are not told as messages not run.
    void expectTelegramWizardMessage(const std::optional<SlackThreadKey>& message);
    // Why whitelist.json could not be read at construction; every remote sender is refused meanwhile.
    std::optional<QString> whitelistLoadError() const { return m_whitelistFile.loadError(); }
    void setPreferredMessenger(MessengerPlatform platform);
    // The secrets file that supplies `key` (absolute path), read anew; nothing when no file has it.
    std::optional<QString> secretSource(const QString& key) const;
    // "messenger tokens: SLACK_BOT_TOKEN from <file>, ..." for the three token keys; never a value.
    QString tokenSourcesAuditText() const;
    SlackSocketAdapter* slackAdapter() const;
    TelegramBotAdapter* telegramAdapter() const;
    // The HTTP client the adapters and the Web API calls share.
    QNetworkAccessManager* urlSession();

    // --- Published state --------------------------------------------------------------------------------
    // Connected: the link is up now (Slack greeted the socket, Telegram answered a poll) and has not
    // failed since.
    bool slackConnected() const { return m_slackConnected; }
    // How far a messenger has got: no adapter, waiting for the first connection, up, down and being
    // tried again, or the token refused (then no adapter runs until the next connect).
    enum class MessengerLink { off, connecting, connected, retrying, refused };
    MessengerLink slackLink() const { return m_slackLink; }
    MessengerLink telegramLink() const { return m_telegramLink; }
    // While the link is `retrying`: when the adapter tries next, on this machine's clock, as long as it
    // pauses; nothing while an attempt is under way.
    std::optional<QDateTime> slackRetryAt() const { return m_slackRetryAt; }
    std::optional<QDateTime> telegramRetryAt() const { return m_telegramRetryAt; }
    // Why the service refused the token, in Korean with what to do; set while the link is `refused`.
    std::optional<QString> slackProblem() const { return m_slackProblem; }
    std::optional<QString> telegramProblem() const { return m_telegramProblem; }
    // Whether the token stored under `secretKey` ("SLACK_BOT_TOKEN", ...) is the one its service refused.
    bool tokenRefused(const QString& secretKey) const;
    Whitelist whitelist() const { return m_whitelist; }
    bool slackBotTokenSet() const { return m_slackBotTokenSet; }
    bool slackAppTokenSet() const { return m_slackAppTokenSet; }
    bool telegramConnected() const { return m_telegramConnected; }
    bool telegramBotTokenSet() const { return m_telegramBotTokenSet; }
    bool slackDisabled() const { return m_slackDisabled; }
    bool telegramDisabled() const { return m_telegramDisabled; }
    MessengerPlatform preferredMessenger() const { return m_preferredMessenger; }
    // A messenger is set up: its tokens are there and it is not switched off, whether or not its link is up.
    bool messengerSetUp() const;

signals:
    void slackConnectedChanged();
    void whitelistChanged();
    void slackBotTokenSetChanged();
    void slackAppTokenSetChanged();
    void telegramConnectedChanged();
    // The link or its problem changed.
    void slackLinkChanged();
    void telegramLinkChanged();
    void slackRetryAtChanged();
    void telegramRetryAtChanged();
    void telegramBotTokenSetChanged();
    void slackDisabledChanged();
    void telegramDisabledChanged();
    void preferredMessengerChanged();

private:
    void startSlackIfConfigured();
    void startTelegramIfConfigured();
    // Ends the consume loop, stops and lets go of the adapter, lowers the connected flag.
    void tearDownSlack();
    void tearDownTelegram();
    void setSlackLink(MessengerLink link, const std::optional<QString>& problem = std::nullopt);
    // The next attempt's time as the adapter's pause says (none while it does not pause); `changed` is
    // told when it moved.
    static void followPause(bool pausing, qint64 nextAttemptAt, std::optional<QDateTime>& retryAt,
                            MessengerBridge* bridge, void (MessengerBridge::*changed)());
    // Says once that Slack refused a token, names it, and lets go of the adapter.
    void slackRefused(const SlackFailure& failure, bool botToken);
    // Audits a message an adapter dropped because it was written before the connection began, and tells
    // its sender once per connection (`answered` holds who was told).
    // Audits a link going down (once per outage, `downSince` then set) and coming back.
    void auditLinkChange(const QString& platform, bool up, std::optional<qint64>& downSince);
    void dropStaleMessage(const QString& platform, const IncomingMessage& message, QSet<QString>& answered);
    // Writes `changes` to the writable secrets; a change refused at once, or a write that failed, is
    // reported (`auditText`, `userText`). After a write that failed the flags read the secrets again and
    // `takenBack` runs; `saved` is told either way.
    bool writeSecrets(const QList<EnvFileSecretStore::Change>& changes, const QString& auditText,
                      const QString& userText, std::function<void()> takenBack, Saved saved = {});
    // Writes a messenger's off switch (`key`), reporting a failure under the messenger's `name`.
    bool writeOffSwitch(const QString& key, const QString& name, bool disabled,
                        std::function<void()> takenBack);
    // The token flags as the secrets now read, and the off switch down.
    void showSlackTokens();
    void showTelegramToken();
    // Every flag as the secrets read: after a write that failed was taken back.
    void showSecrets();
    // The list shown and the one the policy applies.
    void applyWhitelist(const Whitelist& whitelist);
    void setTelegramLink(MessengerLink link, const std::optional<QString>& problem = std::nullopt);
    MessengerInbox* makeInbox();
    void startRemoteSession(const IncomingMessage& message, const QString& alias,
                            const ProjectCatalogEntry& entry, Done done);
    void tryThreadCandidates(QList<MessengerPlatform> candidates, const QString& initialText,
                             std::function<void(std::optional<SlackThreadKey>)> done);
    void postThen(const SlackThreadKey& thread, const QString& text, Done done);

    Runtime& m_runtime;
    WhitelistFile m_whitelistFile;

    // Published.
    bool m_slackConnected = false;
    Whitelist m_whitelist;
    bool m_slackBotTokenSet = false;
    bool m_slackAppTokenSet = false;
    bool m_telegramConnected = false;
    MessengerLink m_slackLink = MessengerLink::off;
    MessengerLink m_telegramLink = MessengerLink::off;
    std::optional<QDateTime> m_slackRetryAt;
    std::optional<QDateTime> m_telegramRetryAt;
    std::optional<QString> m_slackProblem;
    // The secrets key of the Slack token refused while the link is `refused`.
    QString m_slackRefusedKey;
    std::optional<QString> m_telegramProblem;
    bool m_telegramBotTokenSet = false;
    bool m_slackDisabled = false;
    bool m_telegramDisabled = false;
    MessengerPlatform m_preferredMessenger = MessengerPlatform::slack;

    QHash<SlackThreadKey, QUuid> m_inAppThreads;
    QHash<QString, SlackThreadKey> m_activeTelegramSession;
    QPointer<SlackSocketAdapter> m_slackAdapter;
    // Stopped adapters whose connection is still closing; each frees itself when it has closed.
    QList<QPointer<QObject>> m_closingAdapters;
    QPointer<MessengerInbox> m_slackConsume;
    QPointer<TelegramBotAdapter> m_telegramAdapter;
    QPointer<MessengerInbox> m_telegramConsume;
    QNetworkAccessManager* m_urlSession = nullptr;
    // stop() began: a turn ended by the quit is not reported as failed.
    bool m_stopping = false;
    // Lines to threads whose turn the quit cut, still on their way.
    int m_quitPosts = 0;
    // Senders told of their dropped messages, for the running connection of each messenger.
    QSet<QString> m_slackStaleAnswered;
    QSet<QString> m_telegramStaleAnswered;
    std::optional<SlackThreadKey> m_telegramWizardMessage;
    // When the running link of each messenger went down, on the boot clock; none while it is up.
    std::optional<qint64> m_slackDownSince;
    std::optional<qint64> m_telegramDownSince;
};
