// The bridge's construction, start and stop; the configuration, the inbound road and the threads live in
// MessengerBridgeConfig.cpp, MessengerBridgeInbound.cpp and MessengerBridgeThreads.cpp.

#include "runtime/MessengerBridge.h"

#include "runtime/MessengerInbox.h"
#include "runtime/Runtime.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/storage/AppPaths.h>

#include <QDir>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

MessengerBridge::MessengerBridge(Runtime& runtime, QObject* parent)
    : QObject(parent), m_runtime(runtime),
      m_whitelistFile(QDir(AppPaths::appSupportDir()).filePath(u"whitelist.json"_s))
{
    // What of the whitelist cannot be read allows nobody, which is safe; the user is told why once started.
    m_whitelist = m_whitelistFile.load();
    if (const std::optional<QString> error = m_whitelistFile.loadError()) {
        // Some ids could be read: those senders stay allowed.
        const bool partial = m_whitelist != Whitelist::empty();
        m_runtime.auditLogger().log(AuditEvent::systemError(
            u"whitelist load failed: "_s + *error +
            (partial ? u" — the ids that could be read are allowed, the others refused"_s
                     : u" — every remote sender is refused"_s)));
        m_runtime.noteUnreadableStateFile(
            u"whitelist.json"_s, *error,
            partial ? u"읽은 발신자만 허용하고, 읽지 못한 항목의 발신자는 거부합니다."_s
                    : u"Slack·Telegram의 모든 원격 발신자를 거부합니다."_s);
    }

    const CompositeSecretStore& secrets = m_runtime.secrets();
    m_slackBotTokenSet = secrets.read(u"SLACK_BOT_TOKEN"_s).has_value();
    m_slackAppTokenSet = secrets.read(u"SLACK_APP_TOKEN"_s).has_value();
    m_telegramBotTokenSet = secrets.read(u"TELEGRAM_BOT_TOKEN"_s).has_value();
    m_slackDisabled = secrets.read(u"VORN_SLACK_DISABLED"_s) == u"1"_s;
    m_telegramDisabled = secrets.read(u"VORN_TELEGRAM_DISABLED"_s) == u"1"_s;
    if (const auto preferred = secrets.read(u"VORN_PREFERRED_MESSENGER"_s))
        if (const auto platform = MessengerPlatform::fromRawValue(*preferred))
            m_preferredMessenger = *platform;
}

void MessengerBridge::start()
{
    m_runtime.auditLogger().log(AuditEvent::info(tokenSourcesAuditText()));
    startSlackIfConfigured();
    startTelegramIfConfigured();
}

void MessengerBridge::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // Nothing more is taken in: a turn started now would only have its agent killed at the end of the grace.
    for (MessengerInbox* inbox : {m_slackConsume.data(), m_telegramConsume.data()})
        if (inbox)
            inbox->cancel();
    // Whoever sent a turn that is still running would otherwise wait for an answer that never comes. The
    // links stay up until these lines are out; the controller waits for them as for any close, a few
    // seconds at most.
    const QPointer<MessengerBridge> weak(this);
    auto sent = [weak](bool) {
        if (weak && --weak->m_quitPosts == 0) {
            weak->tearDownSlack();
            weak->tearDownTelegram();
        }
    };
    ++m_quitPosts;
    for (auto it = m_inAppThreads.cbegin(); it != m_inAppThreads.cend(); ++it) {
        const ProjectChat* session = m_runtime.agentStore()->session(it.value());
        if (!session || !session->isRunning())
            continue;
        ++m_quitPosts;
        m_runtime.auditLogger().log(AuditEvent::info(u"remote turn cut by quit: "_s + session->alias() +
                                                     u" in "_s + it.key().description()));
        postToThread(it.key(), quitCutTurnText(), sent);
    }
    sent(true);
}

QString MessengerBridge::quitCutTurnText()
{
    return u"⏹ Vorn이 종료되어 진행 중이던 작업이 중단됐어요. 결과는 나오지 않았습니다."_s;
}

bool MessengerBridge::stopSettled() const
{
    if (m_quitPosts > 0)
        return false;
    return std::none_of(m_closingAdapters.cbegin(), m_closingAdapters.cend(),
                        [](const QPointer<QObject>& adapter) { return !adapter.isNull(); });
}
