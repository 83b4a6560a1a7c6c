// Messenger configuration: the tokens and switches in the secrets, when each adapter is created, started
// and let go (at most one per messenger, each with one consume loop), and the whitelist.

#include "Runtime.h"

#include "runtime/MessengerInbox.h"

#include <core/AppPaths.h>
#include <core/AuditEvent.h>
#include <core/AuditLogger.h>
#include <core/Clock.h>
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

SlackSocketAdapter* Runtime::slackAdapter() const
{
    return m_slackAdapter;
}

TelegramBotAdapter* Runtime::telegramAdapter() const
{
    return m_telegramAdapter;
}

MessengerInbox* Runtime::makeInbox()
{
    const QPointer<Runtime> weak(this);
    return new MessengerInbox(
        [weak](const IncomingMessage& message, std::function<void()> done) {
            // Dropped once the controller is gone.
            if (!weak)
                return done();
            weak->handleIncoming(message, std::move(done));
        },
        this);
}

// --- Slack ------------------------------------------------------------------------------------------------

void Runtime::saveSlackTokens(const std::optional<QString>& botToken, const std::optional<QString>& appToken)
{
    if (const auto token = usableToken(botToken))
        m_writableSecrets->upsert(kSlackBotToken, *token);
    if (const auto token = usableToken(appToken))
        m_writableSecrets->upsert(kSlackAppToken, *token);
    assign(m_slackBotTokenSet, m_secrets.read(kSlackBotToken).has_value(), &Runtime::slackBotTokenSetChanged);
    assign(m_slackAppTokenSet, m_secrets.read(kSlackAppToken).has_value(), &Runtime::slackAppTokenSetChanged);
    m_writableSecrets->upsert(kSlackDisabled, std::nullopt);
    assign(m_slackDisabled, false, &Runtime::slackDisabledChanged);
    reconnectSlack();
}

void Runtime::clearSlackTokens()
{
    m_writableSecrets->upsert(kSlackBotToken, std::nullopt);
    m_writableSecrets->upsert(kSlackAppToken, std::nullopt);
    m_writableSecrets->upsert(kSlackDisabled, std::nullopt);
    // Read back rather than assumed: a token that another secrets file still holds keeps Slack running,
    // and the flags must say so.
    assign(m_slackBotTokenSet, m_secrets.read(kSlackBotToken).has_value(), &Runtime::slackBotTokenSetChanged);
    assign(m_slackAppTokenSet, m_secrets.read(kSlackAppToken).has_value(), &Runtime::slackAppTokenSetChanged);
    assign(m_slackDisabled, false, &Runtime::slackDisabledChanged);
    reconnectSlack();
}

void Runtime::setSlackDisabled(bool disabled)
{
    m_writableSecrets->upsert(kSlackDisabled, disabled ? std::optional<QString>(u"1"_s) : std::nullopt);
    assign(m_slackDisabled, disabled, &Runtime::slackDisabledChanged);
    reconnectSlack();
}

void Runtime::reconnectSlack()
{
    tearDownSlack();
    startSlackIfConfigured();
}

void Runtime::tearDownSlack()
{
    if (MessengerInbox* inbox = m_slackConsume) {
        m_slackConsume = nullptr;
        inbox->cancel();
        inbox->deleteLater();
    }
    if (SlackSocketAdapter* adapter = m_slackAdapter) {
        m_slackAdapter = nullptr;
        adapter->stop();
        // Freed once its connection has closed: freeing it now would cut the close handshake short.
        if (adapter->closing()) {
            m_closingAdapters.removeIf([](const QPointer<QObject>& gone) { return gone.isNull(); });
            m_closingAdapters.append(adapter);
            connect(adapter, &SlackSocketAdapter::closed, adapter, &QObject::deleteLater);
        } else {
            adapter->deleteLater();
        }
    }
    assign(m_slackConnected, false, &Runtime::slackConnectedChanged);
}

void Runtime::startSlackIfConfigured()
{
    if (m_slackDisabled) {
        m_auditLogger.log(AuditEvent::info(u"Slack disabled by user; skipping connect"_s));
        return;
    }
    const std::optional<QString> botToken = m_secrets.read(kSlackBotToken);
    const std::optional<QString> appToken = m_secrets.read(kSlackAppToken);
    if (!botToken || !appToken) {
        m_auditLogger.log(AuditEvent::info(u"Slack tokens not configured; Slack disabled"_s));
        return;
    }
    // A start while one runs replaces it: never two adapters or two loops for one messenger.
    tearDownSlack();
    auto* adapter =
        new SlackSocketAdapter(*botToken, *appToken, urlSession(), SlackWebAPI::defaultEndpoint(), this);
    m_slackAdapter = adapter;
    assign(m_slackConnected, true, &Runtime::slackConnectedChanged);
    MessengerInbox* inbox = makeInbox();
    m_slackConsume = inbox;
    connect(adapter, &SlackSocketAdapter::messageReceived, inbox, &MessengerInbox::take);
    adapter->start();
}

// --- Telegram ---------------------------------------------------------------------------------------------

