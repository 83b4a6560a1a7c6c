// The outbound half of the messenger bridge: posting into threads, opening new ones in the default
// messenger's direct message, and binding sessions to threads with their relays.

#include "runtime/MessengerBridge.h"

#include "runtime/Runtime.h"
#include "runtime/RuntimeTexts.h"

#include "runtime/OnceOrGone.h"

#include <agent/session/PermissionRequest.h>
#include <agent/session/ProjectChat.h>
#include <agent/session/QuestionRequest.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/text/CodeSpan.h>
#include <messenger/slack/SlackSocketAdapter.h>
#include <messenger/slack/SlackWebAPI.h>
#include <messenger/telegram/TelegramBotAdapter.h>

#include <QNetworkAccessManager>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Logged in two cases: openThread finds no running adapter, or tryThreadCandidates has used up its
// list without opening a thread.
const QString kNoMessengerForThread =
    u"openThread: 기본 스레드를 열 수 있는 메신저가 없음(미연결/화이트리스트 비어 있음)"_s;
const QString kNoSlackRecipient = u"openSlackThread: 화이트리스트 Slack 유저가 없어 기본 DM을 열 수 없음"_s;

// The first id in character order (not numeric order): "U10" before "U9".
std::optional<QString> firstInTextOrder(const QSet<QString>& ids)
{
    // min_element on an empty set returns the end iterator, which must not be dereferenced.
    if (ids.isEmpty())
        return std::nullopt;
    // QSet iterates in an unspecified order that can differ between runs, so taking the minimum
    // makes the same whitelist lead to the same recipient.
    return *std::min_element(ids.cbegin(), ids.cend());
}

} // namespace

// Creates the network manager on first use. The bridge is its parent, so it is deleted together
// with the bridge.
QNetworkAccessManager* MessengerBridge::urlSession()
{
    if (!m_urlSession)
        m_urlSession = new QNetworkAccessManager(this);
    return m_urlSession;
}

// --- Posting --------------------------------------------------------------------------------------------

void MessengerBridge::postToThread(const SlackThreadKey& thread, const QString& text,
                                   std::function<void(bool)> done)
{
    // Calling an empty std::function throws, and the paths below call done without checking it, so
    // a missing callback becomes one that does nothing.
    if (!done)
        done = [](bool) {};
    const QPointer<MessengerBridge> weak(this);
    const bool telegram = thread.platform == MessengerPlatform::telegram;
    // The two adapters have different types; as plain QObject pointers they can share the null
    // check and the destroyed watch in OnceOrGone.
    QObject* adapter = telegram ? static_cast<QObject*>(m_telegramAdapter.data())
                                : static_cast<QObject*>(m_slackAdapter.data());
    // With no adapter running the caller hears false before postToThread returns, and nothing is
    // written to the audit log.
    if (!adapter) {
        done(false);
        return;
    }
    // From here on done belongs to finish. If the adapter is deleted before it answers, for
    // instance by a reconnect, done still runs, with false.
    auto finish = OnceOrGone::wrap<bool>(adapter, this, std::move(done), false);
    // Takes an error text, or nullopt for success. A Telegram failure is logged as
    // "postToThread(telegram) failed: ..." and then becomes finish(false). Logging needs a living
    // bridge, but finish is called either way.
    auto report = [weak, finish, telegram](const std::optional<QString>& error) {
        if (error && weak)
            weak->m_runtime.auditLogger().log(AuditEvent::systemError(
                u"postToThread("_s + (telegram ? u"telegram"_s : u"slack"_s) + u") failed: "_s + *error));
        finish(!error);
    };
    if (telegram) {
        m_telegramAdapter->postToThread(
            thread, text, {}, [report](std::expected<void, TelegramFailure> sent) {
                // The failure types of the two platforms differ, so each branch reduces its own to
                // an optional text before it meets the shared report.
                report(sent ? std::nullopt : std::optional<QString>(sent.error().description()));
            });
    } else {
        m_slackAdapter->postToThread(thread, text, [report](std::expected<void, SlackFailure> sent) {
            report(sent ? std::nullopt : std::optional<QString>(sent.error().description()));
        });
    }
}

// Runs done after the post whether it succeeded or not, so a sequence of steps goes on after a
// failed post; the failure itself is logged in postToThread.
void MessengerBridge::postThen(const SlackThreadKey& thread, const QString& text, Done done)
{
    postToThread(thread, text, [done = std::move(done)](bool) {
        if (done)
            done();
    });
}

