// The inbound road: every message an adapter yields is audited, recognised as a start command or routed
// to the session its thread names (or the session in front), gated by the policy engine, and handed to
// that session as remote input. Every refusal is audited and, where the sender passed, answered.

#include "runtime/MessengerBridge.h"

#include "runtime/Runtime.h"
#include "runtime/RuntimeTexts.h"

#include <agent/session/ProjectChat.h>
#include <agent/text/GraphemeText.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/process/Clock.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/ProjectFolder.h>
#include <core/text/CodeSpan.h>
#include <messenger/policy/PolicyEngine.h>
#include <messenger/policy/StartCommandParser.h>
#include <messenger/slack/SlackText.h>

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kListedAliases = 6;

QString backticked(const QStringList& aliases)
{
    QStringList quoted;
    for (const QString& alias : aliases.mid(0, kListedAliases))
        quoted.append(CodeSpan::of(alias));
    return quoted.join(u", "_s);
}

// Spaces and tabs only; a line break is kept.
QString trimmedOfSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Slack's links, mentions and channels as the person typed them; other messengers' texts are plain.
QString typedText(const IncomingMessage& message, const QString& text)
{
    return message.thread.platform == MessengerPlatform::slack ? SlackText::decodeMarkup(text) : text;
}

} // namespace

void MessengerBridge::handleIncoming(const IncomingMessage& message, Done done)
{
    if (!done)
        done = [] {};
    m_runtime.auditLogger().log(
        AuditEvent::messageReceived(message.thread, message.userId, GraphemeText::count(message.text)));

    const StartCommandParse command = StartCommandParser::parse(message.text);
    if (command.kind != StartCommandParse::Kind::notStart) {
        if (!m_runtime.policy()->authorizeSender(message)) {
            m_runtime.auditLogger().log(
                AuditEvent::messageBlocked(message.thread, u"송신자(유저) 미허용 또는 비-DM (start)"_s));
            done();
            return;
        }
        if (command.kind == StartCommandParse::Kind::startWithoutAlias) {
            postThen(message.thread, u"사용법: `!start <alias>` 또는 봇을 멘션해서 `start <alias>`"_s, done);
            return;
        }
        handleStartCommand(message, typedText(message, command.alias), done);
        return;
    }

    // Read as typed only now: a start command's mention is itself markup. The gate then judges exactly the
    // text the session will get, so no link label can hide a dangerous command from it.
    IncomingMessage typed = message;
    typed.text = typedText(message, message.text);

    if (const std::optional<InAppTarget> target = resolveInAppTarget(typed)) {
        handleInAppIncoming(typed, target->thread, target->sessionId, false, done);
        return;
    }

    const std::optional<QUuid> active = m_runtime.windowTracker().activeInAppSessionId();
    if (!active || !m_runtime.agentStore()->session(*active) ||
        m_runtime.scheduleSupervisor().scheduleSessionIds().contains(*active)) {
        reportUnmappedMessage(typed, done);
        return;
    }
    if (!m_runtime.policy()->authorizeSender(typed)) {
        m_runtime.auditLogger().log(
            AuditEvent::messageBlocked(typed.thread, u"송신자 미허용 (active in-app fallback)"_s));
        done();
        return;
    }
    handleInAppIncoming(typed, typed.thread, *active, true, done);
}

