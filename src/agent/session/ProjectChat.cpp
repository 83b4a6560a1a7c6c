/*
 * Runs one chat session of an agent CLI inside a project folder. A sent text becomes conversation
 * rows in enqueue and then reaches a child process, either straight over the stdin of one still
 * listening or through startRunTask, inspectFolderThenRun and runProcess. Lines the child prints
 * go to m_dispatch, and the handle methods fold parsed records into rows, tool groups, background
 * tasks, prompts and the activity text. m_isRunning admits one turn at a time, and the turn,
 * current and run row ids say which rows belong to it. A turn closes through finishTurn, fail or
 * stop, which reset that state before a finish hook or a queued send can begin another.
 */
#include "ProjectChat.h"

#include "ProjectChatPrompts.h"
#include "ProjectChatRecords.h"
#include "ProjectChatStream.h"
#include "ProjectChatTasks.h"
#include "ToolActivity.h"
#include "agent/cli/ClaudeCLI.h"
#include "agent/context/ContextFetcher.h"
#include "agent/options/UnsupervisedToolDenylist.h"
#include "agent/text/OrderedUnique.h"

#include <core/prefs/KeepAwakeController.h>
#include <core/process/ChildProcess.h>
#include <core/process/Clock.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/secrets/SecretText.h>
#include <core/storage/AppPaths.h>
#include <core/text/KoreanParticle.h>
#include <core/usage/UsageRecorder.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <utility>

using namespace Qt::StringLiterals;
using KoreanParticle::Particle;

namespace {

const QString kThinking = u"생각 중…"_s;
// Also serves as state: the wait timer and handleSystemInit compare the activity with this text,
// so any other activity set in between turns their step off.
const QString kStarting = u"시작 중…"_s;
// The CLI is up and the model's server took the request but has said nothing yet: in the words of the
// retry notice, which tells an answer that never came the same way.
const QString kModelNotAnswering = u"모델 서버 응답 기다리는 중 … 아직 응답 없음"_s;

// Empty text together with the streaming flag is what reusableTrailingSegmentID looks for, so a
// fresh row can take the next segment until text arrives or streaming ends.
ChatMessage assistantRow()
{
    ChatMessage row;
    row.id = QUuid::createUuid();
    row.role = ChatMessage::Role::assistant;
    row.streaming = true;
    return row;
}

} // namespace

// ---- Construction and set-up

ProjectChat::ProjectChat(const QUuid& id, const QString& alias, const QString& cwd, const QString& title,
                         const std::optional<AIAccount>& account,
                         const std::optional<QMap<QString, QString>>& resolvedEnv, QObject* parent)
    : QObject(parent), m_id(id), m_alias(alias), m_cwd(cwd), m_account(account), m_title(title),
      m_conversation(new ConversationModel(this)), m_modelWait(new QTimer(this)), m_link(this),
      m_dispatch(*this)
{
    m_modelWait->setSingleShot(true);
    // The timer is not stopped when the model starts to answer. By then the activity is no longer
    // the starting text, so the check makes a late timeout harmless.
    connect(m_modelWait, &QTimer::timeout, this, [this] {
        if (m_isRunning && m_currentActivity == kStarting)
            setCurrentActivity(kModelNotAnswering);
    });
    // The link delivers raw lines and ends of children through these callbacks; both output
    // streams go to the dispatch, while the end of the child is settled by the session itself.
    m_link.onLine = [this](const QString& line) { m_dispatch.handleLine(line); };
    m_link.onErrorLine = [this](const QString& line) { m_dispatch.handleStderrLine(line); };
    m_link.onCurrentEnded = [this](const ChildProcess::Exit& exit) { onChildEnded(exit); };
    // An environment handed in ready made wins over the account's own overrides. With neither, the
    // map stays as it was default constructed.
    if (resolvedEnv)
        m_resolvedEnv = *resolvedEnv;
    else if (account)
        m_resolvedEnv = account->envOverrides();
}

ProjectChat::~ProjectChat()
{
    // Children are ended by their own destructors; a session that still counted as running lets go of the
    // keep-awake count it took.
    if (m_isRunning)
        KeepAwakeController::shared().sessionEnded();
}