// --- Opening threads ----------------------------------------------------------------------------------

QList<MessengerPlatform> MessengerBridge::defaultMessengerCandidates() const
{
    // The preferred messenger comes first when it is running. With Telegram preferred and both
    // running the list is Telegram, Slack; with just Slack running it is Slack alone.
    QList<MessengerPlatform> candidates;
    // A running adapter, greeted or not yet: posting goes through the Web API and needs no greeting.
    auto connected = [this](MessengerPlatform platform) {
        return platform == MessengerPlatform::slack ? m_slackAdapter != nullptr
                                                    : m_telegramAdapter != nullptr;
    };
    if (connected(m_preferredMessenger))
        candidates.append(m_preferredMessenger);
    // The preferred platform is skipped here because it was already added above; otherwise a
    // failed attempt on it would be repeated.
    for (MessengerPlatform platform : {MessengerPlatform::slack, MessengerPlatform::telegram})
        if (platform != m_preferredMessenger && connected(platform))
            candidates.append(platform);
    return candidates;
}

// The done callback must be callable, as it is called here and in the helpers without a check. It
// receives the new thread's key, or nullopt when no thread could be opened.
void MessengerBridge::openThread(const std::optional<QString>& channel, const QString& initialText,
                                 std::function<void(std::optional<SlackThreadKey>)> done)
{
    // A named channel goes straight to Slack and does not fall back to Telegram when that fails.
    // An empty string counts as no channel.
    if (channel && !channel->isEmpty()) {
        openSlackThread(channel, initialText, std::move(done));
        return;
    }
    const QList<MessengerPlatform> candidates = defaultMessengerCandidates();
    if (candidates.isEmpty()) {
        m_runtime.auditLogger().log(AuditEvent::systemError(kNoMessengerForThread));
        done(std::nullopt);
        return;
    }
    tryThreadCandidates(candidates, initialText, std::move(done));
}

// Tries one platform per call and continues from its callback. With Telegram and Slack in the
// list, a Telegram failure calls this again with Slack alone; if that fails too, the next call
// gets an empty list, logs and answers nullopt.
void MessengerBridge::tryThreadCandidates(QList<MessengerPlatform> candidates, const QString& initialText,
                                          std::function<void(std::optional<SlackThreadKey>)> done)
{
    if (candidates.isEmpty()) {
        m_runtime.auditLogger().log(AuditEvent::systemError(kNoMessengerForThread));
        done(std::nullopt);
        return;
    }
    // This must come before the lambda below copies candidates: the copy has to lack the platform
    // being tried now, or a failure would try the same one again without end.
    const MessengerPlatform platform = candidates.takeFirst();
    const QPointer<MessengerBridge> weak(this);
    auto next = [weak, candidates, initialText, done](std::optional<SlackThreadKey> opened) {
        // Stops at the first opened thread. If the bridge is gone there is nothing left to try
        // with, and the caller gets whatever came in, nullopt after a failure.
        if (opened || !weak)
            return done(opened);
        weak->tryThreadCandidates(candidates, initialText, done);
    };
    if (platform == MessengerPlatform::telegram)
        openTelegramThread(initialText, std::move(next));
    else
        openSlackThread(std::nullopt, initialText, std::move(next));
}

// Opens a thread in the given channel, or in a direct message that has to be looked up first. Both
// ways end in the same open lambda.
void MessengerBridge::openSlackThread(const std::optional<QString>& channel, const QString& initialText,
                                      std::function<void(std::optional<SlackThreadKey>)> done)
{
    if (!m_slackAdapter) {
        done(std::nullopt);
        return;
    }
    const QPointer<MessengerBridge> weak(this);
    auto open = [weak, initialText, done](const QString& channelId) {
        // The channel lookup may answer after a reconnect or shutdown, so the bridge and the
        // adapter are checked again here rather than trusting the check at the top.
        if (!weak || !weak->m_slackAdapter)
            return done(std::nullopt);
        // Here done is copied and not moved, because the lookup callback below needs its own copy
        // for the case where no channel is found.
        auto finish =
            OnceOrGone::wrap<std::optional<SlackThreadKey>>(weak->m_slackAdapter, weak, done, std::nullopt);
        weak->m_slackAdapter->openThread(
            channelId, initialText, [weak, finish](std::expected<SlackThreadKey, SlackFailure> opened) {
                if (!opened && weak)
                    weak->m_runtime.auditLogger().log(AuditEvent::systemError(u"openSlackThread failed: "_s +
                                                                              opened.error().description()));
                finish(opened ? std::optional<SlackThreadKey>(*opened) : std::nullopt);
            });
    };
    // A channel the caller names is used as it is; the whitelist is consulted just for the default
    // direct message.
    if (channel && !channel->isEmpty()) {
        open(*channel);
        return;
    }
    resolveDefaultDMChannel([weak, open, done](std::optional<QString> channelId) {
        if (channelId)
            return open(*channelId);
        if (weak)
            weak->m_runtime.auditLogger().log(AuditEvent::systemError(kNoSlackRecipient));
        done(std::nullopt);
    });
}