void MessengerBridge::handleStartCommand(const IncomingMessage& message, const QString& alias, Done done)
{
    if (!done)
        done = [] {};
    const std::optional<ProjectCatalogEntry> entry = m_runtime.projectService().catalog().entry(alias);
    if (!entry) {
        QStringList aliases;
        for (const ProjectCatalogEntry& known : m_runtime.projectService().catalog().entries())
            aliases.append(known.alias);
        const QString tail = aliases.isEmpty() ? u" 먼저 앱에서 프로젝트(폴더)를 추가하세요."_s
                                               : u" 등록된 alias: "_s + backticked(aliases);
        postThen(message.thread, u"❌ "_s + CodeSpan::of(alias) + u" 프로젝트를 찾을 수 없어요."_s + tail,
                 done);
        return;
    }

    // The folder is looked at first, on its lane: a start that could never run is answered with why, not
    // with a start. A call into it that goes unanswered as long as any road allows (a hung mount) is answered
    // as such: a session there could neither read the project's settings nor start its agent. A folder slow
    // in every call answers, and starts.
    const QString path = entry->path;
    auto answered = std::make_shared<bool>(false);
    const QPointer<MessengerBridge> weak(this);
    auto proceed = [weak, message, alias, entry = *entry, done,
                    answered](const std::optional<ProjectFolder::Problem>& problem) {
        if (*answered || !weak)
            return;
        *answered = true;
        if (problem) {
            weak->m_runtime.auditLogger().log(
                AuditEvent::messageBlocked(message.thread, u"remote !start '"_s + alias + u"': "_s +
                                                               problem->title() + u" — "_s + entry.path));
            weak->postThen(message.thread, startFolderProblemText(alias, *problem), done);
            return;
        }
        weak->startRemoteSession(message, alias, entry, done);
    };
    FutureOnOwner::onFinished(this, ProjectFolder::problemLater(path), proceed);
    ProjectFolder::tellWhenSilent(
        this, path, ProjectFolder::notAnsweringAfterMs(), [answered] { return !*answered; },
        [proceed, path] {
            proceed(ProjectFolder::Problem{ProjectFolder::Problem::Kind::notAnswering, path});
        });
}

QString MessengerBridge::startFolderProblemText(const QString& alias, const ProjectFolder::Problem& problem)
{
    return u"❌ "_s + CodeSpan::of(alias) + u" 세션을 시작하지 않았어요 — "_s + problem.title() + u": "_s +
           problem.path + u"\n"_s + problem.remedy();
}

void MessengerBridge::startRemoteSession(const IncomingMessage& message, const QString& alias,
                                         const ProjectCatalogEntry& entry, Done done)
{
    // The user's and the project's settings only: a remote start never takes the project-local file.
    ProjectChat* session = m_runtime.agentStore()->newSession(entry, false);
    // Nobody at the machine chose to run this project's code: its hooks and servers stay off for the
    // session's whole life, also once the user types in it in the window.
    session->startedFromMessenger = true;
    bindSession(session, message.thread);
    if (message.thread.platform == MessengerPlatform::telegram)
        m_activeTelegramSession.insert(message.thread.channelId, message.thread);
    m_runtime.windowTracker().setPendingPresentSessionId(session->id());
    m_runtime.auditLogger().log(
        AuditEvent::info(u"remote !start '"_s + alias + u"' → in-app session "_s + uuidText(session->id())));
    const QPointer<MessengerBridge> weak(this);
    postToThread(
        message.thread,
        u"🚀 "_s + CodeSpan::of(alias) +
            u" 인앱 세션을 시작했어요. 이 스레드로 메시지를 보내면 그대로 전달됩니다(사용자 ~/.claude/settings.json만 적용 — 프로젝트의 설정·훅·MCP는 안 읽음 · 원격은 Full access를 acceptEdits로 캡)."_s,
        [weak, done](bool) {
            if (weak)
                weak->m_runtime.refreshAuditWriteFailure();
            done();
        });
}

std::optional<InAppTarget> MessengerBridge::resolveInAppTarget(const IncomingMessage& message) const
{
    if (const auto bound = m_inAppThreads.constFind(message.thread); bound != m_inAppThreads.cend())
        return InAppTarget{message.thread, *bound};
    if (message.thread.platform != MessengerPlatform::telegram)
        return std::nullopt;
    return telegramFallbackTarget(
        m_inAppThreads, message.thread.channelId,
        m_activeTelegramSession.contains(message.thread.channelId)
            ? std::optional<SlackThreadKey>(m_activeTelegramSession.value(message.thread.channelId))
            : std::nullopt,
        m_runtime.scheduleSupervisor().scheduleSessionIds());
}

std::optional<InAppTarget>
MessengerBridge::telegramFallbackTarget(const QHash<SlackThreadKey, QUuid>& threads, const QString& channelId,
                                        const std::optional<SlackThreadKey>& sticky,
                                        const QSet<QUuid>& excluded)
{
    if (sticky) {
        if (const auto bound = threads.constFind(*sticky); bound != threads.cend()) {
            // A remembered thread of a scheduled run hides the chat's other threads too.
            if (excluded.contains(*bound))
                return std::nullopt;
            return InAppTarget{*sticky, *bound};
        }
    }
    std::optional<InAppTarget> only;
    for (auto it = threads.cbegin(); it != threads.cend(); ++it) {
        if (it.key().platform != MessengerPlatform::telegram || it.key().channelId != channelId ||
            excluded.contains(it.value()))
            continue;
        if (only)
            return std::nullopt;
        only = InAppTarget{it.key(), it.value()};
    }
    return only;
}

