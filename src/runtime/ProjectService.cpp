// The project and session operations: catalog changes, closing and removing sessions, reopening or
// trashing a transcript, and handing an issue, an issue folder or a memory file to a new session with a
// pre-filled instruction.

#include "ProjectService.h"
#include "runtime/PublishedField.h"
#include "runtime/RuntimeTexts.h"

#include "runtime/Runtime.h"

#include <core/process/FutureOnOwner.h>
#include <core/process/WorkPool.h>
#include <core/text/AlertMarkup.h>
#include <core/text/KoreanParticle.h>

#include <agent/context/ContextFormat.h>
#include <agent/options/ClaudeSettingsResolver.h>
#include <agent/session/ProjectChat.h>
#include <agent/transcripts/ClaudeSessionHistory.h>
#include <agent/transcripts/ContextTranscript.h>
#include <agent/transcripts/WorkflowSnapshotFile.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRecorder.h>
#include <issues/ChatLinkPolicy.h>
#include <issues/IssueDocument.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueRecommendationMap.h>
#include <issues/PreferencesIssuePrefsStore.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>

using namespace Qt::StringLiterals;

namespace {

// Gives "A-001.md" for "/p/issues/A-001.md", and an empty text for a path that ends in a slash.
QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Carries what the worker thread read from disk back to the owner's thread as one value. The
// firstUserMessage field is filled just for an untitled session.
struct ResumeRead {
    QList<ChatMessage> messages;
    WorkflowSnapshotFile::Restored workflows;
    std::optional<ContextLive> context;
    std::optional<QString> firstUserMessage;
};

} // namespace

// --- Catalog ----------------------------------------------------------------------------------------------

ProjectService::ProjectService(Runtime& runtime, const QString& catalogURL, QObject* parent)
    : QObject(parent), m_runtime(runtime), m_catalog(catalogURL)
{
    // A write that failed put back what the file holds.
    m_catalog.onReverted = [this] { publishCatalogEntries(); };
}

AgentSessionStore* ProjectService::agentStore() const
{
    return m_runtime.agentStore();
}

// A failed load does not stop the start: it is logged and noted for the user, and whatever entries
// the catalog still holds are published.
void ProjectService::loadCatalog()
{
    if (auto loaded = m_catalog.load(); !loaded) {
        m_runtime.auditLogger().log(
            AuditEvent::systemError(u"catalog load failed: projects.json — "_s + loaded.error().message));
        // The load can fail for some entries and keep others. With three kept the user reads that
        // three projects were loaded; with none, that the app started without a project list.
        const qsizetype kept = m_catalog.entries().size();
        m_runtime.noteUnreadableStateFile(
            u"projects.json"_s, loaded.error().message,
            kept > 0 ? u"읽지 못한 항목만 빼고 프로젝트 %1개를 불러왔습니다."_s.arg(kept)
                     : u"프로젝트 목록 없이 시작했습니다."_s);
    }
    publishCatalogEntries();
}

// Copies the catalog into the published field. The catalogAliases method reads that copy while
// catalogEntryFor asks the catalog itself, so publish after each change or the two will disagree.
void ProjectService::publishCatalogEntries()
{
    publishField(this, m_catalogEntries, m_catalog.entries(), &ProjectService::catalogEntriesChanged);
}

// Adds or replaces an entry. The optional decided callback hears true once the write is saved and
// false when it failed; a failure is also reported to the user here.
void ProjectService::upsertCatalogEntry(const ProjectCatalogEntry& entry, std::function<void(bool)> decided)
{
    UsageRecorder::record(FeatureSignal::projectAdded, m_runtime.preferences());
    m_catalog.upsert(entry, [this, alias = entry.alias,
                             decided = std::move(decided)](const StateFileWriter::Outcome& failure) {
        // The outcome holds a failure or nothing, so an empty one means the entry was saved.
        if (decided)
            decided(!failure);
        if (!failure)
            return;
        m_runtime.reportSaveFailure(
            u"catalog upsert failed: "_s,
            u"프로젝트 "_s + KoreanParticle::join(u"‘"_s + alias + u"’"_s, KoreanParticle::Particle::reul) +
                u" projects.json에 저장하지 못해 추가하지 않았습니다."_s,
            failure->message);
    });
    // Published without waiting for the outcome of the write. If the write fails, the catalog goes
    // back to what the file holds and onReverted publishes again.
    publishCatalogEntries();
}

