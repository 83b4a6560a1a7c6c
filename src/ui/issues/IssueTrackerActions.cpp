// The issue window's writes and hand-offs: each write is flushed first, audited, counted and followed by a
// reload; a failed one by none of these.

#include "ui/issues/IssueBoardSyncSheet.h"
#include "ui/issues/IssueCreateSheet.h"
#include "ui/issues/IssueSetupSheet.h"
#include "ui/issues/IssueSheetParts.h"
#include "ui/issues/IssueStatusStyle.h"
#include "ui/issues/IssueTrackerBody.h"
#include "ui/kit/Dialogs.h"

#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/text/KoreanParticle.h>
#include <core/usage/UsageRecorder.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueScaffold.h>
#include <issues/IssueStore.h>
#include <issues/IssueTemplate.h>
#include <markdown/DocumentPaths.h>
#include <runtime/ProjectService.h>
#include <runtime/WindowTracker.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

} // namespace

void IssueTrackerBody::applyIssueSelectionRequest()
{
    const std::optional<QString> path = m_windows.consumeIssueSelection(m_alias);
    if (!path)
        return;
    const auto open = [this, path = *path] {
        const std::optional<IssueItem> item = m_store->itemAtPath(path);
        setDetail(IssueDetail::issue(item ? item->path : path));
        UsageRecorder::record(FeatureSignal::issueDetailOpened, m_preferences);
    };
    // The file may have been made after the last load, or the first load may still be running.
    if (m_store->isLoading() || !m_store->itemAtPath(*path))
        reloadThen(open);
    else
        open();
}