// Picks the first whitelisted Slack user in text order and asks Slack for the direct message
// channel with that user. Without a user or a bot token it answers nullopt at once and sends no
// request.
void MessengerBridge::resolveDefaultDMChannel(std::function<void(std::optional<QString>)> done)
{
    const std::optional<QString> userId = firstInTextOrder(m_whitelist.allowedSlackUserIds);
    const std::optional<QString> botToken = m_runtime.secrets().read(u"SLACK_BOT_TOKEN"_s);
    if (!userId || !botToken) {
        done(std::nullopt);
        return;
    }
    const QPointer<MessengerBridge> weak(this);
    // The SlackWebAPI object is a temporary that ends with this statement, while the network
    // manager it was given stays with the bridge.
    SlackWebAPI(urlSession())
        .openDM(*botToken, *userId, this, [weak, done](SlackWebAPI::Result<QString> channel) {
            if (!channel) {
                if (weak)
                    weak->m_runtime.auditLogger().log(AuditEvent::systemError(
                        u"resolveDefaultDMChannel(openDM) failed: "_s + channel.error().description()));
                return done(std::nullopt);
            }
            done(*channel);
        });
}

void MessengerBridge::openTelegramThread(const QString& initialText,
                                         std::function<void(std::optional<SlackThreadKey>)> done)
{
    if (!m_telegramAdapter) {
        done(std::nullopt);
        return;
    }
    // In Telegram a private chat has the same id as the user, so a whitelisted user id can serve
    // directly as the chat id and no lookup like Slack's is needed.
    const std::optional<QString> chatId = firstInTextOrder(m_whitelist.allowedTelegramUserIds);
    if (!chatId) {
        m_runtime.auditLogger().log(AuditEvent::systemError(
            u"openTelegramThread: 화이트리스트 Telegram 유저가 없어 기본 DM을 열 수 없음"_s));
        done(std::nullopt);
        return;
    }
    const QPointer<MessengerBridge> weak(this);
    // Moving done is possible here because the early exits that call it lie above.
    auto finish = OnceOrGone::wrap<std::optional<SlackThreadKey>>(m_telegramAdapter, this, std::move(done),
                                                                  std::nullopt);
    m_telegramAdapter->openThread(
        *chatId, initialText, [weak, finish](std::expected<SlackThreadKey, TelegramFailure> opened) {
            if (!opened && weak)
                weak->m_runtime.auditLogger().log(
                    AuditEvent::systemError(u"openTelegramThread failed: "_s + opened.error().description()));
            finish(opened ? std::optional<SlackThreadKey>(*opened) : std::nullopt);
        });
}

// --- Binding ---------------------------------------------------------------------------------------------