// Stores first and emits second, so a slot that reads the property back sees the new value. An
// equal value emits nothing, which lets callers set a property freely without checking it.
template <typename T> void ProjectChat::assign(T& field, const T& value, void (ProjectChat::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void ProjectChat::setTitle(const QString& title)
{
    assign(m_title, title, &ProjectChat::titleChanged);
}

void ProjectChat::setComposerFocusToken(qint64 token)
{
    assign(m_composerFocusToken, token, &ProjectChat::composerFocusTokenChanged);
}

void ProjectChat::setModel(ClaudeModel model)
{
    // The mark is set before the comparison in assign, so picking the value that is already shown
    // still counts as a choice and outlives the defaults being read.
    if (m_pendingDefaults)
        m_pendingDefaults->modelChosen = true;
    assign(m_model, model, &ProjectChat::modelChanged);
}

void ProjectChat::setPermissionMode(AgentPermissionMode mode)
{
    if (m_pendingDefaults)
        m_pendingDefaults->permissionModeChosen = true;
    assign(m_permissionMode, mode, &ProjectChat::permissionModeChanged);
}

void ProjectChat::setEffort(AgentEffort effort)
{
    if (m_pendingDefaults)
        m_pendingDefaults->effortChosen = true;
    assign(m_effort, effort, &ProjectChat::effortChanged);
}

void ProjectChat::setComposerInput(const QString& text)
{
    assign(m_composerInput, text, &ProjectChat::composerInputChanged);
}

void ProjectChat::setThreadKey(const std::optional<SlackThreadKey>& key)
{
    assign(m_threadKey, key, &ProjectChat::threadKeyChanged);
}

void ProjectChat::setContextBaseline(const std::optional<ContextBaseline>& baseline)
{
    assign(m_contextBaseline, baseline, &ProjectChat::contextBaselineChanged);
}

void ProjectChat::setContextBaselineLoading(bool loading)
{
    assign(m_contextBaselineLoading, loading, &ProjectChat::contextBaselineLoadingChanged);
}

void ProjectChat::setContextBaselineError(const std::optional<QString>& error)
{
    assign(m_contextBaselineError, error, &ProjectChat::contextBaselineErrorChanged);
}

void ProjectChat::setCurrentActivity(const std::optional<QString>& text)
{
    assign(m_currentActivity, text, &ProjectChat::currentActivityChanged);
}

void ProjectChat::setPendingPermission(const std::optional<PermissionRequest>& request)
{
    assign(m_pendingPermission, request, &ProjectChat::pendingPermissionChanged);
}

void ProjectChat::setPendingQuestion(const std::optional<QuestionRequest>& request)
{
    assign(m_pendingQuestion, request, &ProjectChat::pendingQuestionChanged);
}

void ProjectChat::setLastError(const std::optional<QString>& error)
{
    assign(m_lastError, error, &ProjectChat::lastErrorChanged);
}

void ProjectChat::setBackgroundTasks(const QList<BackgroundTask>& tasks)
{
    assign(m_backgroundTasks, tasks, &ProjectChat::backgroundTasksChanged);
}

void ProjectChat::setContextLive(const std::optional<ContextLive>& live)
{
    assign(m_contextLive, live, &ProjectChat::contextLiveChanged);
}

void ProjectChat::setRunning(bool running)
{
    // This check keeps the keep-awake calls in pairs: one start for each change to running and one
    // end for each change back. Calling it twice with the same value would otherwise unbalance the
    // shared count, and the destructor relies on the flag to know whether an end is still owed.
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    if (running) {
        KeepAwakeController::shared().sessionStarted();
    } else {
        m_modelWait->stop();
        KeepAwakeController::shared().sessionEnded();
        // A counter instead of a flag, because assign emits only on change: going from 4 to 5
        // signals each turn's end, where setting true twice would signal once.
        setComposerFocusToken(m_composerFocusToken + 1);
    }
    emit isRunningChanged();
}

// Fields the settings leave out keep the session's present value. The mode is applied before the
// note is composed, since the note names the mode the session will really start with.
void ProjectChat::applyProjectDefaults(const ClaudeProjectSettings& settings)
{
    if (settings.model)
        setModel(*settings.model);
    if (settings.permissionMode)
        setPermissionMode(*settings.permissionMode);
    if (settings.effort)
        setEffort(*settings.effort);
    if (!settings.unknownPermissionMode)
        return;
    // With a displayable value such as "foo" the label reads "권한 모드 foo"; without one it falls
    // back to the generic "권한 모드 값", so the unreadable value itself is not shown.
    const auto& shown = settings.unknownPermissionMode->displayValue;
    const QString label = shown ? u"권한 모드 "_s + *shown : u"권한 모드 값"_s;
    appendSystemNote(u"ℹ️ 프로젝트 설정의 "_s + KoreanParticle::join(label, Particle::reul) +
                     u" 못 읽었습니다 — "_s + u"이 세션은 "_s +
                     KoreanParticle::join(m_permissionMode.displayName(), Particle::ro) +
                     u" 시작합니다(피커에서 바꿀 수 있어요)."_s);
}

// While m_pendingDefaults is set, the model, mode and effort setters record choices in it. The
// launch path waits on the same future, so a send made before the files are read still starts with
// their values.
void ProjectChat::awaitProjectDefaults(const QFuture<ClaudeProjectSettings>& settings)
{
    m_pendingDefaults = PendingDefaults{settings};
    FutureOnOwner::onFinished(this, settings,
                              [this](const ClaudeProjectSettings&) { takeProjectDefaults(); });
}

// Reached both from the future's own callback and from a launch that waited on it. Whichever comes
// first takes the defaults, and the other finds nothing pending and returns.
void ProjectChat::takeProjectDefaults()
{
    if (!m_pendingDefaults || !m_pendingDefaults->settings.isFinished())
        return;
    // Emptied before the settings are applied, because applyProjectDefaults goes through the same
    // setters, which would otherwise mark the defaults as choices made by someone.
    const PendingDefaults pending = *std::exchange(m_pendingDefaults, std::nullopt);
    // A future cancelled before it delivered is finished too, but holds no result, and asking it
    // for one is not allowed.
    if (pending.settings.resultCount() == 0)
        return;
    ClaudeProjectSettings settings = pending.settings.result();
    // A choice made while the files were read (the user's in a picker, an issue's recommendation) stands.
    if (pending.modelChosen)
        settings.model.reset();
    // The unreadable mode is dropped along with the readable one: once a mode was chosen by hand,
    // a note about the setting it replaced would only mislead.
    if (pending.permissionModeChosen) {
        settings.permissionMode.reset();
        settings.unknownPermissionMode.reset();
    }
    if (pending.effortChosen)
        settings.effort.reset();
    applyProjectDefaults(settings);
}

// Goes through the ordinary setters, so a recommendation counts as a choice and wins over project
// defaults that are still being read. Unreadable values change nothing and are only told in a
// note.
void ProjectChat::applyIssueRecommendation(const IssueRecommendedRun& recommendation)
{
    if (recommendation.model)
        setModel(*recommendation.model);
    if (recommendation.effort)
        setEffort(*recommendation.effort);
    // The label joins what was recommended with the raw value, as in "추천 모델 foo", or ends in "값"
    // when there is nothing to show. The chosen name is read after the known values were applied.
    const auto noteFor = [this](const UnknownIssueRecommendation& unknown, const QString& what,
                                const QString& chosen) {
        const QString label = unknown.displayValue ? what + u' ' + *unknown.displayValue : what + u" 값"_s;
        appendSystemNote(u"ℹ️ 이슈의 "_s + KoreanParticle::join(label, Particle::reul) +
                         u" 못 읽었습니다 — "_s + u"이 세션은 "_s +
                         KoreanParticle::join(chosen, Particle::ro) +
                         u" 시작합니다(피커에서 바꿀 수 있어요)."_s);
    };
    if (recommendation.unknownModel)
        noteFor(*recommendation.unknownModel, u"추천 모델"_s, m_model.displayName());
    if (recommendation.unknownEffort)
        noteFor(*recommendation.unknownEffort, u"추천 Effort"_s, m_effort.displayName());
}

// Prepares a session that continues an earlier one without starting anything: m_sessionId is what
// launchOptions hands to the next child. An init record may later replace that id, while
// m_resumedSessionId keeps the one given here. An empty task list leaves the present tasks alone.
void ProjectChat::seedResume(const QString& sessionId, const QList<ChatMessage>& messages,
                             const QList<BackgroundTask>& backgroundTasks)
{
    m_sessionId = sessionId;
    m_resumedSessionId = sessionId;
    m_conversation->replaceAll(messages);
    if (!backgroundTasks.isEmpty())
        setBackgroundTasks(backgroundTasks);
}

void ProjectChat::appendSystemNote(const QString& text)
{
    ChatMessage row;
    row.id = QUuid::createUuid();
    row.role = ChatMessage::Role::activity;
    row.text = text;
    m_conversation->append(row);
    // Later tool calls must open a new group below the note; left set, they would join the group
    // above it and appear out of order.
    m_currentToolGroupID.reset();
}

// ---- Derived values

QString ProjectChat::deniedToolTally() const
{
    if (m_lastDeniedTools.isEmpty())
        return {};
    // A list of pairs instead of a map, since the order wanted is by count. The denials Bash,
    // Write, Bash, Edit are counted as Bash 2, Write 1, Edit 1 and come out as "Bash 2 · Edit 1 ·
    // Write 1", with equal counts ordered by name.
    QList<std::pair<QString, qint64>> counts;
    for (const QString& name : m_lastDeniedTools) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == name; });
        if (it == counts.end())
            counts.append({name, 1});
        else
            ++it->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList parts;
    for (const auto& [name, count] : counts)
        parts << name + u' ' + QString::number(count);
    return parts.join(u" · "_s);
}

bool ProjectChat::hasRunningBackgroundTask() const
{
    return std::any_of(m_backgroundTasks.begin(), m_backgroundTasks.end(),
                       [](const BackgroundTask& t) { return t.status == BackgroundTask::Status::running; });
}

// Gives the mode the live child was started with when the picker has moved on since, because a
// changed mode is not sent to a running child. There is no answer once closeStdin has forgotten
// the spawned mode, nor for remote or non-interactive runs.
std::optional<AgentPermissionMode> ProjectChat::stalePermissionMode() const
{
    if (!m_spawnedPermissionMode || *m_spawnedPermissionMode == m_permissionMode || m_link.run().remote ||
        !m_link.run().interactive)
        return std::nullopt;
    return m_spawnedPermissionMode;
}

// ---- Sending

void ProjectChat::send(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Attachments alone are enough to send; the text may then be empty, and enqueue takes its
    // title from the first file instead.
    if (trimmed.isEmpty() && m_attachments.isEmpty())
        return;
    UsageRecorder::record(FeatureSignal::messageSent);
    // Copied before the field is emptied below, since the files travel with this message, also
    // when it is queued, and must not stick to the next one.
    const QStringList taken = m_attachments;
    setComposerInput({});
    assign(m_attachments, QStringList(), &ProjectChat::attachmentsChanged);
    // A send during a turn is parked with its own files. finishTurn takes the queue up one entry
    // at a time, so three queued sends become three turns in the order they were typed.
    if (m_isRunning) {
        m_pendingLocalSends.append(QueuedLocalSend{QUuid::createUuid(), trimmed, taken});
        emit pendingLocalSendsChanged();
        return;
    }
    enqueue(trimmed, false, true, taken);
}

void ProjectChat::setPendingLocalSends(const QList<QueuedLocalSend>& sends)
{
    assign(m_pendingLocalSends, sends, &ProjectChat::pendingLocalSendsChanged);
}

// Unlike send, an action pressed during a turn is dropped and not queued, and the composer's text
// and attachments are left as they are.
void ProjectChat::sendPanelAction(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_isRunning)
        return;
    UsageRecorder::record(FeatureSignal::versionActionUsed);
    enqueue(trimmed, false, true, {});
}

// Starts a non-interactive run, which matters later: handleControlRequest can meet a question
// there that nobody is present to answer. During a running turn enqueue drops the text.
void ProjectChat::sendProgrammatic(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        enqueue(trimmed, false, false, {});
}

void ProjectChat::sendRemote(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        enqueue(trimmed, true, true, {});
}

