// Messenger configuration: the tokens and switches in the secrets, when each adapter is created, started
// and let go (at most one per messenger, each with one consume loop), and the whitelist.

#include "runtime/MessengerBridge.h"
#include "runtime/PublishedField.h"

#include "runtime/Runtime.h"

#include "runtime/MessengerInbox.h"

#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/process/Clock.h>
#include <core/storage/AppPaths.h>
#include <messenger/MessengerProblem.h>
#include <messenger/policy/PolicyEngine.h>
#include <messenger/policy/WhitelistFile.h>
#include <messenger/slack/SlackSocketAdapter.h>
#include <messenger/slack/SlackWebAPI.h>
#include <messenger/telegram/TelegramBotAPI.h>
#include <messenger/telegram/TelegramBotAdapter.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Turns the stored messenger secrets into running connections and keeps the bridge's flags, link
// states and whitelist in step with what is stored. A settings change first goes to the secrets
// store. Once accepted, it is shown in the flags and the messenger is torn down and started again,
// before the disk write has been confirmed. If that write fails later, the flags are read afresh
// and the messenger reconnects on the former settings. An adapter's signals move its link between
// connecting, connected, retrying and refused, while its messages go through an inbox to the
// inbound handler. Slack and Telegram follow the same pattern but keep separate state.
const QString kSlackBotToken = u"SLACK_BOT_TOKEN"_s;
const QString kSlackAppToken = u"SLACK_APP_TOKEN"_s;
const QString kTelegramBotToken = u"TELEGRAM_BOT_TOKEN"_s;
const QString kSlackDisabled = u"VORN_SLACK_DISABLED"_s;
const QString kTelegramDisabled = u"VORN_TELEGRAM_DISABLED"_s;