void IssueTrackerBody::showSetup()
{
    if (m_setupSheet && m_setupSheet->isVisible())
        return;
    auto* sheet = new IssueSetupSheet(m_alias, m_cwd, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->onStart = [this](const QString& key) { startIssueManagement(key); };
    m_setupSheet = sheet;
    sheet->open();
}

void IssueTrackerBody::startIssueManagement(const QString& key)
{
    // The folder and its first files are made off the main thread: the project may sit on a mount that
    // stopped answering. A second start while one is out is the same start.
    if (m_scaffolding)
        return;
    m_scaffolding = true;
    // A folder that does not answer would leave the closed sheet without a word: after a while the user is
    // told, and the folder is still made if it answers later.
    ProjectFolder::tellWhenSilent(
        this, m_cwd, ProjectFolder::notAnsweringAfterMs(),
        [this, started = ++m_scaffoldCount] { return m_scaffolding && started == m_scaffoldCount; },
        [this] {
            tellFolderWait(IssueSheetParts::notAnsweringText(m_cwd, u"이슈 폴더를 만듭니다."_s), true);
        });
    FutureOnOwner::onFinished(this,
                              FolderLanes::run(m_cwd,
                                               [cwd = m_cwd, key, alias = m_alias] {
                                                   return IssueScaffold::create(cwd, u"issues"_s, key, alias);
                                               }),
                              [this, key](const IssueScaffold::Outcome& outcome) {
                                  endFolderWait();
                                  finishIssueManagementStart(key, outcome);
                              });
}

void IssueTrackerBody::finishIssueManagementStart(const QString& key, const IssueScaffold::Outcome& outcome)
{
    if (outcome.kind == IssueScaffold::Outcome::Kind::failed) {
        m_scaffolding = false;
        setSetupError(outcome.message);
        return;
    }
    // The folder is made, but the window follows only what the preferences hold: a choice that cannot be
    // stored is told, and nothing further is started. The start lasts until the choice is written.
    IssueFolderPreference::setFolder(
        outcome.folderPath, m_store->cwd(), m_store->prefs(),
        [self = QPointer(this), &logger = m_auditLogger, alias = m_alias, key,
         outcome](const std::optional<QString>& error) {
            if (error)
                logger.log(AuditEvent::systemError(u"issue setup for "_s + alias + u": "_s +
                                                   outcome.folderPath +
                                                   u" — folder preference not saved: "_s + *error));
            if (!self)
                return;
            self->m_scaffolding = false;
            if (error) {
                self->setSetupError(u"이슈 폴더 "_s +
                                    KoreanParticle::join(outcome.folderPath, KoreanParticle::Particle::neun) +
                                    u" 준비했지만, 이 프로젝트의 이슈 폴더로 "_s +
                                    QFileInfo(self->m_preferences.filePath()).fileName() +
                                    u"에 기억하지 못했습니다. 설정 폴더에 쓸 수 있게 되면 다시 시작하세요. "
                                    u"만든 파일은 그대로 "
                                    u"씁니다.\n\n이유: "_s +
                                    *error);
                return;
            }
            IssueTrackerBody* body = self;
            body->reloadThen([body, outcome, key] {
                const std::optional<QString> readme = body->m_store->readmePath();
                body->setDetail(readme ? IssueDetail::reference(*readme) : IssueDetail::empty());
                body->m_auditLogger.log(AuditEvent::info(
                    u"issue setup for "_s + body->m_alias + u": "_s + outcome.folderPath + u" key="_s + key +
                    u" readme="_s + flag(outcome.readmeWritten) + u" board="_s + flag(outcome.boardWritten)));
                body->m_projects.startIssueTriage(body->m_alias, outcome.folderPath, key);
                body->bringMainWindowForward();
            });
        });
}

void IssueTrackerBody::createIssue(const QString& name, const QString& markdown, bool handoff)
{
    writeNewIssue(name, markdown, handoff, std::make_shared<std::atomic<bool>>(true),
                  [this](const std::optional<QString>& refused) {
                      if (refused)
                          setWriteError(*refused);
                  });
}

void IssueTrackerBody::writeNewIssue(const QString& name, const QString& markdown, bool handoff,
                                     const std::shared_ptr<std::atomic<bool>>& wanted,
                                     std::function<void(const std::optional<QString>&)> answered)
{
    const IssueFolderState& state = m_store->folderState();
    if (state.kind != IssueFolderState::Kind::ready && state.kind != IssueFolderState::Kind::missing) {
        answered(u"이슈 폴더를 쓸 수 있는 상태가 아닙니다"_s);
        return;
    }
    const QString target = QDir(state.path).filePath(name);
    // Looked at and written on the folder's lane: a folder that stopped answering holds up the sheet, not
    // the window.
    inBackground<IssueWrite::NewFile>(
        DocumentPaths::folderPart(target),
        [target, markdown, wanted] {
            return IssueWrite::createFile(target, markdown, [wanted] { return wanted->load(); });
        },
        [this, name, target, handoff, wanted,
         answered = std::move(answered)](const IssueWrite::NewFile& made) {
            using Kind = IssueWrite::NewFile::Kind;
            switch (made.kind) {
            case Kind::dropped:
                return;
            case Kind::exists:
                answered(u"같은 이름의 파일이 이미 있어 만들지 않았습니다: "_s + name);
                return;
            case Kind::failed:
                answered(made.error);
                return;
            case Kind::written:
                break;
            }
            m_auditLogger.log(AuditEvent::info(u"issue created: "_s + name + u" ("_s + m_alias + u')'));
            UsageRecorder::record(FeatureSignal::issueCreated, m_preferences);
            // Given up on while the write was already under way: the file is listed, but the window does
            // not turn to it.
            const bool awaited = wanted->load();
            reloadThen([this, target, handoff, awaited] {
                if (!awaited)
                    return;
                setDetail(IssueDetail::issue(target));
                if (handoff)
                    handOff(target);
            });
            answered(std::nullopt);
        });
}

void IssueTrackerBody::applyShownBoardPlan()
{
    IssueBoardSyncSheet* sheet = m_boardSheet;
    if (!sheet || m_boardApplyRunning)
        return;
    const std::optional<QString> board = m_store->boardPath();
    if (!board) {
        sheet->finish();
        return;
    }
    // Read, planned and written on the board's lane; the open editor of the board saves its edits first.
    m_boardApplyRunning = true;
    afterEditorFlush(*board, [this, board = *board, shown = sheet->plan()] {
        inBackground<IssueWrite::BoardSync>(
            DocumentPaths::folderPart(board),
            [board, entries = m_store->boardEntries(), shown] {
                return IssueWrite::syncBoard(board, entries, IssueBoardSync::Scope::full, shown);
            },
            [this, board](const IssueWrite::BoardSync& sync) {
                m_boardApplyRunning = false;
                IssueBoardSyncSheet* sheet = m_boardSheet;
                // The board or the issue files changed while the sheet was open: what would be written is not
                // what the user read, so the sheet shows the new plan and waits for another press.
                if (sync.replanned && sheet) {
                    sheet->showPlan(sync.plan, true);
                    return;
                }
                if (sheet)
                    sheet->finish();
                if (sync.readError) {
                    setBoardSyncError(KoreanParticle::join(fileName(board), KoreanParticle::Particle::reul) +
                                      u" 읽지 못했습니다 — "_s + *sync.readError + u": "_s + board);
                    return;
                }
                if (sync.writeError) {
                    setBoardSyncError(fileName(board) + u"에 쓰지 못해 그대로 두었습니다 — "_s +
                                      *sync.writeError);
                    return;
                }
                if (sync.written) {
                    const IssueBoardSync::Plan& plan = sync.plan;
                    m_auditLogger.log(AuditEvent::info(u"board synced ("_s + m_alias + u"): status="_s +
                                                       QString::number(plan.statusChanges.size()) +
                                                       u" added="_s + QString::number(plan.added.size()) +
                                                       u" summary="_s +
                                                       QString::number(plan.summaryChanges.size())));
                    UsageRecorder::record(FeatureSignal::issueBoardSynced, m_preferences);
                }
                reload();
            });
    });
}

template <typename Result>
void IssueTrackerBody::inBackground(const QString& lane, std::function<Result()> work,
                                    std::function<void(const Result&)> done)
{
    ++m_backgroundWrites;
    // The watcher is the body's child: a write finishing after the window closed reaches nobody.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        --m_backgroundWrites;
        done(watcher->result());
        openAskedBoardSync();
    });
    watcher->setFuture(FolderLanes::run(lane, std::move(work)));
}