// Opens a user turn: it adds the question and an empty reply row, resets what the last turn left,
// and then either writes to the listening child or launches a new one. Nothing is queued here, so
// a call during a running turn is lost; send does the queueing.
void ProjectChat::enqueue(const QString& text, bool remote, bool interactive, const QStringList& attachments)
{
    if (m_isRunning)
        return;
    // Notes and tool groups do not count as conversation, so a note about unreadable project
    // settings shown beforehand does not keep the first message from naming the session.
    const bool conversationStarted =
        std::any_of(messages().begin(), messages().end(), [](const ChatMessage& m) {
            return m.role == ChatMessage::Role::user || m.role == ChatMessage::Role::assistant;
        });
    if (!conversationStarted) {
        // An empty text with the attachment /tmp/a/log.txt gives "log.txt" as the source of the
        // title.
        QString source = text;
        if (source.isEmpty() && !attachments.isEmpty())
            source = QFileInfo(attachments.first()).fileName();
        setTitle(ProjectChatLaunch::titleFrom(source));
    }

    ChatMessage user;
    user.id = QUuid::createUuid();
    user.role = ChatMessage::Role::user;
    user.text = text;
    user.attachments = attachments;
    m_conversation->append(user);
    const ChatMessage reply = assistantRow();
    m_conversation->append(reply);
    // All three start at the same row and then part: the turn id stays on the first reply row, the
    // current id moves to the newest segment after tool calls, and the run list collects each
    // segment for the cleanup in finishTurn.
    m_turnAssistantID = reply.id;
    m_currentAssistantID = reply.id;
    m_runAssistantIDs = {reply.id};
    m_turnIsUserInitiated = true;
    // This flag outlives stop on purpose: it holds the queue back until a new turn is opened here.
    m_stoppedByUser = false;
    // The remote and interactive flags are fixed when a child starts, so a listening child can
    // take this turn only if both match. A remote message after a local one therefore gets a child
    // of its own.
    const bool sameChild =
        m_link.isListening() && remote == m_link.run().remote && interactive == m_link.run().interactive;

    setRunning(true);

    setLastError(std::nullopt);
    m_interruptedByUser = false;
    m_currentToolGroupID.reset();
    // A prompt of the child that takes this turn too is still waited on, so it stays answerable.
    if (!sameChild) {
        setPendingPermission(std::nullopt);
        setPendingQuestion(std::nullopt);
    }
    beginRunRecord();
    setCurrentActivity(kStarting);

    QString prompt = ProjectChatLaunch::composePrompt(text, attachments);
    // The keyword goes into the prompt alone; the user's row was filled from the plain text above
    // and does not show it.
    if (m_effort == AgentEffort::ultracode)
        prompt = u"ultracode\n\n"_s + prompt;

    // No launch options are built on this road, so a permission mode picked since the start waits
    // for the next child; stalePermissionMode reports that gap. Each message is ended by a
    // newline, which is how the records in the stream are separated.
    if (sameChild) {
        writeToStdin(ProjectChatRecords::encodeUserMessage(prompt) + u'\n');
        // The child is already up, so the wait for the model begins now instead of at its init
        // record.
        watchModelAnswer();
        return;
    }

    // The tasks shown belong to the child being replaced, so only those keepingRestored selects
    // stay, and the token total starts again with the new child.
    setBackgroundTasks(ProjectChatTasks::keepingRestored(m_backgroundTasks));
    assign(m_sessionTokens, std::optional<SessionTokenUsage>(), &ProjectChat::sessionTokensChanged);
    // A live child of other flags is replaced: its input ends now and its lines no longer reach the
    // dispatch, so its result or prompts can never touch the new turn.
    if (ChildProcess* old = m_link.takeCurrent()) {
        // This also forgets the old child's permission mode, so nothing compares the picker with
        // it until runProcess records the mode of the new one.
        closeStdin();
        ProjectChatChildLink::retire(old);
    }
    startRunTask(prompt, remote, interactive, attachments);
}

// Asks the CLI to end the turn while its child lives on. Returns false, with nothing changed,
// unless a turn runs on a listening, local and interactive child whose init record announced the
// ability. The turn itself stays open here and is closed by the result that follows.
bool ProjectChat::softInterrupt()
{
    if (!m_isRunning || !m_interruptAvailable || !m_link.isListening() || m_link.run().remote ||
        !m_link.run().interactive)
        return false;
    // Set before the request is written, since handleResult uses it to show an error result as a
    // stopped turn and not as a failure.
    m_interruptedByUser = true;
    writeToStdin(ProjectChatRecords::encodeInterruptRequest());
    setCurrentActivity(u"중단하는 중…"_s);
    return true;
}

ChildProcess* ProjectChat::process() const
{
    return m_link.current();
}

// Ends everything at once: the turn, the queue, a launch still under way, the child and its tasks.
// It also works between turns, when a child may still be listening for background work.
void ProjectChat::stop()
{
    if (m_isRunning) {
        m_stoppedByUser = true;
        UsageRecorder::record(FeatureSignal::turnInterrupted);
    }
    if (!m_pendingLocalSends.isEmpty()) {
        m_pendingLocalSends.clear();
        emit pendingLocalSendsChanged();
    }
    // A launch may still be waiting on the executable or the folder. Cancelling its shared flag
    // makes runProcess turn back when those answers arrive, instead of starting a child after the
    // stop.
    m_link.cancelLaunch();
    closeStdin();
    m_link.endAll();
    failTasksOfEndedChild();
    setRunning(false);
    assign(m_runStartedAt, std::optional<QDateTime>(), &ProjectChat::runStartedAtChanged);
    setCurrentActivity(std::nullopt);
    setPendingPermission(std::nullopt);
    setPendingQuestion(std::nullopt);
    // With the flag down and the ids gone, onChildEnded finds no turn open and adds no error text
    // for an end the user asked for.
    m_turnAssistantID.reset();
    m_currentAssistantID.reset();
    m_runAssistantIDs.clear();
    m_turnIsUserInitiated = false;
    finishStreaming();
    // Comes last, so a hook that sends again meets a session that is fully at rest. It is told of
    // no success, as m_stoppedByUser is set when a turn was running.
    fireRunFinishedIfPending();
}

bool ProjectChat::addAttachment(const QString& path)
{
    UsageRecorder::record(FeatureSignal::composerAttachmentAdded);
    const std::optional<QString> attachable = attachablePath(path);
    if (!attachable)
        return false;
    insertAttachment(*attachable);
    return true;
}

// Turns a typed or dropped path into the one form that is stored: home expanded, absolute and
// cleaned. "~/a/../b.txt" becomes b.txt in the home folder, while "~bob/x" is not expanded and
// counts as a relative path.
std::optional<QString> ProjectChat::attachablePath(const QString& path)
{
    QString expanded = path;
    if (expanded == u"~"_s || expanded.startsWith(u"~/"_s))
        expanded = QDir::homePath() + expanded.mid(1);
    const QString standardized = QDir::cleanPath(QFileInfo(expanded).absoluteFilePath());
    // Tested on the full path, so a comma or line break in the name of a parent folder refuses the
    // file as well.
    if (standardized.contains(u',') || standardized.contains(u'\n'))
        return std::nullopt;
    const QFileInfo info(standardized);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    return standardized;
}

// Does no checks of its own: the path must already have come from attachablePath, or a folder or
// missing file would enter the list.
void ProjectChat::addAttachablePath(const QString& path)
{
    UsageRecorder::record(FeatureSignal::composerAttachmentAdded);
    insertAttachment(path);
}

void ProjectChat::insertAttachment(const QString& path)
{
    // Duplicates are found by comparing strings, which works because the paths are cleaned and
    // absolute; the same file reached through a symbolic link still counts as another.
    if (!m_attachments.contains(path)) {
        m_attachments.append(path);
        emit attachmentsChanged();
    }
}

void ProjectChat::removeAttachment(const QString& path)
{
    if (m_attachments.removeAll(path) > 0)
        emit attachmentsChanged();
}

// ---- Turn end

void ProjectChat::writeToStdin(const QString& text)
{
    m_link.write(text);
}

void ProjectChat::closeStdin()
{
    // The spawned mode is forgotten together with the input, so stalePermissionMode and the
    // refusal note stay quiet until another child starts.
    m_link.closeInput();
    assign(m_spawnedPermissionMode, std::optional<AgentPermissionMode>(),
           &ProjectChat::spawnedPermissionModeChanged);
}

void ProjectChat::finishStreaming()
{
    // The dispatch may hold streamed text that is not yet in a row, so it is settled while the
    // rows still count as streaming. The loop then covers the whole conversation and not just the
    // rows of this run.
    m_dispatch.settle();
    for (qsizetype row = 0; row < m_conversation->size(); ++row)
        if (m_conversation->at(row).streaming)
            m_conversation->update(row, [](ChatMessage& m) { m.streaming = false; });
}

void ProjectChat::clearTurnRows()
{
    m_currentAssistantID.reset();
    m_turnAssistantID.reset();
    m_runAssistantIDs.clear();
    m_turnIsUserInitiated = false;
    m_currentToolGroupID.reset();
}