void MessengerBridge::bindSession(ProjectChat* session, const SlackThreadKey& thread)
{
    // A session moving to another thread gives up its old map entry, so the old thread no longer
    // leads to it. Binding to the same thread again skips this step.
    if (const std::optional<SlackThreadKey> old = session->threadKey(); old && *old != thread)
        m_inAppThreads.remove(*old);
    // The link is kept in both directions, thread to session id in the map and thread key in the
    // session. Change the two together, as disconnectSessionFromMessenger does.
    m_inAppThreads.insert(thread, session->id());
    session->setThreadKey(thread);

    // Each relay returns at once; its post runs later on the main loop, and not at all once the
    // bridge is gone.
    const QPointer<MessengerBridge> weak(this);
    // The thread is captured by value, so a relay keeps its target for life. Binding again
    // installs new relays in place of the old ones.
    auto relay = [weak, thread](const QString& text) {
        if (!weak)
            return;
        MessengerBridge* bridge = weak.data();
        // Qt drops a queued call whose context object has been destroyed, which is why the inner
        // lambda can hold the plain bridge pointer.
        QMetaObject::invokeMethod(
            bridge, [bridge, thread, text] { bridge->postToThread(thread, text); }, Qt::QueuedConnection);
    };
    session->onAssistantComplete = [relay](const QString& text) { relay(text); };
    // A turn that fails must reach the sender too, or they wait for an answer that never comes.
    session->onTurnError = [weak, relay, thread](const QString& reason) {
        // A turn the quit cut was told so already.
        if (!weak || weak->m_stopping)
            return;
        // The log keeps the raw reason and the thread, while the sender gets the wording of
        // turnErrorText.
        weak->m_runtime.auditLogger().log(
            AuditEvent::systemError(u"remote turn failed in "_s + thread.description() + u": "_s + reason));
        relay(turnErrorText(reason));
    };
    // This hook and the next one just announce that the session is waiting. They carry no decision
    // back; the text sends the user to the machine for that.
    session->onPermissionWait = [relay](const PermissionRequest& request) {
        relay(u"🔐 로컬 승인 대기 — "_s + request.displayName +
              u" 실행을 머신의 Vorn에서 허용/거부해야 계속됩니다."_s + u'\n' + request.summary);
    };
    session->onQuestionWait = [relay](const QuestionRequest& request) {
        relay(
            u"🔐 로컬에서 답 대기 — 에이전트가 결정을 물었습니다. 머신의 Vorn 컴포저에서 답해야 계속됩니다."_s +
            u'\n' + request.summary());
    };
}

void MessengerBridge::connectSessionToMessenger(ProjectChat* session, Done done)
{
    if (!done)
        done = [] {};
    // A session that already has a thread keeps it, so a repeated call neither opens a second
    // thread nor posts the header again.
    if (session->threadKey()) {
        done();
        return;
    }
    // Copied now because the session may be closed by the time openThread answers, and the failure
    // log still has to name it.
    const QString alias = session->alias();
    const QString header =
        u"📱 인앱 세션 "_s + CodeSpan::of(alias + u" \u00B7 "_s + session->title()) +
        u" 연결됨 — 이 스레드로 답장하면 세션에 전달됩니다(DM·화이트리스트 게이트, 원격은 Full access 캡)."_s;
    const QPointer<MessengerBridge> weak(this);
    const QPointer<ProjectChat> chat(session);
    openThread(std::nullopt, header, [weak, chat, alias, done](std::optional<SlackThreadKey> thread) {
        // Each exit of this callback calls done, since the caller may be waiting for it whatever
        // the outcome.
        if (!weak)
            return done();
        if (!thread) {
            weak->m_runtime.auditLogger().log(AuditEvent::systemError(
                u"connectSessionToMessenger("_s + alias + u"): 열 수 있는 메신저 스레드 없음"_s));
            return done();
        }
        // A session closed while its thread was being opened is not bound to it.
        if (!chat)
            return done();
        weak->bindSession(chat, *thread);
        weak->m_runtime.auditLogger().log(AuditEvent::info(u"hosted session '"_s + alias + u'/' +
                                                           uuidText(chat->id()) + u"' connected to "_s +
                                                           thread->description()));
        weak->m_runtime.refreshAuditWriteFailure();
        done();
    });
}

// Undoes bindSession without posting anything to the thread. A session without a thread is left
// alone and not logged.
void MessengerBridge::disconnectSessionFromMessenger(ProjectChat* session)
{
    const std::optional<SlackThreadKey> thread = session->threadKey();
    if (!thread)
        return;
    m_inAppThreads.remove(*thread);
    session->setThreadKey(std::nullopt);
    // Emptying the hooks stops further relays. A post that was already queued carries its own copy
    // of the thread and text and still goes out.
    session->onAssistantComplete = {};
    session->onTurnError = {};
    session->onPermissionWait = {};
    session->onQuestionWait = {};
    m_runtime.auditLogger().log(AuditEvent::info(u"hosted session '"_s + session->alias() + u'/' +
                                                 uuidText(session->id()) +
                                                 u"' disconnected from messenger"_s));
    m_runtime.refreshAuditWriteFailure();
}