void IssueTrackerBody::afterEditorFlush(const QString& path, std::function<void()> then)
{
    ++m_backgroundWrites;
    const QPointer<IssueTrackerBody> self(this);
    m_windows.flushOpenEditor(path, [self, then = std::move(then)] {
        if (!self)
            return;
        --self->m_backgroundWrites;
        then();
    });
}

void IssueTrackerBody::setStatus(const IssueItem& item, const IssueStatus& status)
{
    const QString name = fileName(item.path);
    if (item.cut) {
        setWriteError(partialFileText(name));
        return;
    }
    // The open editor of the file saves its edits first, so the edit starts from them; both on the folder's
    // lane.
    const QString word = IssueStatusStyle::cellWord(status);
    afterEditorFlush(item.path, [this, path = item.path, name, word] {
        inBackground<IssueWrite::StatusEdit>(
            DocumentPaths::folderPart(path), [path, word] { return IssueWrite::setStatus(path, word); },
            [this, name, word](const IssueWrite::StatusEdit& edit) {
                using Kind = IssueWrite::StatusEdit::Kind;
                switch (edit.kind) {
                case Kind::unchanged:
                    return;
                case Kind::unreadable:
                    setWriteError(u"파일을 읽지 못해 바꾸지 않았습니다: "_s + name);
                    return;
                case Kind::partial:
                    setWriteError(partialFileText(name));
                    return;
                case Kind::noTable:
                    setWriteError(
                        u"이 파일엔 `| 항목 | 값 |` 표가 없어 상태를 바꿀 수 없습니다 — 상세에서 표를 "
                        u"추가하세요."_s);
                    return;
                case Kind::writeFailed:
                    setWriteError(edit.error);
                    return;
                case Kind::keptChanging:
                    setWriteError(
                        u"상태를 바꾸는 동안 파일이 계속 바뀌어 바꾸지 않았습니다 — 잠시 뒤 다시 바꾸세요: "_s +
                        name);
                    return;
                case Kind::written:
                    break;
                }
                m_auditLogger.log(AuditEvent::info(u"issue status="_s + word + u" from list: "_s + name +
                                                   u" ("_s + m_alias + u')'));
                UsageRecorder::record(FeatureSignal::issueStatusChanged, m_preferences);
                // The board is planned from the issue files as written, not from the list before the write.
                reloadThen([this] { syncBoardStatuses(); });
            });
    });
}