// Returns a message for the user, or nullopt when the folder can be used. The path goes through
// AlertMarkup::literal so that characters in it are not read as markup.
std::optional<QString> ProjectService::projectFolderProblem(const QString& path)
{
    const std::optional<ProjectFolder::Problem> problem = ProjectFolder::problem(path);
    if (!problem)
        return std::nullopt;
    switch (problem->kind) {
    case ProjectFolder::Problem::Kind::missing:
        return u"폴더를 찾을 수 없어요: "_s + AlertMarkup::literal(path) + u'\n' + problem->remedy();
    case ProjectFolder::Problem::Kind::unreadable:
        return u"폴더를 읽을 권한이 없어요: "_s + AlertMarkup::literal(path) +
               u"\n이 폴더에 읽기·들어가기 권한(r, x)을 주거나(예: chmod u+rx), 읽을 수 있는 폴더를 고르세요."_s;
    case ProjectFolder::Problem::Kind::notAFolder:
        return u"폴더가 아니에요: "_s + AlertMarkup::literal(path) + u"\n프로젝트의 폴더를 고르세요."_s;
    case ProjectFolder::Problem::Kind::notAnswering:
        break;
    }
    // problem() itself never tells a folder as not answering: it waits for the answer.
    return std::nullopt;
}

// A nullopt hex clears the colour. An unknown alias is ignored without a message.
void ProjectService::setProjectColor(const QString& alias, const std::optional<QString>& hex)
{
    std::optional<ProjectCatalogEntry> entry = m_catalog.entry(alias);
    if (!entry)
        return;
    // The entry is a copy with its other fields intact, and upsert writes it back whole, so
    // nothing but the colour changes.
    entry->colorHex = hex;
    m_catalog.upsert(*entry, [this, alias](const StateFileWriter::Outcome& failure) {
        if (failure)
            m_runtime.reportSaveFailure(u"setProjectColor failed: "_s,
                                        u"프로젝트 ‘"_s + alias +
                                            u"’의 색을 projects.json에 저장하지 못해 바꾸지 않았습니다."_s,
                                        failure->message);
    });
    publishCatalogEntries();
}

// The removed callback runs after the deletion has been saved. When saving fails it does not run
// at all; the user is told instead, and removeProject relies on this to leave the sessions alone.
void ProjectService::removeCatalogEntry(const QString& alias, std::function<void()> removed)
{
    m_catalog.remove(
        alias, [this, alias, removed = std::move(removed)](const StateFileWriter::Outcome& failure) {
            if (!failure) {
                if (removed)
                    removed();
                return;
            }
            m_runtime.reportSaveFailure(u"catalog remove failed: "_s,
                                        u"프로젝트 ‘"_s + alias +
                                            u"’의 삭제를 projects.json에 저장하지 못해 지우지 않았습니다."_s,
                                        failure->message);
        });
    // As with upsert, the list is published without waiting for the write, and a failed one brings
    // the entry back through onReverted.
    publishCatalogEntries();
}

void ProjectService::removeProject(const QString& alias, std::function<void()> removed)
{
    UsageRecorder::record(FeatureSignal::projectRemoved, m_runtime.preferences());
    // The catalog first: a removal that could not be saved leaves the project and its sessions as they were.
    removeCatalogEntry(alias, [this, alias, removed = std::move(removed)] {
        for (ProjectChat* session : agentStore()->sessions(alias)) {
            // The hook is emptied before it is called, so neither stop() nor the callback itself
            // can fire it a second time. Whoever waits for the run hears that it failed.
            if (auto finished = std::exchange(session->onRunFinished, {}))
                finished(false);
            session->stop();
            // Disconnecting reads the session's thread key to clear the bridge's map entry and the
            // relays, so it has to happen while the session is still in the store.
            if (session->threadKey())
                m_runtime.messengerBridge().disconnectSessionFromMessenger(session);
            m_runtime.scheduleSupervisor().forgetScheduleSession(session->id());
        }
        // The sessions leave the store after the loop, because the loop still uses their pointers
        // and ids.
        agentStore()->removeSessions(alias);
        if (removed)
            removed();
    });
}