// Closes a turn after a result, or with interrupted set when the child ended or the launch was
// cancelled without one. It tidies the rows, lowers the running state, fires the finish hook and
// then lets a queued send go.
void ProjectChat::finishTurn(bool interrupted)
{
    finishStreaming();
    // Copied now, because clearTurnRows empties both members further down.
    const std::optional<QUuid> turnRow = m_turnAssistantID;
    const QList<QUuid> runRows = m_runAssistantIDs;
    const bool empty = std::none_of(messages().begin(), messages().end(), [&](const ChatMessage& m) {
        return runRows.contains(m.id) && !m.text.isEmpty();
    });
    // Walks backwards so that removing a row does not shift the ones still to be visited.
    for (qsizetype row = m_conversation->size() - 1; row >= 0; --row) {
        const ChatMessage& m = m_conversation->at(row);
        if (!runRows.contains(m.id) || !m.text.isEmpty() || m.isError)
            continue;
        // The first reply row of a silent user turn is kept to carry the notice below. With empty
        // segments A and B around a tool group, B goes and A stays; had B received text, A would
        // be the one removed.
        if (empty && m_turnIsUserInitiated && turnRow && m.id == *turnRow)
            continue;
        m_conversation->remove(row);
    }
    // Only a turn the user began owes an answer. A turn the CLI took by itself may end without a
    // word, and then its empty rows are simply gone.
    if (empty && m_turnIsUserInitiated && !m_lastError && turnRow) {
        if (const auto row = index(*turnRow))
            m_conversation->update(*row, [](ChatMessage& m) {
                m.text = u"(응답 없음)"_s;
                m.isError = true;
            });
    }
    // Background work is reported on the same child, so an interactive child keeps listening for it, and
    // a prompt its background work raised stays answerable there.
    const bool keepListening = !interrupted && hasRunningBackgroundTask() && m_link.run().interactive;
    // Whether to keep listening was decided above from the tasks and the run flags. From here on
    // the turn's own state is cleared, and m_isRunning has to be down before the queue is looked
    // at.
    clearTurnRows();
    setRunning(false);
    assign(m_runStartedAt, std::optional<QDateTime>(), &ProjectChat::runStartedAtChanged);
    setCurrentActivity(std::nullopt);
    if (!keepListening) {
        setPendingPermission(std::nullopt);
        setPendingQuestion(std::nullopt);
    }
    m_interruptedByUser = false;
    // A turn cut off by the end of the child's output did not succeed, even with no error recorded.
    fireRunFinishedIfPending(interrupted);
    // Without background work the child's input is closed after each turn. The conversation is not
    // lost with it, because launchOptions passes m_sessionId on to the next child.
    if (!keepListening)
        closeStdin();
    // Last, because it may call enqueue, which refuses during a running turn and fills the very
    // fields reset above.
    drainPendingLocalSendIfAny();
}

// Ends a turn whose child could not be started. Unlike finishTurn it keeps the rows, the queue and
// the finish hook untouched; runProcess fires the hook right after, when m_lastError is already
// set and the hook hears of a failure.
void ProjectChat::fail(const std::optional<QUuid>& id, const QString& text)
{
    m_dispatch.settle();
    setLastError(text);
    if (id) {
        if (const auto row = index(*id))
            m_conversation->update(*row, [&](ChatMessage& m) {
                m.text = text;
                m.isError = true;
                m.streaming = false;
            });
    }
    setRunning(false);
    assign(m_runStartedAt, std::optional<QDateTime>(), &ProjectChat::runStartedAtChanged);
    setCurrentActivity(std::nullopt);
    // runProcess passes m_turnAssistantID itself by reference, so the id has to be used before it
    // is cleared here.
    clearTurnRows();
    reportTurnError(text);
}

void ProjectChat::reportTurnError(const QString& reason)
{
    if (onTurnError)
        onTurnError(reason);
}

// Takes one entry only; the end of that turn comes back here for the next. After a stop nothing is
// taken, even if a send was queued in between.
void ProjectChat::drainPendingLocalSendIfAny()
{
    if (m_isRunning || m_stoppedByUser || m_pendingLocalSends.isEmpty())
        return;
    const QueuedLocalSend next = m_pendingLocalSends.takeFirst();
    emit pendingLocalSendsChanged();
    enqueue(next.text, false, true, next.attachments);
}

void ProjectChat::fireRunFinishedIfPending(bool cutOff)
{
    if (!onRunFinished)
        return;
    // The hook works once. It is moved out and the member cleared before the call, so a hook that
    // installs a successor or starts a new run is not overwritten or called again. The explicit
    // null is needed because a moved-from function has no defined content.
    const auto hook = std::move(onRunFinished);
    onRunFinished = nullptr;
    hook(!cutOff && !m_lastError && !m_stoppedByUser);
}

// ---- Launch

QString ProjectChat::accountConfigDir() const
{
    return AppPaths::claudeConfigDir(m_resolvedEnv.value(u"CLAUDE_CONFIG_DIR"_s));
}

// Used both to build the launch options and to judge refused calls in handleResult, so both speak
// of the same folders. The real project path is filled in only by the folder check of a launch.
UnsupervisedToolDenylist::RunPlaces ProjectChat::runPlaces() const
{
    return {.projectDir = m_cwd,
            .configDir = accountConfigDir(),
            .configFile = AppPaths::claudeConfigFile(m_resolvedEnv.value(u"CLAUDE_CONFIG_DIR"_s)),
            .realProjectDir = m_realCwd};
}

// Built when the child starts and not when the message was sent, so defaults and folder data that
// arrived during the launch are included.
ProjectChatLaunch::Options ProjectChat::launchOptions() const
{
    return {.cwd = m_cwd,
            .model = m_model,
            .effort = m_effort,
            .permissionMode = m_permissionMode,
            .resumeSessionId = m_sessionId,
            .isUnattendedSchedule = isUnattendedSchedule,
            .startedFromMessenger = startedFromMessenger,
            .configDir = accountConfigDir(),
            .configFile = runPlaces().configFile,
            .realCwd = m_realCwd,
            .extraAllowedTools = extraAllowedTools,
            .unattendedMaxBudgetUSD = unattendedMaxBudgetUSD,
            .unattendedFallbackModels = unattendedFallbackModels,
            .mcpArgs = m_mcpArgs};
}

void ProjectChat::startRunTask(const QString& prompt, bool remote, bool interactive,
                               const QStringList& attachments)
{
    // The shared flag belongs to this launch alone. Later steps look at it to see a cancellation
    // and ask the link whether a newer launch has overtaken them.
    auto cancelled = m_link.beginLaunch();
    // Held weakly: a session destroyed before the lookup ends starts nothing.
    QPointer<ProjectChat> self(this);
    auto launch = [self, cancelled, prompt, remote, interactive,
                   attachments](const std::optional<QString>& exe) {
        if (self)
            self->inspectFolderThenRun(cancelled, exe, prompt, remote, interactive, attachments);
    };
    // The supplied lookup is put off to the event loop, so on both roads enqueue returns before
    // the launch goes on.
    if (locateExecutable) {
        QTimer::singleShot(0, this, [this, launch] { launch(locateExecutable()); });
        return;
    }
    // The first lookup may ask the login shell, so it runs off the main thread. Qt 6.4 asserts when the
    // context of a continuation is gone, so the application is the context.
    ClaudeCLI::executableURLAsync().then(QCoreApplication::instance(), launch);
}