QString IssueTrackerBody::partialFileText(const QString& name)
{
    return u"파일이 커서 앞부분만 읽어 상태를 바꾸지 않았습니다 — 상태는 편집기에서 파일 전체를 열어 바꾸세요: "_s +
           name;
}

void IssueTrackerBody::syncBoardStatuses()
{
    const std::optional<QString> board = m_store->boardPath();
    if (!board)
        return;
    // One sync at a time, the next planned from what the one before wrote.
    if (m_boardSyncRunning) {
        m_boardSyncAgain = true;
        return;
    }
    m_boardSyncRunning = true;
    afterEditorFlush(*board, [this, board = *board] {
        inBackground<IssueWrite::BoardSync>(
            DocumentPaths::folderPart(board),
            [board, entries = m_store->boardEntries()] {
                return IssueWrite::syncBoard(board, entries, IssueBoardSync::Scope::automatic);
            },
            [this, board](const IssueWrite::BoardSync& sync) {
                m_boardSyncRunning = false;
                if (sync.readError)
                    // The status is written and the board is not: said, so the two are not left apart unseen.
                    setBoardSyncError(KoreanParticle::join(fileName(board), KoreanParticle::Particle::reul) +
                                      u" 읽지 못해 상태를 보드에 옮기지 못했습니다 — "_s + *sync.readError +
                                      u": "_s + board);
                else
                    noteBoardSync(board, sync);
                if (std::exchange(m_boardSyncAgain, false))
                    reloadThen([this] { syncBoardStatuses(); });
                else if (sync.written)
                    reload();
            });
    });
}

void IssueTrackerBody::noteBoardSync(const QString& board, const IssueWrite::BoardSync& sync)
{
    const IssueBoardSync::Plan& plan = sync.plan;
    // Logged when what is left for the sheet changes, not at every sync while it stays the same.
    if (plan.deferredRows != std::exchange(m_deferredRows, plan.deferredRows) && !plan.deferredRows.isEmpty())
        m_auditLogger.log(AuditEvent::info(u"board auto-sync deferred rows ("_s + m_alias + u"): "_s +
                                           plan.deferredRows.join(u", "_s)));
    if (sync.writeError) {
        setBoardSyncError(fileName(board) + u"에 쓰지 못해 그대로 두었습니다 — "_s + *sync.writeError);
        return;
    }
    if (sync.written)
        m_auditLogger.log(AuditEvent::info(u"board synced (auto) ("_s + m_alias + u"): status="_s +
                                           QString::number(plan.statusChanges.size()) + u" added="_s +
                                           QString::number(plan.added.size()) + u" summary="_s +
                                           QString::number(plan.summaryChanges.size())));
}