// Takes one session through the same steps as removeProject: end the waiting run, stop, unbind the
// messenger, forget the schedule, then drop it from the store. A null session is ignored.
void ProjectService::closeSession(ProjectChat* session)
{
    if (!session)
        return;
    // Built up front because the last log line is written after the session has left the store.
    const QString name = session->alias() + u"/"_s + uuidText(session->id());
    // A hook that is still set means someone is waiting for this run, so it is ended with false
    // rather than left without an answer.
    if (auto finished = std::exchange(session->onRunFinished, {})) {
        finished(false);
        m_runtime.auditLogger().log(AuditEvent::info(
            u"session '"_s + name + u"' closed mid-run — 대기 중이던 완료 훅을 실패로 종결"_s));
    }
    session->stop();
    if (session->threadKey())
        m_runtime.messengerBridge().disconnectSessionFromMessenger(session);
    m_runtime.scheduleSupervisor().forgetScheduleSession(session->id());
    // Do not use the session pointer after this call.
    agentStore()->remove(session->id());
    m_runtime.auditLogger().log(AuditEvent::info(u"hosted session '"_s + name + u"' closed"_s));
}

// --- Issue selection and chat links ------------------------------------------------------------------------

void ProjectService::openIssueFromChat(const QString& alias, const QString& issuePath)
{
    // The request is stored before the window is opened, so it is in place when the window looks
    // for it. The new UUID makes a second click on the same issue a different request.
    m_runtime.windowTracker().setIssueSelectionRequest(
        IssueSelectionRequest{alias, issuePath, QUuid::createUuid()});
    // The hook may be unset. The request then stays stored, and no window is opened from here.
    if (m_runtime.windowTracker().openIssuesWindow)
        m_runtime.windowTracker().openIssuesWindow(alias);
    m_runtime.auditLogger().log(
        AuditEvent::info(u"chat link → issue '"_s + lastComponent(issuePath) + u"' ("_s + alias + u")"_s));
    UsageRecorder::record(FeatureSignal::issueOpenedFromChat, m_runtime.preferences());
}

// Decides on the folder's lane what a clicked link means and acts on it back on the owner's
// thread, in followChatLink. A null chat is ignored.
void ProjectService::handleChatLink(ProjectChat* chat, const QUrl& link)
{
    if (!chat)
        return;
    // The preference is read here, before the work moves to the lane, which gets just copies of
    // the link, the working folder and this value.
    PreferencesIssuePrefsStore store(m_runtime.preferences());
    const std::optional<QString> folder = IssueFolderPreference::folder(chat->cwd(), store);
    // The link is resolved on the project's lane: its links and the issue file are looked at there.
    struct Decided {
        ChatLinkPolicy::Action action;
        bool isFile = false;
    };
    // The chat may be closed while the lane is working. The pointer is then null and the click is
    // dropped.
    const QPointer<ProjectChat> guarded(chat);
    FutureOnOwner::onFinished(this,
                              FolderLanes::run(chat->cwd(),
                                               [link, cwd = chat->cwd(), folder] {
                                                   Decided decided{ChatLinkPolicy::decide(
                                                       link, cwd, folder, ChatLinkPolicy::resolveSymlinks)};
                                                   // Looked up for each kind of action although just
                                                   // openIssue uses it, so that followChatLink needs no
                                                   // file access. An empty path gives false.
                                                   decided.isFile = QFileInfo(decided.action.path).isFile();
                                                   return decided;
                                               }),
                              [this, guarded](const Decided& decided) {
                                  if (guarded)
                                      followChatLink(guarded, decided.action, decided.isFile);
                              });
}

// Runs after the lane has answered, with a chat that still exists. Where a link leads nowhere the
// chat gets a note, so the click does not end in silence.
void ProjectService::followChatLink(ProjectChat* chat, const ChatLinkPolicy::Action& action, bool isFile)
{
    switch (action.kind) {
    case ChatLinkPolicy::Action::Kind::openIssue:
        // The policy can name an issue file that does not exist, hence the separate flag from the
        // lane.
        if (isFile)
            openIssueFromChat(chat->alias(), action.path);
        else
            chat->appendSystemNote(u"링크의 이슈 파일을 찾지 못했습니다 — "_s + lastComponent(action.path));
        return;
    case ChatLinkPolicy::Action::Kind::openExternally:
        m_runtime.openExternally(action.url);
        return;
    case ChatLinkPolicy::Action::Kind::refuse:
        chat->appendSystemNote(action.refusal.note());
        return;
    }
}