// Gathers what the start needs without blocking the window: project defaults first, then whether
// the folder is usable, then its real path and MCP arguments. Each step begins in the callback of
// the one before, and every outcome ends in runProcess, which also handles cancelled launches.
void ProjectChat::inspectFolderThenRun(const std::shared_ptr<bool>& cancelled,
                                       const std::optional<QString>& executable, const QString& firstPrompt,
                                       bool remote, bool interactive, const QStringList& attachments)
{
    // A folder on a mount that stopped answering keeps the start waiting: once a call into it has gone
    // unanswered for a while, the user is told why.
    auto told = std::make_shared<std::optional<bool>>(false);
    // The shared value has three states: false while nothing was said, true once the user was
    // told, and empty when the folder has answered. Only false lets the notice through, so it
    // appears at most once and not after the answer.
    ProjectFolder::tellWhenSilent(
        this, m_cwd, ProjectFolder::notAnsweringAfterMs(),
        [this, cancelled, told] { return *told == false && !*cancelled && m_link.isNewestLaunch(cancelled); },
        [this, told] {
            *told = true;
            setCurrentActivity(folderWaitActivity());
        });
    // Told, the word stays while the folder's last answer was as slow: the agent still has to get into the
    // folder, and the stream's first record takes the word back.
    const auto run = [this, cancelled, executable, firstPrompt, remote, interactive, attachments,
                      told](const std::optional<QString>& problem, bool stillSlow) {
        // The exchange closes the notice for good and tells whether it was shown. A cancelled
        // launch leaves the activity alone, since stop has already cleared it.
        if (std::exchange(*told, std::nullopt) == true && !*cancelled && !stillSlow)
            setCurrentActivity(kStarting);
        runProcess(cancelled, executable, firstPrompt, remote, interactive, attachments, problem);
    };
    // The folder's shared check: a start while another road's check of it is out takes that answer.
    const auto check = [this, run] {
        FutureOnOwner::onFinished(
            this, ProjectFolder::problemLater(m_cwd),
            [this, run](const std::optional<ProjectFolder::Problem>& problem) {
                // With a problem there is no point in reading further from the folder; its message
                // travels to runProcess, which fails the turn with it.
                if (problem) {
                    run(ProjectChatLaunch::folderProblemMessage(m_cwd, *problem), false);
                    return;
                }
                struct Resolved {
                    QString realPath;
                    QStringList mcpArgs;
                    qint64 tookMs = 0;
                };
                FutureOnOwner::onFinished(
                    this,
                    FolderLanes::run(m_cwd,
                                     [cwd = m_cwd] {
                                         // The clock starts inside the job, so time spent waiting
                                         // in the lane for other work does not make the folder
                                         // look slow.
                                         QElapsedTimer took;
                                         took.start();
                                         Resolved resolved{ProjectFolder::realPath(cwd),
                                                           ProjectChatLaunch::mcpConfigArgs(cwd)};
                                         resolved.tookMs = took.elapsed();
                                         return resolved;
                                     }),
                    [this, run](const Resolved& resolved) {
                        // Both members have to be set before run, because runProcess reads them
                        // through launchOptions.
                        m_realCwd = resolved.realPath;
                        m_mcpArgs = resolved.mcpArgs;
                        run(std::nullopt, resolved.tookMs >= ProjectFolder::notAnsweringAfterMs());
                    });
            });
    };
    // The model, effort and permission mode become arguments of the child, so defaults still being
    // read must be applied first. Taking them here as well removes any dependence on which
    // callback of the future runs first.
    if (!m_pendingDefaults) {
        check();
        return;
    }
    FutureOnOwner::onFinished(this, m_pendingDefaults->settings, [this, check](const ClaudeProjectSettings&) {
        takeProjectDefaults();
        check();
    });
}

// The last step of a launch: it turns back for a cancelled launch, fails the turn for a missing
// executable or an unusable folder, and otherwise starts the child and hands it the prompt.
void ProjectChat::runProcess(const std::shared_ptr<bool>& cancelled, const std::optional<QString>& executable,
                             const QString& firstPrompt, bool remote, bool interactive,
                             const QStringList& attachments, const std::optional<QString>& folderProblem)
{
    if (*cancelled) {
        // Only the newest run task may end a turn; an older one was overtaken by a later send.
        if (m_link.isNewestLaunch(cancelled))
            finishTurn(true);
        return;
    }
    if (!executable) {
        // The order matters: fail records the error, and the hook derives its success from that
        // record.
        fail(m_turnAssistantID, ProjectChatLaunch::notInstalledMessage());
        fireRunFinishedIfPending();
        return;
    }
    // A folder that is gone or closed is named, not left to the system's "chdir" words.
    if (folderProblem) {
        fail(m_turnAssistantID, *folderProblem);
        fireRunFinishedIfPending();
        return;
    }
    ChildProcess::Setup setup;
    setup.program = *executable;
    setup.arguments = ProjectChatLaunch::arguments(launchOptions(), {.remote = remote,
                                                                     .interactive = interactive,
                                                                     .attachments = attachments,
                                                                     .language = AnswerLanguage::current()});
    const QMap<QString, QString> env = ProjectChatLaunch::childEnvironment(m_resolvedEnv);
    for (auto it = env.begin(); it != env.end(); ++it)
        setup.environment.insert(it.key(), it.value());
    setup.workingDirectory = m_cwd;
    // A folder that answers slowly, or stops between the check and the start, holds up the agent, not the
    // window.
    setup.entersFolderAfterStart = true;
    // The input stays an open channel because more than the first prompt goes through it: later
    // messages, interrupt requests and answers to permission requests and questions.
    setup.stdinIsChannel = true;
    // Stopping signals the CLI's whole group: the shells it runs in the background end with it.
    setup.ownProcessGroup = true;

    const auto started = m_link.start(setup, {.remote = remote, .interactive = interactive});
    if (!started) {
        fail(m_turnAssistantID, ProjectChatLaunch::startFailedMessage(*executable, started.error()));
        fireRunFinishedIfPending();
        return;
    }
    // Records the mode the child really runs under, which effectiveMode may make differ from the
    // picker for a remote run. Later comparisons use this value.
    assign(m_spawnedPermissionMode,
           std::optional<AgentPermissionMode>(ProjectChatLaunch::effectiveMode(m_permissionMode, remote)),
           &ProjectChat::spawnedPermissionModeChanged);
    // Each new child may have its refused mode noted once, so the mark is lifted here.
    m_didNotePermissionModeRefusal = false;
    writeToStdin(ProjectChatRecords::encodeUserMessage(firstPrompt) + u'\n');
}

// Runs for an end between turns too, since a child can listen on for background work. Its input,
// tasks and prompts are settled in either case; the rest applies only when a turn was still open.
void ProjectChat::onChildEnded(const ChildProcess::Exit& exit)
{
    closeStdin();
    failTasksOfEndedChild();
    // Nobody can answer the prompts of a child that is gone.
    setPendingPermission(std::nullopt);
    setPendingQuestion(std::nullopt);
    if (!m_isRunning && !m_turnAssistantID)
        return;
    if (!m_stoppedByUser && !m_interruptedByUser) {
        // The CLI ended without a result: what it said on its way out (a configuration it refuses to
        // read, a crash) is the turn's answer; a folder gone or closed since it was looked at is named.
        const QString reason = exit.folderNotEntered
                                   ? ProjectChatLaunch::folderNotEnteredMessage(m_cwd)
                                   : ProjectChatStream::endedWithoutResultReason(m_link.errorLines(), exit);
        setLastError(reason);
        // The newest segment takes the reason, and only while it is empty, so text that already
        // arrived is not overwritten. In that case the reason is still kept as the last error.
        const std::optional<QUuid> row = m_currentAssistantID ? m_currentAssistantID : m_turnAssistantID;
        if (const auto at = row ? index(*row) : std::nullopt; at && m_conversation->at(*at).text.isEmpty())
            m_conversation->update(*at, [&](ChatMessage& m) {
                m.text = reason;
                m.isError = true;
            });
        reportTurnError(reason);
    }
    // The last error set above keeps finishTurn from marking the row as unanswered. Queued
    // messages then go on with a child of their own.
    finishTurn(true);
}

void ProjectChat::failTasksOfEndedChild()
{
    // The helper works on a copy, so the setter can still compare old with new and announce the
    // change.
    QList<BackgroundTask> tasks = m_backgroundTasks;
    if (ProjectChatTasks::failLiveTasks(tasks))
        setBackgroundTasks(tasks);
}

// Compares the mode the CLI reports with the one it was started with. The mark set here limits
// this to one note per child, however many init records follow; a reported name that is not known
// is shown as it came.
void ProjectChat::noteIfCLIRefusedOurPermissionMode(const std::optional<QString>& reported)
{
    if (!reported || !m_spawnedPermissionMode || *reported == m_spawnedPermissionMode->cliArgument() ||
        m_didNotePermissionModeRefusal)
        return;
    m_didNotePermissionModeRefusal = true;
    const auto found = AgentPermissionMode::fromCliArgument(*reported);
    appendSystemNote(u"ℹ️ Claude가 "_s + m_spawnedPermissionMode->displayName() +
                     u" 권한 모드를 안 받았습니다 — "_s + u"이 세션은 "_s +
                     KoreanParticle::join(found ? found->displayName() : *reported, Particle::ro) +
                     u" 돕니다."_s);
}

// ---- Stream records

// A new run's record: nothing denied, no error or cost yet, started now.
void ProjectChat::beginRunRecord()
{
    assign(m_lastDenials, qint64(0), &ProjectChat::lastDenialsChanged);
    assign(m_lastDeniedTools, QStringList(), &ProjectChat::lastDeniedToolsChanged);
    m_lastLoadedFileDenials = 0;
    m_ruleStoppedShellCalls.clear();
    assign(m_lastRunHadErrorResult, false, &ProjectChat::lastRunHadErrorResultChanged);
    assign(m_lastRunErrorSubtype, std::optional<QString>(), &ProjectChat::lastRunErrorSubtypeChanged);
    assign(m_lastCostUSD, std::optional<double>(), &ProjectChat::lastCostUSDChanged);
    assign(m_runStartedAt, std::optional<QDateTime>(Clock::now()), &ProjectChat::runStartedAtChanged);
}