// A given token, trimmed; nothing for a missing or blank one.
std::optional<QString> usableToken(const std::optional<QString>& token)
{
    if (!token)
        return std::nullopt;
    const QString trimmed = token->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// Null while no adapter is held: before a start, while the messenger is off, and after a refusal.
// A reconnect replaces the adapter, so a caller should not hold on to the pointer.
SlackSocketAdapter* MessengerBridge::slackAdapter() const
{
    return m_slackAdapter;
}

TelegramBotAdapter* MessengerBridge::telegramAdapter() const
{
    return m_telegramAdapter;
}

MessengerInbox* MessengerBridge::makeInbox()
{
    // The weak pointer lets a message that comes through late find out that the bridge is gone.
    // Even then done is called, so whoever waits for the end of this message is told.
    const QPointer<MessengerBridge> weak(this);
    return new MessengerInbox(
        [weak](const IncomingMessage& message, std::function<void()> done) {
            // Dropped once the bridge is gone.
            if (!weak)
                return done();
            weak->handleIncoming(message, std::move(done));
        },
        this);
}

// The outcome comes in two steps. The return value says whether the store took the change, and
// callers update flags and reconnect on true. The callback later says whether the write succeeded,
// and undoes the change if not. On a false return this method runs neither takenBack nor saved, so
// the caller has to act on the result itself.
bool MessengerBridge::writeSecrets(const QList<EnvFileSecretStore::Change>& changes, const QString& auditText,
                                   const QString& userText, std::function<void()> takenBack, Saved saved)
{
    // The secrets outlive the bridge: what they tell later reaches it only while it is there.
    auto accepted = m_runtime.writableSecrets().upsertAll(
        changes, [bridge = QPointer(this), auditText, userText, takenBack = std::move(takenBack),
                  saved](const std::optional<QString>& error) {
            // The takenBack functions passed in this file capture a plain this, so they may run
            // only after this check has found the bridge alive.
            if (!bridge)
                return;
            if (error) {
                bridge->m_runtime.reportSaveFailure(auditText, userText, *error);
                // The secrets read as they did before the change, and the messenger follows them again.
                bridge->showSecrets();
                // Must follow showSecrets: takenBack reconnects, and the start looks at the
                // disabled flag. With the flag still at its rejected value, the messenger would be
                // started or skipped on the wrong setting.
                if (takenBack)
                    takenBack();
            }
            // Called for success and failure alike, and on failure only after the former settings
            // are back, so the receiver sees the final state.
            if (saved)
                saved(!error);
        });
    // The store turned the change down at once. No flag has been changed and no link touched yet,
    // so reporting is enough and nothing has to be put back.
    if (!accepted)
        m_runtime.reportSaveFailure(auditText, userText, accepted.error());
    return accepted.has_value();
}

// Off is stored as the value "1" and on as the absence of the key. Turning Slack off writes
// VORN_SLACK_DISABLED=1; turning it on removes that entry. The tokens are left alone either way,
// so the messenger can come back without entering them again.
bool MessengerBridge::writeOffSwitch(const QString& key, const QString& name, bool disabled,
                                     std::function<void()> takenBack)
{
    return writeSecrets({{key, disabled ? std::optional<QString>(u"1"_s) : std::nullopt}},
                        u"secrets save failed ("_s + name + (disabled ? u" off): "_s : u" on): "_s),
                        name + (disabled ? u" 끄기를"_s : u" 켜기를"_s) +
                            u" secrets.env에 저장하지 못해 연결을 그대로 두었습니다."_s,
                        std::move(takenBack));
}

// Reads all five settings back from the combined secrets and changes flags only; connecting is
// left to the caller.
void MessengerBridge::showSecrets()
{
    const CompositeSecretStore& secrets = m_runtime.secrets();
    publishField(this, m_slackBotTokenSet, secrets.read(kSlackBotToken).has_value(),
                 &MessengerBridge::slackBotTokenSetChanged);
    publishField(this, m_slackAppTokenSet, secrets.read(kSlackAppToken).has_value(),
                 &MessengerBridge::slackAppTokenSetChanged);
    publishField(this, m_telegramBotTokenSet, secrets.read(kTelegramBotToken).has_value(),
                 &MessengerBridge::telegramBotTokenSetChanged);
    // Only the exact value "1" means off. A missing key, "0" or "true" all leave the messenger
    // enabled.
    publishField(this, m_slackDisabled, secrets.read(kSlackDisabled) == u"1"_s,
                 &MessengerBridge::slackDisabledChanged);
    publishField(this, m_telegramDisabled, secrets.read(kTelegramDisabled) == u"1"_s,
                 &MessengerBridge::telegramDisabledChanged);
}

// Answers from the settings, not from the link: a messenger that is retrying or refused still
// counts as set up. Slack needs both tokens, so a bot token alone gives false unless Telegram is
// ready.
bool MessengerBridge::messengerSetUp() const
{
    const bool slack = !m_slackDisabled && m_slackBotTokenSet && m_slackAppTokenSet;
    const bool telegram = !m_telegramDisabled && m_telegramBotTokenSet;
    return slack || telegram;
}

// --- Slack ------------------------------------------------------------------------------------------------

bool MessengerBridge::saveSlackTokens(const std::optional<QString>& botToken,
                                      const std::optional<QString>& appToken, const QString& failureText,
                                      Saved saved)
{
    // A missing or blank token adds no change, so the stored one stays. With a bot token of " abc
    // " and an empty app token, "abc" is written and the app token is left as it was.
    QList<EnvFileSecretStore::Change> changes;
    if (const auto token = usableToken(botToken))
        changes.append({kSlackBotToken, *token});
    if (const auto token = usableToken(appToken))
        changes.append({kSlackAppToken, *token});
    // Saving also lifts the off switch, even when both token fields were blank; otherwise the
    // reconnect below would stop at the disabled check.
    changes.append({kSlackDisabled, std::nullopt});
    if (!writeSecrets(
            changes, u"secrets save failed (Slack tokens): "_s,
            failureText.isEmpty()
                ? u"Slack 토큰을 secrets.env에 저장하지 못해 연결 설정을 바꾸지 않았습니다."_s
                : failureText,
            [this] { reconnectSlack(); }, std::move(saved)))
        return false;
    // The flags come before the reconnect because startSlackIfConfigured decides by
    // m_slackDisabled. The other order would skip the connection after a save that had just turned
    // Slack on.
    showSlackTokens();
    reconnectSlack();
    return true;
}

// Read back rather than assumed: a token that another secrets file still holds keeps Slack running, and
// the flags must say so.
void MessengerBridge::showSlackTokens()
{
    publishField(this, m_slackBotTokenSet, m_runtime.secrets().read(kSlackBotToken).has_value(),
                 &MessengerBridge::slackBotTokenSetChanged);
    publishField(this, m_slackAppTokenSet, m_runtime.secrets().read(kSlackAppToken).has_value(),
                 &MessengerBridge::slackAppTokenSetChanged);
    publishField(this, m_slackDisabled, false, &MessengerBridge::slackDisabledChanged);
}

// Ends in a reconnect rather than a plain teardown, since another secrets source may still supply
// both tokens. If it does, Slack starts again on those; if not, the start logs that tokens are
// missing and the link stays off.
bool MessengerBridge::clearSlackTokens()
{
    if (!writeSecrets(
            {{kSlackBotToken, std::nullopt}, {kSlackAppToken, std::nullopt}, {kSlackDisabled, std::nullopt}},
            u"secrets save failed (Slack tokens cleared): "_s,
            u"secrets.env에서 Slack 토큰을 지우지 못해 연결 설정을 바꾸지 않았습니다."_s,
            [this] { reconnectSlack(); }))
        return false;
    showSlackTokens();
    reconnectSlack();
    return true;
}

bool MessengerBridge::setSlackDisabled(bool disabled)
{
    // A refused write leaves both the flag and the running connection as they were.
    if (!writeOffSwitch(kSlackDisabled, u"Slack"_s, disabled, [this] { reconnectSlack(); }))
        return false;
    publishField(this, m_slackDisabled, disabled, &MessengerBridge::slackDisabledChanged);
    reconnectSlack();
    return true;
}

void MessengerBridge::reconnectSlack()
{
    // The start also tears down, but only after its early returns. Without this call, turning
    // Slack off or removing its tokens would leave the old adapter running.
    tearDownSlack();
    startSlackIfConfigured();
}

void MessengerBridge::tearDownSlack()
{
    // The inbox goes first, so messages still queued or arriving while the adapter stops are not
    // taken up by a cancelled loop's successor.
    if (MessengerInbox* inbox = m_slackConsume) {
        m_slackConsume = nullptr;
        inbox->cancel();
        inbox->deleteLater();
    }
    if (SlackSocketAdapter* adapter = m_slackAdapter) {
        // Cleared before stop, so a signal raised while stopping fails the adapter comparison in
        // the handlers and cannot change the link state.
        m_slackAdapter = nullptr;
        adapter->stop();
        // Freed once its connection has closed: freeing it now would cut the close handshake short.
        if (adapter->closing()) {
            // The list holds adapters that are still closing. Entries whose adapter has since been
            // deleted have become null and are dropped here, so repeated reconnects do not make
            // the list grow without end.
            m_closingAdapters.removeIf([](const QPointer<QObject>& gone) { return gone.isNull(); });
            m_closingAdapters.append(adapter);
            // The adapter is its own context object, so this still works after the bridge has let
            // go of its pointer and started a new adapter.
            connect(adapter, &SlackSocketAdapter::closed, adapter, &QObject::deleteLater);
        } else {
            // Deferred because a teardown can run inside the adapter's own refused signal;
            // deleting the sender there would leave it returning into freed memory.
            adapter->deleteLater();
        }
    }
    setSlackLink(MessengerLink::off);
}

// Turns the adapter's next attempt, given on the boot clock, into a wall-clock time that can be
// shown. With nextAttemptAt 65000 and bootMillis 60000, the result is now plus 5 seconds. A moment
// already past gives now, and no pause gives an empty value.
void MessengerBridge::followPause(bool pausing, qint64 nextAttemptAt, std::optional<QDateTime>& retryAt,
                                  MessengerBridge* bridge, void (MessengerBridge::*changed)())
{
    std::optional<QDateTime> next;
    if (pausing)
        next = Clock::now().addMSecs(std::max<qint64>(0, nextAttemptAt - Clock::bootMillis()));
    // Stays silent when nothing changed, for instance when an attempt begins and no pause had been
    // shown.
    if (next == retryAt)
        return;
    retryAt = next;
    emit(bridge->*changed)();
}

void MessengerBridge::setSlackLink(MessengerLink link, const std::optional<QString>& problem)
{
    // A pause belongs to the adapter whose link this is: any other state ends it.
    if (link != MessengerLink::retrying && std::exchange(m_slackRetryAt, std::nullopt))
        emit slackRetryAtChanged();
    // Compared before the fields are overwritten. A new problem text counts as a change even when
    // the link state stays the same.
    const bool changed = m_slackLink != link || m_slackProblem != problem;
    m_slackLink = link;
    m_slackProblem = problem;
    publishField(this, m_slackConnected, link == MessengerLink::connected,
                 &MessengerBridge::slackConnectedChanged);
    // Sent after link, problem and connected flag are all set, so a listener that reads them
    // together gets a matching set.
    if (changed)
        emit slackLinkChanged();
}

void MessengerBridge::startSlackIfConfigured()
{
    // Nothing is connected again once the quit has stopped the links (a secrets write that failed meanwhile
    // puts the settings back, not the link).
    if (m_stopping)
        return;
    if (m_slackDisabled) {
        m_runtime.auditLogger().log(AuditEvent::info(u"Slack disabled by user; skipping connect"_s));
        return;
    }
    // The tokens come from the store and not from the flags, which only record whether a token
    // exists.
    const std::optional<QString> botToken = m_runtime.secrets().read(kSlackBotToken);
    const std::optional<QString> appToken = m_runtime.secrets().read(kSlackAppToken);
    if (!botToken || !appToken) {
        m_runtime.auditLogger().log(AuditEvent::info(u"Slack tokens not configured; Slack disabled"_s));
        return;
    }
    // A start while one runs replaces it: never two adapters or two loops for one messenger.
    tearDownSlack();
    auto* adapter =
        new SlackSocketAdapter(*botToken, *appToken, urlSession(), SlackWebAPI::defaultEndpoint(), this);
    m_slackAdapter = adapter;
    // Connected only once Slack has taken the app-level token, by greeting the socket.
    setSlackLink(MessengerLink::connecting);
    MessengerInbox* inbox = makeInbox();
    m_slackConsume = inbox;
    // Needs no check for the current adapter, unlike the handlers below: each adapter has its own
    // inbox, and the teardown cancels that inbox.
    connect(adapter, &SlackSocketAdapter::messageReceived, inbox, &MessengerInbox::take);
    // An outage of the previous adapter ends with it. Otherwise the new adapter's first linkUp
    // would be audited as a recovery, with the time of the old outage.
    m_slackDownSince.reset();
    connect(adapter, &SlackSocketAdapter::linkUp, this, [this, adapter] {
        // A replaced adapter may live on while its connection closes. Its late signals must not
        // alter the state of its successor.
        if (adapter != m_slackAdapter)
            return;
        auditLinkChange(u"slack"_s, true, m_slackDownSince);
        setSlackLink(MessengerLink::connected);
    });
    connect(adapter, &SlackSocketAdapter::linkDown, this, [this, adapter] {
        if (adapter != m_slackAdapter)
            return;
        auditLinkChange(u"slack"_s, false, m_slackDownSince);
        setSlackLink(MessengerLink::retrying);
    });
    // What the panes and the tray say follows what the adapter does: a pause until a time, or an attempt.
    connect(adapter, &SlackSocketAdapter::pauseChanged, this, [this, adapter] {
        if (adapter == m_slackAdapter && m_slackLink == MessengerLink::retrying)
            followPause(adapter->pausing(), adapter->nextAttemptAt(), m_slackRetryAt, this,
                        &MessengerBridge::slackRetryAtChanged);
    });
    m_slackStaleAnswered.clear();
    connect(adapter, &SlackSocketAdapter::staleMessageDropped, this,
            [this, adapter](const IncomingMessage& message) {
                if (adapter == m_slackAdapter)
                    dropStaleMessage(u"slack"_s, message, m_slackStaleAnswered);
            });
    connect(adapter, &SlackSocketAdapter::refused, this,
            [this, adapter](const SlackFailure& failure, bool botToken) {
                if (adapter == m_slackAdapter)
                    slackRefused(failure, botToken);
            });
    // Started last, when the signals are connected and the link shows connecting, so nothing the
    // adapter reports at once is lost or overwritten.
    adapter->start();
}

void MessengerBridge::slackRefused(const SlackFailure& failure, bool botToken)
{
    // Said once; no adapter runs on a refused token until the user connects again.
    m_runtime.auditLogger().log(AuditEvent::systemError(
        (botToken ? u"Slack refused the bot token: "_s : u"Slack refused the app-level token: "_s) +
        failure.description()));
    tearDownSlack();
    // Set after the teardown, which puts the link to off and clears the problem. The key is kept
    // because Slack has two tokens and tokenRefused must tell which one was turned down.
    m_slackRefusedKey = botToken ? kSlackBotToken : kSlackAppToken;
    setSlackLink(MessengerLink::refused,
                 MessengerProblem::slack(failure, botToken ? u"Bot Token"_s : u"App-Level Token"_s));
    m_runtime.refreshAuditWriteFailure();
}

// downSince both marks an open outage and holds its start. Down at 10000 ms writes one line,
// further downs write none, and up at 73500 ms writes "after 63 s" and clears it. The first linkUp
// of a fresh connection finds it empty and writes nothing.
void MessengerBridge::auditLinkChange(const QString& platform, bool up, std::optional<qint64>& downSince)
{
    // An outage is written when it begins and when it ends, with how long it lasted; the attempts between
    // are not.
    if (!up) {
        if (downSince)
            return;
        downSince = Clock::bootMillis();
        m_runtime.auditLogger().log(AuditEvent::systemError(platform + u": link down; reconnecting"_s));
    } else {
        if (!downSince)
            return;
        const qint64 seconds = std::max<qint64>(0, (Clock::bootMillis() - *downSince) / 1000);
        downSince.reset();
        m_runtime.auditLogger().log(
            AuditEvent::info(platform + u": link back up after "_s + QString::number(seconds) + u" s"_s));
    }
    m_runtime.refreshAuditWriteFailure();
}

void MessengerBridge::expectTelegramWizardMessage(const std::optional<SlackThreadKey>& message)
{
    m_telegramWizardMessage = message;
}

void MessengerBridge::dropStaleMessage(const QString& platform, const IncomingMessage& message,
                                       QSet<QString>& answered)
{
    // The test message the connect wizard asked for ("hi") was sent before this connection, as were any tries
    // before it: it is answered as the wizard's last step says, with how to start a session.
    if (const std::optional<SlackThreadKey>& wizard = m_telegramWizardMessage;
        wizard && message.thread.platform == MessengerPlatform::telegram &&
        message.thread.channelId == wizard->channelId) {
        // The flag matters because toLongLong gives 0 for unreadable text, and 0 would pass the
        // comparison below as an early wizard message.
        bool known = false;
        const qint64 id = message.thread.threadTs.toLongLong(&known);
        // With a wizard message of id 40, id 38 is only logged, id 40 is logged and answered, and
        // id 41 falls through to the ordinary stale handling.
        if (known && id <= wizard->threadTs.toLongLong()) {
            m_runtime.auditLogger().log(AuditEvent::info(u"telegram: message from "_s + message.userId +
                                                         u" was sent for the connect wizard"_s));
            if (id == wizard->threadTs.toLongLong()) {
                // Forgotten once answered, so the guidance is sent a single time and later stale
                // messages in this chat are treated like others.
                m_telegramWizardMessage.reset();
                reportUnmappedMessage(message);
            }
            return;
        }
    }
    m_runtime.auditLogger().log(
        AuditEvent::messageBlocked(message.thread, platform + u": message from "_s + message.userId +
                                                       u" was sent before the connection began; dropped"_s));
    m_runtime.refreshAuditWriteFailure();
    // Told once per connection, so a backlog of many messages is not answered many times; a stranger is
    // not told that anyone listens.
    if (!m_runtime.policy()->authorizeSender(message) || answered.contains(message.userId))
        return;
    answered.insert(message.userId);
    postToThread(message.thread, staleMessageText());
}

QString MessengerBridge::staleMessageText()
{
    return u"⏸ Vorn이 연결되지 않은 동안 보낸 메시지는 실행하지 않았어요. 필요하면 지금 다시 보내주세요."_s;
}

// Telegram has one token, so its refused link is answer enough. For Slack the key must also be the
// one recorded at the refusal; the other token is not blamed.
bool MessengerBridge::tokenRefused(const QString& secretKey) const
{
    if (secretKey == kTelegramBotToken)
        return m_telegramLink == MessengerLink::refused;
    return m_slackLink == MessengerLink::refused && secretKey == m_slackRefusedKey;
}

// --- Telegram ---------------------------------------------------------------------------------------------

bool MessengerBridge::saveTelegramToken(const std::optional<QString>& token, const QString& failureText,
                                        Saved saved)
{
    QList<EnvFileSecretStore::Change> changes;
    if (const auto usable = usableToken(token))
        changes.append({kTelegramBotToken, *usable});
    // As with Slack, saving turns the messenger back on, and a blank token keeps the stored one.
    changes.append({kTelegramDisabled, std::nullopt});
    if (!writeSecrets(
            changes, u"secrets save failed (Telegram token): "_s,
            failureText.isEmpty()
                ? u"Telegram 토큰을 secrets.env에 저장하지 못해 연결 설정을 바꾸지 않았습니다."_s
                : failureText,
            [this] { reconnectTelegram(); }, std::move(saved)))
        return false;
    showTelegramToken();
    reconnectTelegram();
    return true;
}

bool MessengerBridge::clearTelegramToken()
{
    // Forgotten before the write, so it stays forgotten even when the secrets cannot be changed.
    m_telegramWizardMessage.reset();
    if (!writeSecrets({{kTelegramBotToken, std::nullopt}, {kTelegramDisabled, std::nullopt}},
                      u"secrets save failed (Telegram token cleared): "_s,
                      u"secrets.env에서 Telegram 토큰을 지우지 못해 연결 설정을 바꾸지 않았습니다."_s,
                      [this] { reconnectTelegram(); }))
        return false;
    showTelegramToken();
    reconnectTelegram();
    return true;
}

void MessengerBridge::showTelegramToken()
{
    publishField(this, m_telegramBotTokenSet, m_runtime.secrets().read(kTelegramBotToken).has_value(),
                 &MessengerBridge::telegramBotTokenSetChanged);
    publishField(this, m_telegramDisabled, false, &MessengerBridge::telegramDisabledChanged);
}

bool MessengerBridge::setTelegramDisabled(bool disabled)
{
    if (!writeOffSwitch(kTelegramDisabled, u"Telegram"_s, disabled, [this] { reconnectTelegram(); }))
        return false;
    publishField(this, m_telegramDisabled, disabled, &MessengerBridge::telegramDisabledChanged);
    reconnectTelegram();
    return true;
}

void MessengerBridge::reconnectTelegram()
{
    // Needed ahead of the start for the same reason as with Slack: a start that returns early
    // would leave the old adapter polling.
    tearDownTelegram();
    startTelegramIfConfigured();
}

void MessengerBridge::tearDownTelegram()
{
    if (MessengerInbox* inbox = m_telegramConsume) {
        m_telegramConsume = nullptr;
        inbox->cancel();
        inbox->deleteLater();
    }
    if (TelegramBotAdapter* adapter = m_telegramAdapter) {
        m_telegramAdapter = nullptr;
        adapter->stop();
        // Not held back for a closing connection as Slack's adapter is, but still deferred, since
        // the refused handler tears down from within the adapter's signal.
        adapter->deleteLater();
    }
    setTelegramLink(MessengerLink::off);
}

void MessengerBridge::setTelegramLink(MessengerLink link, const std::optional<QString>& problem)
{
    if (link != MessengerLink::retrying && std::exchange(m_telegramRetryAt, std::nullopt))
        emit telegramRetryAtChanged();
    const bool changed = m_telegramLink != link || m_telegramProblem != problem;
    m_telegramLink = link;
    m_telegramProblem = problem;
    publishField(this, m_telegramConnected, link == MessengerLink::connected,
                 &MessengerBridge::telegramConnectedChanged);
    if (changed)
        emit telegramLinkChanged();
}

void MessengerBridge::startTelegramIfConfigured()
{
    // Nothing is connected again once the quit has stopped the links (a secrets write that failed meanwhile
    // puts the settings back, not the link).
    if (m_stopping)
        return;
    if (m_telegramDisabled) {
        m_runtime.auditLogger().log(AuditEvent::info(u"Telegram disabled by user; skipping connect"_s));
        return;
    }
    const std::optional<QString> token = m_runtime.secrets().read(kTelegramBotToken);
    if (!token) {
        m_runtime.auditLogger().log(AuditEvent::info(u"Telegram token not configured; Telegram disabled"_s));
        return;
    }
    tearDownTelegram();
    auto* adapter = new TelegramBotAdapter(
        *token, TelegramBotAPI(urlSession(), TelegramBotAPI::configuredEndpoint()), Clock::now(), this);
    m_telegramAdapter = adapter;
    // Connected only once Telegram has answered a poll, so it knows the token.
    setTelegramLink(MessengerLink::connecting);
    m_telegramDownSince.reset();
    connect(adapter, &TelegramBotAdapter::linkUp, this, [this, adapter] {
        if (adapter != m_telegramAdapter)
            return;
        auditLinkChange(u"telegram"_s, true, m_telegramDownSince);
        setTelegramLink(MessengerLink::connected);
    });
    connect(adapter, &TelegramBotAdapter::linkDown, this, [this, adapter] {
        if (adapter != m_telegramAdapter)
            return;
        auditLinkChange(u"telegram"_s, false, m_telegramDownSince);
        setTelegramLink(MessengerLink::retrying);
    });
    connect(adapter, &TelegramBotAdapter::pauseChanged, this, [this, adapter] {
        if (adapter == m_telegramAdapter && m_telegramLink == MessengerLink::retrying)
            followPause(adapter->pausing(), adapter->nextAttemptAt(), m_telegramRetryAt, this,
                        &MessengerBridge::telegramRetryAtChanged);
    });
    connect(adapter, &TelegramBotAdapter::refused, this, [this, adapter](const TelegramFailure& failure) {
        if (adapter != m_telegramAdapter)
            return;
        m_runtime.auditLogger().log(
            AuditEvent::systemError(u"Telegram refused the bot token: "_s + failure.description()));
        tearDownTelegram();
        // After the teardown, whose off state would otherwise replace the refusal and its
        // explanation.
        setTelegramLink(MessengerLink::refused, MessengerProblem::telegram(failure));
        m_runtime.refreshAuditWriteFailure();
    });
    MessengerInbox* inbox = makeInbox();
    m_telegramConsume = inbox;
    // Button presses (the callback stream) are not read: nothing remote may answer a prompt.
    connect(adapter, &TelegramBotAdapter::messageReceived, inbox, &MessengerInbox::take);
    m_telegramStaleAnswered.clear();
    connect(adapter, &TelegramBotAdapter::staleMessageDropped, this,
            [this, adapter](const IncomingMessage& message) {
                if (adapter == m_telegramAdapter)
                    dropStaleMessage(u"telegram"_s, message, m_telegramStaleAnswered);
            });
    // No check for the current adapter here: the handler writes an audit line and touches no link
    // state.
    connect(adapter, &TelegramBotAdapter::updateSkipped, this, [this](std::optional<qint64> updateId) {
        m_runtime.auditLogger().log(AuditEvent::systemError(
            u"telegram: update "_s + (updateId ? QString::number(*updateId) : u"(id unreadable)"_s) +
            u" could not be decoded; skipped"_s));
    });
    adapter->start();
}

// --- Where the tokens come from -------------------------------------------------------------------------

std::optional<QString> MessengerBridge::secretSource(const QString& key) const
{
    // The cast gives null both when no store supplies the key and when the supplier is not an env
    // file, so an empty result means that there is no file to name.
    const auto file =
        std::dynamic_pointer_cast<const EnvFileSecretStore>(m_runtime.secrets().supplierOf(key));
    if (!file)
        return std::nullopt;
    return QFileInfo(file->url()).absoluteFilePath();
}

QString MessengerBridge::tokenSourcesAuditText() const
{
    // A secrets.env in the folder the application was started from wins over the application's own, so
    // the file behind each token is worth a line.
    QStringList parts;
    // Key names and file paths go into the text, not the token values.
    for (const QString& key : {kSlackBotToken, kSlackAppToken, kTelegramBotToken}) {
        const std::optional<QString> source = secretSource(key);
        parts.append(key + (source ? u" from "_s + *source : u" not set"_s));
    }
    return u"messenger tokens: "_s + parts.join(u", "_s);
}

// --- Whitelist and preference -------------------------------------------------------------------------

void MessengerBridge::setWhitelist(const Whitelist& whitelist, const QString& failureText, Saved saved)
{
    // A change that does not reach the disk would be undone at the next start, so it is undone now too.
    m_whitelistFile.save(whitelist, [this, failureText, saved](const StateFileWriter::Outcome& failure) {
        if (failure) {
            m_runtime.reportSaveFailure(
                u"whitelist save failed: "_s,
                failureText.isEmpty()
                    ? u"허용 목록(whitelist.json)을 저장하지 못해 바꾸지 않았습니다. 이전 목록이 "
                      u"그대로 적용됩니다."_s
                    : failureText,
                failure->message);
            // Puts back the list the file object holds as stored, in the policy engine as well as
            // in the published field.
            applyWhitelist(m_whitelistFile.stored());
        }
        if (saved)
            saved(!failure);
    });
    // Takes effect right away, without waiting for the disk; the callback above undoes it if the
    // save fails.
    applyWhitelist(whitelist);
}

void MessengerBridge::applyWhitelist(const Whitelist& whitelist)
{
    // The published list and the one the policy engine judges by are changed together here, so
    // what is shown matches what is enforced.
    publishField(this, m_whitelist, whitelist, &MessengerBridge::whitelistChanged);
    m_runtime.policy()->updateWhitelist(whitelist);
}

void MessengerBridge::addWhitelistTelegramUser(const QString& userId, const QString& failureText, Saved saved)
{
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty()) {
        // A blank id is reported as success, since there was nothing to save and nothing failed.
        if (saved)
            saved(true);
        return;
    }
    // Works on a copy, so the other entries are kept and m_whitelist changes only through
    // applyWhitelist.
    Whitelist updated = m_whitelist;
    updated.allowedTelegramUserIds.insert(trimmed);
    setWhitelist(updated, failureText, std::move(saved));
}

void MessengerBridge::setPreferredMessenger(MessengerPlatform platform)
{
    // Changes the published value only; nothing is written to disk here.
    publishField(this, m_preferredMessenger, platform, &MessengerBridge::preferredMessengerChanged);
}