// --- Hand-offs ---------------------------------------------------------------------------------------------

std::optional<ProjectCatalogEntry> ProjectService::catalogEntryFor(const QString& alias) const
{
    return m_catalog.entry(alias);
}

QSet<QString> ProjectService::catalogAliases() const
{
    QSet<QString> aliases;
    for (const ProjectCatalogEntry& entry : m_catalogEntries)
        aliases.insert(entry.alias);
    return aliases;
}

// With root "/w/app", the path "/w/app/issues/A.md" becomes "issues/A.md". The added slash keeps
// "/w/app2/x" from matching. A path outside the root, or the root itself, comes back unchanged.
// The comparison is on plain text, so symlinks are not resolved.
QString ProjectService::relativeToProject(const QString& root, const QString& path)
{
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

// Fills the composer and marks the session as the one to present. Callers create the session first
// and bring up the main window afterwards.
void ProjectService::startHandOff(const ProjectCatalogEntry&, ProjectChat* session,
                                  const QString& instruction)
{
    session->setComposerInput(instruction);
    m_runtime.windowTracker().setPendingPresentSessionId(session->id());
}

// Does the steps of startHandOff itself and also fetches the issue's recommended run. The session
// is usable at once; the recommendation arrives later, if there is one.
void ProjectService::workOnIssue(const QString& alias, const QString& issuePath)
{
    const std::optional<ProjectCatalogEntry> entry = catalogEntryFor(alias);
    if (!entry)
        return;
    ProjectChat* session = agentStore()->newSession(*entry, true);
    // The issue is named by its path relative to the project folder the session was created for.
    // An issue outside that folder keeps its full path.
    session->setComposerInput(
        relativeToProject(entry->path, issuePath) +
        u" 이슈를 처리하자. 같은 폴더에 README.md 운영 규칙이 있으면 **먼저 읽고 그 규칙을 따라줘**(아래는 "
        u"규칙이 "
        u"없을 때의 기본값). 파일을 읽고 상단 표의 `상태`를 `doing`으로 바꾼 뒤, `## 할 일`을 하나씩 "
        u"처리하며 "
        u"**체크박스를 그 자리에서 갱신**하고 완료 항목엔 결론을 한 줄로 남겨줘. `## 수용 기준`을 전부 "
        u"충족했으면 `상태`를 `review`로 바꾸고 `## 결정 기록`에 날짜와 무엇을 확인해 무엇을 정했는지 "
        u"남겨줘. "
        u"막히면 `blocked`로 바꾸고 무엇을 기다리는지 적어줘. 상태를 바꿨으면 같은 폴더의 BOARD.md에도 그 "
        u"줄을 "
        u"같이 고쳐줘(있을 때만). 표의 `선행` 이슈가 아직 안 끝났으면 먼저 알려줘."_s);

    // The issue's recommended run is read on its folder's lane and taken when it comes.
    FutureOnOwner::onFinished(
        session,
        FolderLanes::run(issuePath.left(std::max<qsizetype>(issuePath.lastIndexOf(u'/'), 1)),
                         [issuePath]() -> std::optional<IssueRecommendedRun> {
                             // This runs on the lane of the folder holding the issue:
                             // "/p/issues/A-001.md" gives "/p/issues". For "/A.md" the slash is at
                             // index 0, and the minimum length of 1 keeps "/" instead of an empty
                             // path.
                             QFile file(issuePath);
                             // An issue that cannot be opened counts as one without a
                             // recommendation, and the session keeps its settings.
                             if (!file.open(QIODevice::ReadOnly))
                                 return std::nullopt;
                             const QString text = QString::fromUtf8(file.readAll());
                             return IssueRecommendationMap::recommendedRun(
                                 IssueDocument::parse(text, lastComponent(issuePath)));
                         }),
        [session](const std::optional<IssueRecommendedRun>& run) {
            // The session itself is the owner of this callback, not the service, since nobody else
            // needs the result.
            if (run)
                session->applyIssueRecommendation(*run);
        });

    m_runtime.windowTracker().setPendingPresentSessionId(session->id());
    m_runtime.auditLogger().log(
        AuditEvent::info(u"issue session for '"_s + lastComponent(issuePath) + u"' ("_s + alias + u")"_s));
    UsageRecorder::record(FeatureSignal::issueHandedToSession, m_runtime.preferences());
    m_runtime.windowTracker().showMainWindow();
}

// Starts a session whose prompt asks the agent to scan the project and write issue files. The key
// becomes the file name prefix: "APP" gives names that begin with "APP-001-". An unknown alias
// creates no session.
void ProjectService::startIssueTriage(const QString& alias, const QString& folderPath, const QString& key)
{
    const std::optional<ProjectCatalogEntry> entry = catalogEntryFor(alias);
    if (!entry)
        return;
    ProjectChat* session = agentStore()->newSession(*entry, true);
    // Used twice in the prompt, for README.md and BOARD.md, so both names point into the same
    // folder as seen from the project.
    const QString folder = relativeToProject(entry->path, folderPath);
    startHandOff(
        *entry, session,
        folder +
            u"/README.md의 이슈 관리 규칙을 먼저 읽어. 그런 다음 이 프로젝트를 훑어서(README·docs·설정 "
            u"파일·TODO/FIXME 주석·미완성 코드·빠진 테스트·CI 부재 등) **실제로 해야 할 일감**을 이슈 파일로 "
            u"만들어줘. 파일명은 `"_s +
            key +
            u"-<번호>-<영문-슬러그>.md`(001부터)이고, 각 파일은 규칙 문서의 템플릿(상단 `| 항목 | 값 |` 표 + "
            u"`## 배경` / `## 할 일` / `## 수용 기준` / `## 결정 기록`)을 그대로 따라야 해. 잘게 쪼개지 말고 "
            u"**하루 이상 걸릴 덩어리**로 묶어서 **12개 안쪽**으로 추려줘 — 많이 만드는 게 목적이 아니라 "
            u"다음에 "
            u"뭘 할지 보이게 하는 게 목적이야. 코드를 고치지는 말고 이슈 파일만 만들어. 다 만들면 "_s +
            folder +
            u"/BOARD.md의 표와 요약을 실제 이슈에 맞게 채우고, 마일스톤을 나눴다면 README의 번호 대역도 "
            u"갱신해줘. 근거가 불확실한 항목은 만들지 말고 나에게 먼저 물어봐."_s);
    m_runtime.auditLogger().log(AuditEvent::info(u"issue triage session for "_s + alias + u" ("_s +
                                                 folderPath + u", key="_s + key + u")"_s));
    UsageRecorder::record(FeatureSignal::issueTrackingStarted, m_runtime.preferences());
    m_runtime.windowTracker().showMainWindow();
}

// Builds the prompt text alone and touches neither files nor sessions, so the wording can be
// checked by itself.
QString ProjectService::memoryDietDraft(const QString& ref, qint64 tokens,
                                        const std::optional<QString>& share)
{
    // The size in the prompt is the formatted token count, followed by the share when one is
    // known. With a share of "12%" the text says that the file takes 12% of a new session's
    // starting context.
    QString size = ContextFormat::tokens(tokens);
    if (share)
        size += u" · 새 세션 시작 컨텍스트의 "_s + *share;
    // The conditions on the edit, such as moving details instead of deleting them and asking
    // before changing anything, exist just as words in this prompt. No code here enforces them, so
    // keep them when rewording.
    return ref + u" 파일을 다이어트하자. 이 파일은 새 세션마다 입력보다 먼저 통째로 실린다("_s + size +
           u"). 먼저 전체를 읽고 **매 세션 꼭 필요한 것**(규칙·금지 사항·보안 정책의 요지·빌드/테스트 "
           u"명령·작업 절차)과 **필요할 때만 보면 되는 상세**(결정 경위·실측 이력·개정 기록·긴 설명)를 "
           u"나눠줘. "
           u"상세는 **지우지 말고** 옮겨줘. 옮길 곳은 둘이다 — ① 특정 폴더·파일을 만질 때만 필요한 규칙은 "
           u"**그 "
           u"폴더의 `CLAUDE.md`**나 **`.claude/rules/`의 `paths:` 범위 규칙**으로(그 파일을 다룰 때 자동으로 "
           u"다시 "
           u"실린다) ② 결정 경위·이력 같은 읽을거리는 이미 담고 있는 문서(ADR·docs 등)로 — 없으면 새 문서를 "
           u"만들고 링크만 남겨줘. **`@경로` 가져오기는 쓰지 마** — 가져온 파일은 시작할 때 함께 실려서 "
           u"줄어들지 "
           u"않는다. 이 파일이 **다른 파일을 \"먼저 읽어라\"·\"매번 확인하라\"고 지시**하고 있으면 그 지시도 "
           u"점검해줘 — 그런 파일은 시작 컨텍스트 집계에 안 잡히지만 사실상 매 세션 실린다. 통째로 읽게 하는 "
           u"대신 "
           u"필요한 절만 보게 하거나 짧은 요약을 따로 두는 쪽으로 제안해줘. 규칙·금지·보안 조항의 **뜻은 "
           u"약해지면 "
           u"안 된다** — 짧게 쓰되 조건과 예외는 남겨줘. **편집하기 전에** 남길 것·옮길 것·옮길 곳·목표 "
           u"크기를 "
           u"표로 보여 주고 내 확인을 받아줘. 끝나면 전후 크기를 알려줘."_s;
}

// Opens a new session with the diet prompt for one memory file. The file itself is not read here;
// its size and share come from the caller. An unknown alias does nothing.
void ProjectService::optimizeMemoryFile(const QString& alias, const QString& path, qint64 tokens,
                                        const std::optional<QString>& share)
{
    const std::optional<ProjectCatalogEntry> entry = catalogEntryFor(alias);
    if (!entry)
        return;
    ProjectChat* session = agentStore()->newSession(*entry, true);
    startHandOff(*entry, session, memoryDietDraft(relativeToProject(entry->path, path), tokens, share));
    m_runtime.auditLogger().log(
        AuditEvent::info(u"memory diet session for '"_s + lastComponent(path) + u"' ("_s + alias + u")"_s));
    m_runtime.windowTracker().showMainWindow();
}

// --- Resume and delete
// --------------------------------------------------------------------------------------

QFuture<ProjectChat*> ProjectService::resumeSession(const ResumableSession& resumable)
{
    // The future ends in one of several ways: at once with a session that is already open, at once
    // with null when the project is no longer in the catalog, or later with a new session once the
    // transcript has been read.
    UsageRecorder::record(FeatureSignal::sessionResumed, m_runtime.preferences());
    // A session that still holds the CLI session (begun here or resumed) is the one to show: a second one
    // would run a second child on the same transcript.
    for (ProjectChat* open : agentStore()->sessions()) {
        // Two ids are compared because an open session can hold the CLI session as its current id
        // or as the id it was resumed from.
        if (open->sessionId() == resumable.id || open->resumedSessionId() == resumable.id) {
            agentStore()->refreshUntitledResumeTitle(open, resumable);
            return QtFuture::makeReadyFuture(open);
        }
    }
    // Callers must expect this null result: the transcript can outlast its project's catalog
    // entry.
    const std::optional<ProjectCatalogEntry> entry = m_catalog.entry(resumable.alias);
    if (!entry)
        return QtFuture::makeReadyFuture<ProjectChat*>(nullptr);

    // The worker lambda gets just this path and the flag below, not the service, so it does not
    // depend on the service staying alive.
    const QString transcript = resumable.path;
    // An untitled session is named after its first message, which may lie deep in a large transcript.
    const bool untitled = resumable.title == AgentSessionStore::untitledResumeTitle();
    QFuture<ResumeRead> read = WorkPool::run([transcript, untitled] {
        ResumeRead result;
        result.messages = ClaudeSessionHistory::loadMessages(transcript, 80, true);
        const QFileInfo info(transcript);
        // The workflow files lie in a folder named after the transcript: "/t/ab12.jsonl" leads to
        // "/t/ab12/workflows". Just the last suffix is cut, so "a.b.jsonl" gives "a.b".
        result.workflows = WorkflowSnapshotFile::restore(
            QDir(info.absolutePath()).filePath(info.completeBaseName() + u"/workflows"_s));
        result.context = ContextTranscript::restore(transcript);
        if (untitled)
            result.firstUserMessage = ClaudeSessionHistory::firstUserMessage(transcript);
        return result;
    });
    // Dropped with the controller: the caller's future then ends cancelled.
    auto promise = std::make_shared<QPromise<ProjectChat*>>();
    // QPromise can be moved but not copied, so it sits in a shared pointer held by the callback.
    // When the callback is dropped unused, the last reference goes and the unfinished promise
    // cancels its future.
    promise->start();
    QFuture<ProjectChat*> opened = promise->future();
    FutureOnOwner::onFinished(
        this, read, [this, promise, resumable, entry = *entry](const ResumeRead& result) {
            ProjectService& self = *this;
            // The account on screen, the default folder included: the panel listed that folder's transcripts.
            const std::optional<AIAccount> account = self.m_runtime.accountService().activeAccount();
            // The title is settled after the read because it may depend on the messages, or on the
            // first user message fetched for an untitled session.
            const QString title =
                AgentSessionStore::resolveResumeTitle(resumable, result.messages, result.firstUserMessage);
            // The resolveEnv hook may be unset; the default environment for the account is used
            // then.
            const QMap<QString, QString> env = self.agentStore()->resolveEnv
                                                   ? self.agentStore()->resolveEnv(account)
                                                   : AgentSessionStore::defaultEnvironment(account);
            // The hosted session gets an id of its own, separate from the CLI session's id in
            // resumable.id. The log line below names both, so they can be matched later.
            const QUuid id = QUuid::createUuid();
            auto* session = new ProjectChat(id, entry.alias, entry.path, title, account, env);
            // The old messages and workflow tasks go in before append() puts the session into the
            // store, so it does not appear there empty first.
            session->seedResume(resumable.id, result.messages, result.workflows.tasks);
            session->awaitProjectDefaults(AgentSessionStore::projectDefaults(entry.path, true, account));
            self.agentStore()->attachRateLimitSink(session, account);
            self.agentStore()->append(session);
            session->seedRestoredContext(result.context);

            QString line = u"resumed session '"_s + resumable.id + u"' as "_s + uuidText(id) + u" ("_s +
                           QString::number(result.messages.size()) + u" msgs)"_s;
            // The workflow part is added when there is something to tell: two restored and one
            // skipped read as "workflows 2 restored, 1 skipped", while zero of both leave the line
            // short.
            if (!result.workflows.tasks.isEmpty() || result.workflows.skipped != 0)
                line += u" · workflows "_s + QString::number(result.workflows.tasks.size()) +
                        u" restored, "_s + QString::number(result.workflows.skipped) + u" skipped"_s;
            self.m_runtime.auditLogger().log(AuditEvent::info(line));
            // The result has to be added before finish(), since a finished promise takes no more
            // results and the caller's future would end empty.
            promise->addResult(session);
            promise->finish();
        });
    return opened;
}

// Trashes a transcript unless an open session still holds it, by the same test of two ids as in
// resumeSession. The caller learns whether it was in use, trashed or failed.
ProjectService::ResumeDeleteOutcome ProjectService::deleteResumableSession(const ResumableSession& resumable)
{
    for (const ProjectChat* open : agentStore()->sessions()) {
        if (open->sessionId() == resumable.id || open->resumedSessionId() == resumable.id) {
            m_runtime.auditLogger().log(
                AuditEvent::info(u"delete blocked (open tab): session '"_s + resumable.id + u"'"_s));
            return ResumeDeleteOutcome::inUse;
        }
    }
    // Transcripts live under the default folder or under an account's own folder; each is a root the
    // file may be trashed from, and nothing outside them.
    QStringList roots{ClaudeSessionHistory::projectsRoot()};
    // Accounts without a folder of their own are skipped, because the default root is already the
    // first in the list.
    for (const AIAccount& account : m_runtime.accountService().accounts())
        if (account.configDirPath)
            roots.append(ClaudeSessionHistory::projectsRoot(account.configDirPath));
    for (const QString& root : roots) {
        // Passes over the roots this file does not belong to; the first root that accepts the path
        // is the one it is deleted from.
        if (!ClaudeSessionHistory::isDeletableSessionFile(resumable.path, root))
            continue;
        if (ClaudeSessionHistory::deleteFile(resumable.path, root)) {
            m_runtime.auditLogger().log(AuditEvent::info(u"trashed session '"_s + resumable.id + u"'"_s));
            return ResumeDeleteOutcome::trashed;
        }
        // The root that accepted the file could not delete it, so the remaining roots are not
        // tried.
        break;
    }
    // Reached when no root accepted the path and also when the deletion itself failed. The log
    // line carries the path, which helps to tell the two apart.
    m_runtime.auditLogger().log(AuditEvent::systemError(u"delete failed: session '"_s + resumable.id +
                                                        u"' ("_s + resumable.path + u")"_s));
    return ResumeDeleteOutcome::failed;
}