void ProjectChat::beginCliTurnIfIdle()
{
    // The listening child takes a turn of its own (to report background work): it runs like a sent turn,
    // so sends wait for its result and Esc reaches it, but it answers no send of the user.
    if (m_isRunning)
        return;
    // Set before the turn shows as running, so its end adds no notice of a missing answer. No row
    // is opened here either: activeSegmentID or rollAssistantSegment adds one when there is text
    // or a tool call to show.
    m_turnIsUserInitiated = false;
    setRunning(true);
    setLastError(std::nullopt);
    m_interruptedByUser = false;
    m_currentToolGroupID.reset();
    beginRunRecord();
    setCurrentActivity(kThinking);
}

// Starting a running timer begins its time anew, so an init record that follows a send grants the
// model the full wait again.
void ProjectChat::watchModelAnswer()
{
    // Slow is not dead: the turn goes on, only its word changes, by the shared measure of silence.
    m_modelWait->start(ProjectFolder::notAnsweringAfterMs());
}

// Composed anew from the folder on each call and therefore equal each time, which lets
// handleSystemInit recognise the notice by comparing text.
QString ProjectChat::folderWaitActivity() const
{
    return ProjectFolder::Problem{ProjectFolder::Problem::Kind::notAnswering, m_cwd}.title() +
           u" — 응답하면 시작합니다"_s;
}

// The activity checks build on one another: the folder notice turns into the starting text, and
// the starting text begins the wait for the model. A turn the CLI began by itself shows the
// thinking text by then and starts no wait.
void ProjectChat::handleSystemInit(const StreamLine& record)
{
    beginCliTurnIfIdle();
    // The agent is running in the folder: the word that the start waits for it no longer holds.
    if (m_currentActivity == folderWaitActivity())
        setCurrentActivity(kStarting);
    // The CLI is up and asks the model's server now.
    if (m_currentActivity == kStarting)
        watchModelAnswer();
    // Follows the id the CLI reports, so the next child resumes the session as it stands now.
    if (record.sessionId)
        m_sessionId = record.sessionId;
    // A record without the list leaves the earlier answer in place; a list without this entry
    // switches the soft interrupt off.
    if (record.capabilities)
        assign(m_interruptAvailable, record.capabilities->contains(u"interrupt_receipt_v1"_s),
               &ProjectChat::interruptAvailableChanged);
    if (record.slashCommands)
        assign(m_slashCommands, orderedUnique(*record.slashCommands), &ProjectChat::slashCommandsChanged);
    noteIfCLIRefusedOurPermissionMode(record.permissionMode);
}

void ProjectChat::handleStreamEvent(const StreamLine& record)
{
    if (!record.event || record.event->type != u"content_block_delta"_s || !record.event->delta ||
        !record.event->delta->type)
        return;
    const StreamDelta& delta = *record.event->delta;
    // Only after the filter above, so events that carry no delta cannot wake an idle session into
    // a turn.
    beginCliTurnIfIdle();
    if (*delta.type == u"text_delta"_s && delta.text) {
        // The text is held with the id of its segment as of now, so it still belongs to that row
        // if a tool call moves the current segment on before it is written.
        m_dispatch.holdStreamedText(*delta.text, activeSegmentID());
        setCurrentActivity(std::nullopt);
        // Text has come between, so the next tool call opens a group below it and does not join
        // the one above.
        m_currentToolGroupID.reset();
    } else if (*delta.type == u"thinking_delta"_s)
        setCurrentActivity(kThinking);
}

// Takes context usage and tool calls from a full message; its text blocks are not read, since text
// reaches the rows through deltas and the result. Held deltas are flushed first so the text is in
// its row before tool rows are placed around it.
void ProjectChat::handleAssistant(const StreamLine& record)
{
    beginCliTurnIfIdle();
    m_dispatch.flushPendingDeltas();
    noteContextUsage(record.message, std::nullopt);
    QList<StreamContent> calls;
    if (record.message && record.message->content)
        for (const StreamContent& block : *record.message->content)
            if (block.type == u"tool_use"_s)
                calls.append(block);
    if (calls.isEmpty())
        return;
    // With several calls in one message the last one's summary is what stays on display.
    for (const StreamContent& block : calls) {
        setCurrentActivity(
            ProjectChatTasks::activitySummary(ToolActivity::nameOrFallback(block.name), block.input));
        registerSubagentIfNeeded(block);
    }
    // The group is placed before a new segment is opened, which gives the order text, tools, next
    // text. If the trailing reply row is still empty, the group goes in front of it and the row is
    // used again.
    recordToolUses(calls);
    rollAssistantSegment();
}

void ProjectChat::handleUser(const StreamLine& record)
{
    const QList<StreamContent> blocks =
        record.message && record.message->content ? *record.message->content : QList<StreamContent>();
    // The results of tool calls come back in records of this kind. They first close the subagents
    // they belong to and then mark the calls in the tool rows as finished.
    finalizeSubagentsFromToolResults(blocks);
    recordToolResults(blocks);
    if (record.message)
        setCurrentActivity(kThinking);
}

void ProjectChat::handleApiRetry(const StreamLine& record)
{
    // Only while a turn waits: a retry of the CLI's own background call must not light an idle session.
    if (isRunning())
        setCurrentActivity(ProjectChatStream::apiRetryActivity(record));
}

void ProjectChat::handlePermissionDenied(const StreamLine& record)
{
    // Kept until the result arrives. Its list of denials does not tell here why a shell call was
    // refused, so handleResult looks the call's id up in this set.
    if (record.toolUseId && record.decisionReasonType == u"subcommandResults"_s)
        m_ruleStoppedShellCalls.insert(*record.toolUseId);
}

// Folds the closing record into the session: the reply or error goes to a row, then cost, tokens
// and denials are stored, hooks are told, and finishTurn ends the turn. An early return leaves the
// turn open.
void ProjectChat::handleResult(const StreamLine& record)
{
    beginCliTurnIfIdle();
    m_dispatch.flushPendingDeltas();
    const bool isError = record.isError.value_or(false);
    // A CLI that refused to start tells why in its list of errors, with no text of its own.
    QString reply = record.result.value_or(QString());
    // A resumed CLI first tells of the background work its last child left unfinished, in a turn of its own
    // with nothing to say, and reads the prompt after it: that result answers no prompt, and the prompt's
    // turn goes on.
    if (m_turnIsUserInitiated && record.originKind == u"task-notification"_s && !isError && reply.isEmpty())
        return;
    if (isError && reply.isEmpty() && record.errors)
        reply = record.errors->join(u'\n');
    // Its words may quote a file it could not read, a key in it too; they are shown, stored and relayed.
    if (isError)
        reply = SecretText::masked(reply);
    // Fixed before activeSegmentID below can add a row: an error mark should fall on a row the
    // turn already had.
    const std::optional<QUuid> endRow = m_currentAssistantID ? m_currentAssistantID : m_turnAssistantID;
    if (m_interruptedByUser && isError) {
        // A reply cut off after some text would otherwise look complete, so it gets the mark as a note.
        if (const auto row = endRow ? index(*endRow) : std::nullopt) {
            if (m_conversation->at(*row).text.isEmpty())
                m_conversation->update(*row, [](ChatMessage& m) { m.text = ChatMessage::stoppedTurnText(); });
            else
                appendSystemNote(ChatMessage::stoppedTurnText());
        }
    } else if (!reply.isEmpty()) {
        // The result's text replaces that of the active segment only; earlier segments, above tool
        // groups, keep what was streamed into them.
        if (const auto row = index(activeSegmentID())) {
            m_conversation->update(*row, [&](ChatMessage& m) {
                m.text = reply;
                if (isError)
                    m.isError = true;
            });
        } else if (isError && endRow) {
            if (const auto errorRow = index(*endRow))
                m_conversation->update(*errorRow, [](ChatMessage& m) { m.isError = true; });
        }
    } else if (isError && endRow) {
        if (const auto row = index(*endRow))
            m_conversation->update(*row, [](ChatMessage& m) { m.isError = true; });
    }
    // A turn the user interrupted is not recorded as a failed run, although its result is marked
    // as an error.
    if (isError && !m_interruptedByUser) {
        assign(m_lastRunHadErrorResult, true, &ProjectChat::lastRunHadErrorResultChanged);
        assign(m_lastRunErrorSubtype, record.subtype, &ProjectChat::lastRunErrorSubtypeChanged);
        if (!reply.isEmpty())
            setLastError(reply);
    }
    if (record.totalCostUsd)
        assign(m_lastCostUSD, record.totalCostUsd, &ProjectChat::lastCostUSDChanged);
    if (record.modelUsage) {
        if (const auto total = ProjectChatStream::tokenTotals(*record.modelUsage))
            assign(m_sessionTokens, total, &ProjectChat::sessionTokensChanged);
        noteContextWindows(ProjectChatStream::contextWindows(*record.modelUsage));
    }
    const QList<DenialInfo> denials = record.permissionDenials.value_or(QList<DenialInfo>());
    const QStringList denied = ProjectChatStream::deniedToolNames(denials);
    const UnsupervisedToolDenylist::RunPlaces places = runPlaces();
    // A refused shell command that names such a file counts only if a deny rule stopped it: one that merely
    // wanted approval runs once an allowed rule covers it.
    m_lastLoadedFileDenials = std::count_if(denials.begin(), denials.end(), [&](const DenialInfo& denial) {
        // Two ways to count: a file path that is protected counts at once, while a shell command
        // must both name a protected file and carry an id collected by handlePermissionDenied
        // during this run.
        return (denial.filePath && UnsupervisedToolDenylist::protectsWrite(*denial.filePath, places)) ||
               (denial.command && denial.toolUseId && m_ruleStoppedShellCalls.contains(*denial.toolUseId) &&
                UnsupervisedToolDenylist::namesProtectedFile(*denial.command, places));
    });
    assign(m_lastDenials, qint64(denied.size()), &ProjectChat::lastDenialsChanged);
    assign(m_lastDeniedTools, denied, &ProjectChat::lastDeniedToolsChanged);
    // The reply is handed over before finishTurn fires the finish hook, so a listener has the text
    // when it hears that the run is over.
    if (!isError && !reply.isEmpty() && onAssistantComplete)
        onAssistantComplete(reply);
    if (isError && !m_interruptedByUser)
        reportTurnError(reply.isEmpty() ? ProjectChatStream::unexplainedErrorReason(record.subtype) : reply);
    // Must stay last: it clears the row ids used above and may start the next queued message.
    // False means that a result did arrive.
    finishTurn(false);
}