void Runtime::saveTelegramToken(const std::optional<QString>& token)
{
    if (const auto usable = usableToken(token))
        m_writableSecrets->upsert(kTelegramBotToken, *usable);
    assign(m_telegramBotTokenSet, m_secrets.read(kTelegramBotToken).has_value(),
           &Runtime::telegramBotTokenSetChanged);
    m_writableSecrets->upsert(kTelegramDisabled, std::nullopt);
    assign(m_telegramDisabled, false, &Runtime::telegramDisabledChanged);
    reconnectTelegram();
}

void Runtime::clearTelegramToken()
{
    m_writableSecrets->upsert(kTelegramBotToken, std::nullopt);
    m_writableSecrets->upsert(kTelegramDisabled, std::nullopt);
    assign(m_telegramBotTokenSet, m_secrets.read(kTelegramBotToken).has_value(),
           &Runtime::telegramBotTokenSetChanged);
    assign(m_telegramDisabled, false, &Runtime::telegramDisabledChanged);
    reconnectTelegram();
}

void Runtime::setTelegramDisabled(bool disabled)
{
    m_writableSecrets->upsert(kTelegramDisabled, disabled ? std::optional<QString>(u"1"_s) : std::nullopt);
    assign(m_telegramDisabled, disabled, &Runtime::telegramDisabledChanged);
    reconnectTelegram();
}

void Runtime::reconnectTelegram()
{
    tearDownTelegram();
    startTelegramIfConfigured();
}

void Runtime::tearDownTelegram()
{
    if (MessengerInbox* inbox = m_telegramConsume) {
        m_telegramConsume = nullptr;
        inbox->cancel();
        inbox->deleteLater();
    }
    if (TelegramBotAdapter* adapter = m_telegramAdapter) {
        m_telegramAdapter = nullptr;
        adapter->stop();
        adapter->deleteLater();
    }
    assign(m_telegramConnected, false, &Runtime::telegramConnectedChanged);
}

void Runtime::startTelegramIfConfigured()
{
    if (m_telegramDisabled) {
        m_auditLogger.log(AuditEvent::info(u"Telegram disabled by user; skipping connect"_s));
        return;
    }
    const std::optional<QString> token = m_secrets.read(kTelegramBotToken);
    if (!token) {
        m_auditLogger.log(AuditEvent::info(u"Telegram token not configured; Telegram disabled"_s));
        return;
    }
    tearDownTelegram();
    auto* adapter = new TelegramBotAdapter(
        *token, TelegramBotAPI(urlSession(), TelegramBotAPI::configuredEndpoint()), Clock::now(), this);
    m_telegramAdapter = adapter;
    assign(m_telegramConnected, true, &Runtime::telegramConnectedChanged);
    MessengerInbox* inbox = makeInbox();
    m_telegramConsume = inbox;
    // Button presses (the callback stream) are not read: nothing remote may answer a prompt.
    connect(adapter, &TelegramBotAdapter::messageReceived, inbox, &MessengerInbox::take);
    connect(adapter, &TelegramBotAdapter::updateSkipped, this, [this](std::optional<qint64> updateId) {
        m_auditLogger.log(AuditEvent::systemError(
            u"telegram: update "_s + (updateId ? QString::number(*updateId) : u"(id unreadable)"_s) +
            u" could not be decoded; skipped"_s));
    });
    adapter->start();
}

// --- Where the tokens come from -------------------------------------------------------------------------

std::optional<QString> Runtime::secretSource(const QString& key) const
{
    const auto file = std::dynamic_pointer_cast<const EnvFileSecretStore>(m_secrets.supplierOf(key));
    if (!file)
        return std::nullopt;
    return QFileInfo(file->url()).absoluteFilePath();
}

QString Runtime::tokenSourcesAuditText() const
{
    // A secrets.env in the folder the application was started from wins over the application's own, so
    // the file behind each token is worth a line.
    QStringList parts;
    for (const QString& key : {kSlackBotToken, kSlackAppToken, kTelegramBotToken}) {
        const std::optional<QString> source = secretSource(key);
        parts.append(key + (source ? u" from "_s + *source : u" not set"_s));
    }
    return u"messenger tokens: "_s + parts.join(u", "_s);
}

// --- Whitelist and preference -------------------------------------------------------------------------

void Runtime::setWhitelist(const Whitelist& whitelist)
{
    assign(m_whitelist, whitelist, &Runtime::whitelistChanged);
    m_policy->updateWhitelist(whitelist);
    // A failed save keeps the new list in force in memory; the file keeps the old one. Loading first lets
    // the file owner keep a copy of a damaged file before it is replaced.
    WhitelistFile file(QDir(AppPaths::appSupportDir()).filePath(u"whitelist.json"_s));
    (void)file.load();
    (void)file.save(whitelist);
}

void Runtime::addWhitelistTelegramUser(const QString& userId)
{
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty())
        return;
    Whitelist updated = m_whitelist;
    updated.allowedTelegramUserIds.insert(trimmed);
    setWhitelist(updated);
}

void Runtime::setPreferredMessenger(MessengerPlatform platform)
{
    assign(m_preferredMessenger, platform, &Runtime::preferredMessengerChanged);
}