void MessengerBridge::handleInAppIncoming(const IncomingMessage& message, const SlackThreadKey& thread,
                                          const QUuid& sessionId, bool autobind, Done done)
{
    if (!done)
        done = [] {};
    if (thread.platform == MessengerPlatform::telegram)
        m_activeTelegramSession.insert(thread.channelId, thread);

    IncomingMessage routed = message;
    routed.thread = thread;
    const HostedOutcome outcome = m_runtime.policy()->evaluateHosted(routed, Clock::now());
    const QPointer<MessengerBridge> weak(this);
    auto refreshThen = [weak, done](bool) {
        if (weak)
            weak->m_runtime.refreshAuditWriteFailure();
        done();
    };

    switch (outcome.kind) {
    case HostedOutcome::Kind::rejected:
        m_runtime.auditLogger().log(AuditEvent::messageBlocked(thread, outcome.reason));
        postToThread(thread, u"🚫 "_s + outcome.reason, refreshThen);
        return;
    case HostedOutcome::Kind::requireConfirmation:
        m_runtime.auditLogger().log(AuditEvent::messageBlocked(thread, outcome.reason));
        postToThread(thread, u"⚠️ "_s + outcome.reason, refreshThen);
        return;
    case HostedOutcome::Kind::approved:
        break;
    }

    ProjectChat* session = m_runtime.agentStore()->session(sessionId);
    if (!session) {
        m_runtime.auditLogger().log(
            AuditEvent::messageBlocked(thread, u"인앱 세션 없음: "_s + uuidText(sessionId)));
        done();
        return;
    }
    // Before the busy check: a fallback message that is then dropped still binds its thread.
    if (autobind)
        bindSession(session, thread);
    if (session->isRunning()) {
        m_runtime.auditLogger().log(
            AuditEvent::messageBlocked(thread, u"세션이 실행 중이라 입력을 받지 못함(드롭)"_s));
        postThen(thread, u"⏳ 지금은 실행 중이라 메시지를 받지 못했습니다 — 끝난 뒤 다시 보내주세요."_s, done);
        return;
    }
    // No suspension between the busy check and the hand-off, so no turn can start in between.
    if (const QString text = outcome.message.text.trimmed(); !text.isEmpty())
        session->enqueue(text, true, true, {});
    m_runtime.auditLogger().log(AuditEvent::messageInjected(thread, u"hosted:"_s + session->alias(), true));
    m_runtime.refreshAuditWriteFailure();
    done();
}

void MessengerBridge::reportUnmappedMessage(const IncomingMessage& message, Done done)
{
    if (!done)
        done = [] {};
    if (!m_runtime.policy()->authorizeSender(message)) {
        m_runtime.auditLogger().log(
            AuditEvent::messageBlocked(message.thread, u"unmapped: 송신자 미허용 또는 비-DM"_s));
        done();
        return;
    }
    m_runtime.auditLogger().log(
        AuditEvent::messageBlocked(message.thread, u"unmapped thread (온보딩 안내 전송)"_s));
    QStringList aliases;
    for (const ProjectCatalogEntry& entry : m_runtime.projectService().catalog().entries())
        aliases.append(entry.alias);
    postThen(message.thread, unmappedGuidanceText(aliases), done);
}

QString MessengerBridge::unmappedGuidanceText(const QStringList& aliases)
{
    QStringList kept;
    for (const QString& alias : aliases)
        if (const QString trimmed = trimmedOfSpaces(alias); !trimmed.isEmpty())
            kept.append(trimmed);
    if (kept.isEmpty())
        return u"👋 아직 이 대화에 활성 세션이 없어요. 먼저 Vorn 앱에서 프로젝트(폴더)를 추가한 뒤, 여기서 `!start <alias>`로 인앱 세션을 시작하세요. 그다음부터 보내는 메시지가 그 인앱 Claude 세션으로 전달됩니다."_s;
    return u"👋 아직 이 대화에 활성 세션이 없어요. `!start <alias>`로 세션을 시작하세요 — 등록된 alias: "_s +
           backticked(kept) + u". 시작하면 이후 보내는 메시지가 그 인앱 Claude 세션으로 전달됩니다."_s;
}