// Finds the row that text belongs to now. In a user's turn enqueue has set both ids, so a row is
// added only when neither is set, as when the CLI speaks first in a turn of its own.
QUuid ProjectChat::activeSegmentID()
{
    if (m_currentAssistantID)
        return *m_currentAssistantID;
    if (m_turnAssistantID)
        return *m_turnAssistantID;
    const ChatMessage row = assistantRow();
    m_conversation->append(row);
    m_turnAssistantID = row.id;
    m_currentAssistantID = row.id;
    m_runAssistantIDs.append(row.id);
    m_turnIsUserInitiated = false;
    return row.id;
}

// ---- Tool calls

std::optional<QUuid> ProjectChat::reusableTrailingSegmentID() const
{
    if (messages().isEmpty())
        return std::nullopt;
    // Only the very last row qualifies. An empty row further up has tools or notes below it, and
    // text put there would appear too early.
    const ChatMessage& last = messages().last();
    if (last.role == ChatMessage::Role::assistant && last.text.isEmpty() && last.streaming)
        return last.id;
    return std::nullopt;
}

void ProjectChat::recordToolUses(const QList<StreamContent>& blocks)
{
    if (blocks.isEmpty())
        return;
    const QList<ToolActivity> calls = ProjectChatStream::toolCalls(blocks, Clock::now());
    if (m_currentToolGroupID) {
        // If the remembered group has left the conversation, the code goes on below and opens a
        // new one, so the calls are not lost.
        if (const auto row = index(*m_currentToolGroupID)) {
            m_conversation->update(*row, [&](ChatMessage& m) { m.tools += calls; });
            return;
        }
    }
    ChatMessage group;
    group.id = QUuid::createUuid();
    group.role = ChatMessage::Role::tools;
    group.tools = calls;
    // Slips the group in before the empty reply row: question and empty reply become question,
    // tools, empty reply, and the answer's text then appears beneath the tools.
    if (reusableTrailingSegmentID())
        m_conversation->insert(m_conversation->size() - 1, group);
    else
        m_conversation->append(group);
    m_currentToolGroupID = group.id;
}

void ProjectChat::recordToolResults(const QList<StreamContent>& blocks)
{
    for (const StreamContent& block : blocks) {
        if (block.type != u"tool_result"_s || !block.toolUseId)
            continue;
        // Searches from the newest row, where the matching call usually is, and stops at the first
        // hit. A result whose call is in no row changes nothing.
        for (qsizetype row = m_conversation->size() - 1; row >= 0; --row) {
            const ChatMessage& m = m_conversation->at(row);
            if (m.role != ChatMessage::Role::tools)
                continue;
            const auto call = std::find_if(m.tools.begin(), m.tools.end(),
                                           [&](const ToolActivity& t) { return t.id == *block.toolUseId; });
            if (call == m.tools.end())
                continue;
            // Kept as an index, because the iterator points into the read-only row while the
            // change is made on the one update passes in.
            const qsizetype at = call - m.tools.begin();
            m_conversation->update(row, [&](ChatMessage& changed) {
                changed.tools[at].finish(block.resultText(), block.isError.value_or(false), Clock::now());
            });
            break;
        }
    }
}

// Points the current segment at an empty row below the tools, so following text does not continue
// the text above them. In a CLI turn without any row yet, this one becomes the turn's first as
// well.
void ProjectChat::rollAssistantSegment()
{
    QUuid id;
    if (const auto reusable = reusableTrailingSegmentID()) {
        id = *reusable;
    } else {
        const ChatMessage row = assistantRow();
        m_conversation->append(row);
        id = row.id;
    }
    m_currentAssistantID = id;
    if (!m_turnAssistantID)
        m_turnAssistantID = id;
    // A reused row is often in the list already, for example the reply row enqueue added.
    if (!m_runAssistantIDs.contains(id))
        m_runAssistantIDs.append(id);
}

// ---- Background tasks and subagents

void ProjectChat::registerSubagentIfNeeded(const StreamContent& block)
{
    // The task helpers change a copy and tell whether anything changed; only then does the setter
    // store it and signal.
    QList<BackgroundTask> tasks = m_backgroundTasks;
    if (ProjectChatTasks::registerSubagent(tasks, block, Clock::now()))
        setBackgroundTasks(tasks);
}

// What a subagent does is logged in its task alone, found by the tool call that launched it; no
// conversation row is touched.
void ProjectChat::recordSubagentActivity(const QString& parentToolUseId, const StreamLine& record)
{
    QList<BackgroundTask> tasks = m_backgroundTasks;
    if (ProjectChatTasks::logSubagentActivity(tasks, parentToolUseId, record))
        setBackgroundTasks(tasks);
}

void ProjectChat::finalizeSubagentsFromToolResults(const QList<StreamContent>& blocks)
{
    // A background launch is answered at once with a tool result that is not the task's end.
    QList<StreamContent> finishing;
    // The filter knows only calls that updateBackgroundTask has already noted, so it depends on
    // the task's record being handled before the tool result. Blocks without a call id pass
    // through.
    for (const StreamContent& block : blocks)
        if (!block.toolUseId || !m_backgroundedToolUses.contains(*block.toolUseId))
            finishing.append(block);
    QList<BackgroundTask> tasks = m_backgroundTasks;
    if (ProjectChatTasks::finalizeSubagents(tasks, finishing))
        setBackgroundTasks(tasks);
}

// Notes calls that moved to the background, then applies the record to the task list. The ids are
// kept even if the list itself does not change, since finalizeSubagentsFromToolResults needs them.
void ProjectChat::updateBackgroundTask(const StreamLine& record)
{
    const bool backgrounded = ProjectChatTasks::isBackgrounded(record);
    if (backgrounded)
        for (const std::optional<QString>& call : {record.parentToolUseId, record.toolUseId})
            if (call)
                m_backgroundedToolUses.insert(*call);
    QList<BackgroundTask> tasks = m_backgroundTasks;
    if (!ProjectChatTasks::applyTaskRecord(tasks, record, Clock::now()))
        return;
    // A command moved to the background is named by its task id alone: its call is the task's.
    if (backgrounded && record.taskId)
        for (const BackgroundTask& task : tasks)
            if (task.id == *record.taskId && task.toolUseId)
                m_backgroundedToolUses.insert(*task.toolUseId);
    setBackgroundTasks(tasks);
}

// ---- Context usage

void ProjectChat::noteContextUsage(const std::optional<StreamMessage>& message,
                                   const std::optional<QString>& parentToolUseID)
{
    // A message below a parent call belongs to a subagent, whose context is separate; counting it
    // would distort the gauge of the main conversation.
    if (parentToolUseID || !message)
        return;
    if (auto live = ProjectChatStream::contextAfterUsage(m_contextLive, *message))
        setContextLive(live);
}

void ProjectChat::noteContextWindows(const QMap<QString, qint64>& windows)
{
    if (auto live = ProjectChatStream::contextWithWindow(m_contextLive, windows))
        setContextLive(live);
}