void IssueTrackerBody::openCreateSheet()
{
    if (m_store->folderState().kind != IssueFolderState::Kind::ready ||
        (m_createSheet && m_createSheet->isVisible()))
        return;
    const IssueNumbering::Survey survey = m_store->numbering();
    QList<IssueDocument> documents;
    for (const IssueItem& item : m_store->items())
        documents.append(item.doc);
    const IssueTemplate::Template tmpl =
        IssueTemplate::resolve(m_store->readmeText(), documents, survey.prefix);
    auto* sheet = new IssueCreateSheet(survey, tmpl, m_store->fileNames(), m_store->graphInputs(),
                                       m_store->boardOnlyRows(), m_store->folderState().path, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelled or gone, the sheet no longer wants its file: a write still waiting for the folder is dropped.
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    connect(sheet, &QObject::destroyed, this, [wanted] { *wanted = false; });
    sheet->onCancel = [wanted] { *wanted = false; };
    sheet->onCreate = [this, sheet = QPointer<IssueCreateSheet>(sheet),
                       wanted](const QString& name, const QString& markdown, bool handoff) {
        writeNewIssue(name, markdown, handoff, wanted, [sheet](const std::optional<QString>& refused) {
            if (sheet)
                sheet->createAnswered(refused);
        });
    };
    m_createSheet = sheet;
    sheet->open();
}

void IssueTrackerBody::openAskedBoardSync()
{
    if (m_boardSyncAsked && !m_store->isLoading() && !isWriting())
        openBoardSync();
}

void IssueTrackerBody::openBoardSync()
{
    // A press while the board is being read is the same press.
    if (m_boardReading)
        return;
    // The plan compares the board with the issue files as the list last read them: while a status edit, a
    // board sync or a reading of the folder is under way, its answer would be about a moment already past.
    // The sheet opens once they are done.
    m_boardSyncAsked = m_store->isLoading() || isWriting();
    if (m_boardSyncAsked)
        return;
    if (m_boardSheet && m_boardSheet->isVisible())
        return;
    const std::optional<QString> path = m_store->boardPath();
    const QString file = path.value_or(m_store->folderState().path + u"/BOARD.md"_s);
    if (!path) {
        setBoardSyncError(KoreanParticle::join(fileName(file), KoreanParticle::Particle::reul) +
                          u" 읽지 못했습니다 — 파일이 없습니다: "_s + file);
        return;
    }
    // The board as it is on disk now, not as the list last read it, read on its folder's lane: the project
    // may sit on a mount that stopped answering, and then the user is told after a while. The plan is made
    // on Qt's pool, the main thread free meanwhile, however large the board.
    m_boardReading = true;
    const QString lane = DocumentPaths::folderPart(file);
    ProjectFolder::tellWhenSilent(
        this, lane, ProjectFolder::notAnsweringAfterMs(),
        [this, started = ++m_boardReadCount] { return m_boardReading && started == m_boardReadCount; },
        [this] {
            tellFolderWait(IssueSheetParts::notAnsweringText(m_cwd, u"보드 맞추기를 엽니다."_s), false);
        });
    using Planned = std::expected<IssueBoardSync::Plan, QString>;
    const QList<IssueBoardSync::Entry> entries = m_store->boardEntries();
    FutureOnOwner::onFinished(this,
                              FolderLanes::run(lane, [file] { return IssueWrite::readText(file); })
                                  .then(QtFuture::Launch::Async,
                                        [entries](const std::expected<QString, QString>& board) -> Planned {
                                            if (!board)
                                                return std::unexpected(board.error());
                                            return IssueBoardSync::plan(*board, entries,
                                                                        IssueBoardSync::Scope::full);
                                        }),
                              [this, file, entries](const Planned& plan) {
                                  m_boardReading = false;
                                  // The word that the folder does not answer is no longer true.
                                  endFolderWait();
                                  showBoardSyncSheet(file, plan, entries);
                              });
}

void IssueTrackerBody::showBoardSyncSheet(const QString& file,
                                          const std::expected<IssueBoardSync::Plan, QString>& plan,
                                          const QList<IssueBoardSync::Entry>& entries)
{
    if (!plan) {
        setBoardSyncError(KoreanParticle::join(fileName(file), KoreanParticle::Particle::reul) +
                          u" 읽지 못했습니다 — "_s + plan.error() + u": "_s + file);
        return;
    }
    // A write or a reading of the folder began while the board was read: planned once it is done.
    if (m_store->isLoading() || isWriting()) {
        m_boardSyncAsked = true;
        return;
    }
    if (m_boardSheet && m_boardSheet->isVisible())
        return;
    // The list was read again meanwhile and the issues moved: the plan is made again from them.
    if (entries != m_store->boardEntries()) {
        openBoardSync();
        return;
    }
    auto* sheet = new IssueBoardSyncSheet(fileName(file), *plan, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->onApply = [this] { applyShownBoardPlan(); };
    m_boardSheet = sheet;
    sheet->open();
}

void IssueTrackerBody::chooseFolder()
{
    // The chosen folder, else the project's "issues", else the project; none that has not answered.
    const IssueFolderState& state = m_store->folderState();
    const QString first =
        state.kind == IssueFolderState::Kind::unset ? QDir(m_cwd).filePath(u"issues"_s) : state.path;
    Dialogs::current().chooseFolder(
        this,
        {u"이슈 파일(*.md)이 들어 있는 폴더를 고르세요 — 프로젝트 밖이어도 됩니다"_s,
         {first, m_cwd},
         u"지정"_s},
        [this](const std::optional<QString>& chosen) {
            if (chosen)
                setChosenFolder(*chosen);
        });
}

void IssueTrackerBody::setChosenFolder(const QString& chosen)
{
    // The list follows the chosen folder at once; a choice that could not be stored is taken back and told.
    IssueFolderPreference::setFolder(
        chosen, m_store->cwd(), m_store->prefs(),
        [self = QPointer(this), &logger = m_auditLogger, alias = m_alias,
         chosen](const std::optional<QString>& error) {
            if (!error) {
                logger.log(AuditEvent::info(u"issue folder set for "_s + alias + u": "_s + chosen));
                return;
            }
            logger.log(AuditEvent::systemError(u"issue folder set for "_s + alias + u": "_s + chosen +
                                               u" — not saved: "_s + *error));
            if (!self)
                return;
            self->reload();
            self->setSetupError(u"이 프로젝트의 이슈 폴더를 "_s +
                                    KoreanParticle::join(chosen, KoreanParticle::Particle::ro) + u" "_s +
                                    QFileInfo(self->m_preferences.filePath()).fileName() +
                                    u"에 저장하지 못했습니다.\n\n이유: "_s + *error,
                                u"이슈 폴더를 지정하지 못했습니다"_s);
        });
    reload();
    setDetail(IssueDetail::empty());
}

void IssueTrackerBody::clearFolder()
{
    IssueFolderPreference::setFolder(
        std::nullopt, m_store->cwd(), m_store->prefs(),
        [self = QPointer(this), &logger = m_auditLogger,
         alias = m_alias](const std::optional<QString>& error) {
            if (!error)
                return;
            logger.log(
                AuditEvent::systemError(u"issue folder clear for "_s + alias + u" — not saved: "_s + *error));
            if (!self)
                return;
            self->reload();
            self->setSetupError(u"이슈 폴더 지정을 "_s +
                                    QFileInfo(self->m_preferences.filePath()).fileName() +
                                    u"에서 지우지 못했습니다.\n\n이유: "_s + *error,
                                u"이슈 폴더 지정을 풀지 못했습니다"_s);
        });
    reload();
    setDetail(IssueDetail::empty());
}

void IssueTrackerBody::selectIssue(const QString& id)
{
    if (const std::optional<IssueItem> item = m_store->itemWithID(id))
        setDetail(IssueDetail::issue(item->path));
}

void IssueTrackerBody::handOff(const QString& issuePath)
{
    afterEditorFlush(issuePath, [this, issuePath] {
        m_projects.workOnIssue(m_alias, issuePath);
        bringMainWindowForward();
    });
}

void IssueTrackerBody::bringMainWindowForward()
{
    if (openMainWindow)
        openMainWindow();
}