void ProjectChat::seedRestoredContext(const std::optional<ContextLive>& restored)
{
    // A live reading is newer than a restored one, so the restored value only fills a gap.
    if (!m_contextLive && restored)
        setContextLive(restored);
}

// ---- Permission and question prompts

void ProjectChat::writeDeny(const QString& requestId, const QString& message)
{
    writeToStdin(ProjectChatPrompts::denyLine(requestId, message));
}

// Keeps at most one prompt open, a question or a permission request. When one kind displaces the
// other, the old request is refused explicitly, because the CLI waits for a response to each
// request id.
void ProjectChat::handleControlRequest(const QString& line)
{
    const bool interactive = m_link.run().interactive;
    const bool remote = m_link.run().remote;
    if (ProjectChatRecords::controlRequestToolName(line) == u"AskUserQuestion"_s) {
        const auto outcome =
            ProjectChatPrompts::questionRequestOutcome(line, interactive, remote, m_pendingQuestion);
        // The open permission request gives way only if the question was really accepted; a
        // question refused at once leaves it standing.
        if (outcome.newPending && m_pendingPermission) {
            writeDeny(m_pendingPermission->requestId, u"질문 요청으로 대체됨"_s);
            setPendingPermission(std::nullopt);
        }
        for (const QString& deny : outcome.denyLines)
            writeToStdin(deny);
        if (!outcome.newPending) {
            // In a run nobody attends the refusal is made visible: a note in the conversation, and
            // a hook for whoever started the run.
            if (!interactive && !outcome.denyLines.isEmpty()) {
                appendSystemNote(ProjectChatPrompts::unattendedQuestionNote());
                if (onUnattendedQuestionSkip)
                    onUnattendedQuestionSkip(ProjectChatPrompts::unattendedQuestionSkip());
            }
            return;
        }
        setPendingQuestion(outcome.newPending);
        setCurrentActivity(u"질문 답변 대기 중…"_s);
        // Called after the request is stored, so a listener that answers right away finds it in
        // respondToQuestion.
        if (onQuestionWait)
            onQuestionWait(*outcome.newPending);
        return;
    }
    const auto outcome =
        ProjectChatPrompts::controlRequestOutcome(line, interactive, remote, m_pendingPermission);
    // If no request was pending and none was accepted, both sides are empty and equal, so an open
    // question stays.
    if (outcome.newPending != m_pendingPermission && m_pendingQuestion) {
        writeDeny(m_pendingQuestion->requestId, u"권한 요청으로 대체됨"_s);
        setPendingQuestion(std::nullopt);
    }
    for (const QString& deny : outcome.denyLines)
        writeToStdin(deny);
    if (!outcome.newPending)
        return;
    // Assigned even when equal, so a repeated request announces itself again.
    m_pendingPermission = outcome.newPending;
    emit pendingPermissionChanged();
    setCurrentActivity(u"권한 승인 대기 중…"_s);
    if (onPermissionWait)
        onPermissionWait(*outcome.newPending);
}

void ProjectChat::handleControlCancel(const QString& line)
{
    // The CLI withdrew a request (after an interrupt, for example): the card goes away unanswered.
    const auto id = ProjectChatRecords::parseControlRequestId(line);
    if (!id)
        return;
    // The activity is cleared only if the withdrawn id was on display; cancelling some other
    // request must not wipe the text of what is going on.
    bool cleared = false;
    if (m_pendingPermission && m_pendingPermission->requestId == *id) {
        setPendingPermission(std::nullopt);
        cleared = true;
    }
    if (m_pendingQuestion && m_pendingQuestion->requestId == *id) {
        setPendingQuestion(std::nullopt);
        cleared = true;
    }
    if (cleared)
        setCurrentActivity(std::nullopt);
}

void ProjectChat::respondToPermission(PermissionChoice choice)
{
    // The request is gone after the first answer, so a second click or a late one after a cancel
    // writes nothing.
    if (!m_pendingPermission)
        return;
    // Copied, because the pending request is cleared before the activity text is derived from it.
    const PermissionRequest request = *m_pendingPermission;
    UsageRecorder::record(choice == PermissionChoice::deny ? FeatureSignal::permissionDenied
                                                           : FeatureSignal::permissionApproved);
    writeToStdin(ProjectChatRecords::encodeControlResponse(
                     request.requestId, ProjectChatPrompts::permissionDecision(request, choice)) +
                 u'\n');
    setPendingPermission(std::nullopt);
    setCurrentActivity(ProjectChatPrompts::activityAfterPermission(request, choice));
}

// A question reaches the CLI as a tool asking for permission, so the answer is an approval whose
// updated input carries what the user picked.
void ProjectChat::respondToQuestion(const QList<QuestionAnswer>& answers)
{
    if (!m_pendingQuestion)
        return;
    const QuestionRequest request = *m_pendingQuestion;
    writeToStdin(
        ProjectChatRecords::encodeControlResponse(
            request.requestId,
            PermissionDecision::allow(ProjectChatRecords::encodeQuestionUpdatedInput(request, answers))) +
        u'\n');
    setPendingQuestion(std::nullopt);
    setCurrentActivity(ProjectChatPrompts::activityAfterQuestion(request, answers));
}

// ---- Rate limits

void ProjectChat::applyRateLimit(const StreamRateLimitInfo& info)
{
    const std::optional<RateLimitStatus> status = ProjectChatStream::rateLimitStatus(info, Clock::now());
    if (!status)
        return;
    // Stored without a comparison, so a repeated status signals and reaches the hook again.
    m_rateLimit = status;
    emit rateLimitChanged();
    if (onRateLimit)
        onRateLimit(*status);
}

// Measures how much context the session takes before any talk, unless a value for the present
// model is there already. Forcing skips that shortcut but not the check for a measurement under
// way.
void ProjectChat::refreshContextBaseline(bool force)
{
    if (m_contextBaselineLoading)
        return;
    if (!force && m_contextBaseline && m_contextBaselineModel && *m_contextBaselineModel == m_model)
        return;
    setContextBaselineLoading(true);
    // The report loads what the session's turns load: a session nobody watches runs no project code here
    // either, merely because its gauge was shown. The project's MCP file is read on its lane.
    const bool unwatched = isUnattendedSchedule || startedFromMessenger || m_threadKey.has_value();
    if (unwatched) {
        measureContextBaseline(ProjectChatLaunch::settingSourceArgs(true, QStringList()));
        return;
    }
    // Read afresh and not taken from m_mcpArgs, which only a launch fills; the gauge may be shown
    // before the first message.
    FutureOnOwner::onFinished(
        this, FolderLanes::run(m_cwd, [cwd = m_cwd] { return ProjectChatLaunch::mcpConfigArgs(cwd); }),
        [this](const QStringList& mcpArgs) {
            measureContextBaseline(ProjectChatLaunch::settingSourceArgs(false, mcpArgs));
        });
}

void ProjectChat::measureContextBaseline(const QStringList& settingArgs)
{
    // Fixed at the start, because the picker may move during the measurement. The result is stored
    // under the model it was measured for, so the next refresh sees the difference and measures
    // again.
    const ClaudeModel model = m_model;
    const QDateTime now = Clock::now();
    const QMap<QString, QString> env = ProjectChatLaunch::childEnvironment(m_resolvedEnv);
    const QStringList args = ContextFetcher::arguments(model) + settingArgs;
    auto run = locateExecutable ? ContextFetcher::run(locateExecutable(), m_cwd, args, env)
                                : ContextFetcher::run(m_cwd, args, env);
    // Held weakly: a session closed meanwhile never sees the result. (Qt 6.4 asserts when the context of
    // a continuation is gone, so the application is the context.)
    QPointer<ProjectChat> self(this);
    run.then(QCoreApplication::instance(),
             [self, model, now](const std::expected<QString, ContextFetcher::Failure>& output) {
                 if (!self)
                     return;
                 std::optional<ContextBaseline> baseline;
                 // The preset reason covers output that arrived but could not be parsed; a run
                 // that failed brings its own reason instead.
                 ContextFetcher::Failure failure = ContextFetcher::Failure::unreadable;
                 if (output)
                     baseline = ContextFetcher::parse(*output, now);
                 else
                     failure = output.error();
                 // A success also clears an older error, while a failure sets the error and keeps
                 // the last good value on display.
                 if (baseline) {
                     self->setContextBaseline(baseline);
                     self->setContextBaselineModel(model);
                     self->setContextBaselineError(std::nullopt);
                 } else {
                     self->setContextBaselineError(ContextFetcher::failureText(failure));
                 }
                 // Lowered on success and failure alike, and last, since refreshContextBaseline
                 // refuses every call as long as it is up.
                 self->setContextBaselineLoading(false);
             });
}
