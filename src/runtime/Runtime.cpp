#include "Runtime.h"
#include "runtime/PublishedField.h"

#include "runtime/DocumentBoxRetirement.h"
#include "runtime/Feedback.h"

#include <agent/session/ProjectChat.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/prefs/SettingsText.h>
#include <core/prefs/UserDefaultsMigration.h>
#include <core/process/ChildProcess.h>
#include <core/process/FutureOnOwner.h>
#include <core/process/WorkPool.h>
#include <core/storage/AppPaths.h>
#include <core/text/AlertMarkup.h>
#include <core/text/HorizontalSpace.h>
#include <core/usage/UsageRecorder.h>
#include <core/usage/UsageStore.h>
#include <messenger/policy/PolicyEngine.h>
#include <platform/FileReveal.h>

#include <platform/ExternalOpen.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The application's own file is read through the store that writes it, so that a change not yet on disk
// reads as made.
QList<std::shared_ptr<const SecretStore>>
candidateSecretStores(const std::shared_ptr<EnvFileSecretStore>& writable)
{
    QList<std::shared_ptr<const SecretStore>> stores;
    for (const QString& url : AppPaths::candidateSecretURLs()) {
        if (QFileInfo(url).absoluteFilePath() == QFileInfo(writable->url()).absoluteFilePath())
            stores.append(writable);
        else
            stores.append(std::make_shared<EnvFileSecretStore>(url));
    }
    return stores;
}

QString documentBoxFolder()
{
    return QDir(AppPaths::appSupportDir()).filePath(u"documents"_s);
}

} // namespace

Runtime::Runtime(AuditLogger& auditLogger, const QString& catalogURL, const QString& schedulesURL,
                 const QString& rateLimitCacheURL, const QString& accountsURL, QObject* parent)
    : QObject(parent), m_auditLogger(auditLogger),
      m_writableSecrets(
          std::make_shared<EnvFileSecretStore>(QDir(AppPaths::appSupportDir()).filePath(u"secrets.env"_s))),
      m_secrets(candidateSecretStores(m_writableSecrets)), m_appStartedAt(Clock::now())
{
    // Before anything reads a key, the messenger flags first.
    setAsideUnreadableSecretLines();
    m_messengerBridge = new MessengerBridge(*this, this);
    m_accountService = new AccountService(*this, accountsURL, rateLimitCacheURL, this);
    m_policy = new PolicyEngine(m_messengerBridge->whitelist(), this);
    // Audit lines are appended off the main thread: the banner looks again once each has been, as its
    // watch does, until the stop.
    m_auditLogger.setOnAppended([weak = QPointer<Runtime>(this)] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [weak] {
                if (weak && !weak->m_stopped)
                    weak->refreshAuditWriteFailure();
            });
    });

    m_feedbackAvailable = !HorizontalSpace::trimmedBlanksAndTabs(Feedback::formURL()).isEmpty();

    m_scheduleSupervisor = new ScheduleSupervisor(*this, schedulesURL, this);
    m_usageService = new UsageService(*this, this);
    m_projectService = new ProjectService(*this, catalogURL, this);
    m_windowTracker = new WindowTracker(this);

    m_agentStore = new AgentSessionStore(this);
    installSessionStoreHooks();
}

Runtime::~Runtime()
{
    m_auditLogger.setOnAppended({});
    // The usage store's worker may still hand answers to the service: end it while the controller is whole.
    delete m_usageService;
    m_usageService = nullptr;
}

void Runtime::installSessionStoreHooks()
{
    const QPointer<Runtime> weak(this);
    m_agentStore->resolveActiveAccount = [weak]() -> std::optional<AIAccount> {
        if (!weak)
            return std::nullopt;
        return weak->m_accountService->activeAccount();
    };
    m_agentStore->resolveEnv = [](const std::optional<AIAccount>& account) {
        return AgentSessionStore::defaultEnvironment(account);
    };
    m_agentStore->rateLimitSink = [weak](const RateLimitStatus& status,
                                         const std::optional<AIAccount>& account) {
        if (weak)
            weak->m_accountService->noteRateLimit(status, account);
    };
    m_agentStore->streamNoteSink = [weak](const QString& note) {
        if (weak)
            weak->m_auditLogger.log(AuditEvent::info(note));
    };
}

// --- Start and stop -----------------------------------------------------------------------------------

void Runtime::preparePreferences()
{
    setAsideUnreadablePreferenceLines();
    UserDefaultsMigration::runOnce(preferences());
}

void Runtime::start()
{
    // First, so that everything the start reads from the preferences reads them whole.
    setAsideUnreadablePreferenceLines();
    startAuditWatch(auditWatchInterval);
    m_scheduleSupervisor->start();

    // A damaged catalog is named to the user and kept aside before anything replaces it; the rest of the
    // start (usage, the messengers) goes on without the projects.
    m_projectService->loadCatalog();
    m_auditLogger.log(AuditEvent::info(u"started (in-app only)"_s));

    m_usageService->start();

    m_messengerBridge->start();

    refreshAuditWriteFailure();
    // Known early, so that the status views and the first scheduled run need not wait for it.
    m_accountService->withClaudeExecutable([](const std::optional<QString>&) {});
    scanDocumentBoxRetirementNotice();
    // One notice for every file, the usage database included, which opens once the first frame is up.
    const QPointer<Runtime> weak(this);
    m_usageService->whenStoreChecked([weak] {
        if (weak)
            weak->announceUnreadableStateFiles();
    });
}

void Runtime::noteUnreadableStateFile(const QString& fileName, const QString& reason,
                                      const QString& consequence, StateFileProblem problem)
{
    m_unreadableStateFiles.append(fileName + u" — "_s + reason + u"\n   "_s + consequence);
    m_stateFileProblems.append(problem);
}

namespace {

// A file of thousands of junk lines is named by its first few; the copy holds them all.
constexpr qsizetype kNamedLines = 5;

QString namedLines(const QList<SettingsText::UnreadableLine>& lines)
{
    QStringList where;
    for (qsizetype i = 0; i < std::min(lines.size(), kNamedLines); ++i)
        where.append(u"%1번째 줄(%2)"_s.arg(lines[i].number).arg(lines[i].reason));
    QString text = where.join(u", "_s);
    if (lines.size() > kNamedLines)
        text += u" 외 %1줄"_s.arg(lines.size() - kNamedLines);
    return text;
}

} // namespace

void Runtime::setAsideUnreadablePreferenceLines()
{
    if (std::exchange(m_preferencesMended, true))
        return;
    const Preferences::LineRepair repair = preferences().setAsideUnreadableLines();
    const QString name = QFileInfo(preferences().filePath()).fileName();
    if (repair.unreadable) {
        m_auditLogger.log(AuditEvent::systemError(u"preferences: "_s + name + u" — "_s + *repair.unreadable));
        noteUnreadableStateFile(
            name, *repair.unreadable,
            u"기본 설정으로 시작했습니다. 설정을 바꾸면 저장되지 않습니다. 파일을 고친 뒤 앱을 "
            u"다시 시작하세요."_s,
            StateFileProblem::setAside);
        return;
    }
    if (repair.lines.isEmpty())
        return;
    const QString where = namedLines(repair.lines);
    m_auditLogger.log(AuditEvent::systemError(u"preferences: "_s + name + u" 읽지 못한 줄 — "_s + where +
                                              (repair.error ? u" — "_s + *repair.error : QString())));
    if (!repair.error) {
        noteUnreadableStateFile(name, u"설정으로 읽을 수 없는 줄이 있습니다 — "_s + where,
                                u"읽지 못한 줄만 빼고 나머지 설정을 읽었습니다. 원래 파일은 같은 폴더의 "_s +
                                    QFileInfo(*repair.copy).fileName() + u"에 남겼습니다."_s,
                                StateFileProblem::setAside);
        return;
    }
    // The copy or the mended file could not be written: the disk is full or read-only.
    noteUnreadableStateFile(name, u"설정으로 읽을 수 없는 줄이 있습니다 — "_s + where,
                            u"그 줄의 설정은 쓰지 않습니다. 파일은 고치지 못하고 그대로 두었습니다 — "_s +
                                *repair.error,
                            StateFileProblem::unwritable);
}

void Runtime::setAsideUnreadableSecretLines()
{
    const EnvFileSecretStore::LineRepair repair = m_writableSecrets->setAsideUnreadableLines();
    if (repair.lines.isEmpty())
        return;
    m_secretLinesSetAside = true;
    QList<SettingsText::UnreadableLine> lines;
    for (const int number : repair.lines)
        lines.append({number, u"글자로 읽을 수 없는 바이트가 들어 있습니다"_s});
    const QString name = QFileInfo(m_writableSecrets->url()).fileName();
    const QString where = namedLines(lines);
    m_auditLogger.log(AuditEvent::systemError(u"secrets: "_s + name + u" 읽지 못한 줄 — "_s + where +
                                              (repair.error ? u" — "_s + *repair.error : QString())));
    if (!repair.error) {
        noteUnreadableStateFile(
            name, u"글자로 읽을 수 없는 줄이 있습니다 — "_s + where,
            u"그 줄만 빼고 나머지 토큰과 설정을 읽었습니다. 원래 파일은 같은 폴더의 "_s +
                QFileInfo(*repair.copy).fileName() +
                u"에 남겼습니다. 메신저 토큰이 그 줄에 있었다면 설정에서 다시 넣으세요."_s,
            StateFileProblem::setAside);
        return;
    }
    // The copy or the mended file could not be written: the disk is full or read-only.
    noteUnreadableStateFile(
        name, u"글자로 읽을 수 없는 줄이 있습니다 — "_s + where,
        u"이 파일의 토큰과 설정을 읽지 못합니다. 파일은 고치지 못하고 그대로 두었습니다 — "_s + *repair.error,
        StateFileProblem::unwritable);
}

std::pair<QString, QString> Runtime::stateFileNotice() const
{
    if (m_unreadableStateFiles.isEmpty())
        return {};
    QStringList lines;
    for (const QString& line : m_unreadableStateFiles)
        lines.append(u"• "_s + AlertMarkup::literal(line));
    const bool unwritable = m_stateFileProblems.contains(StateFileProblem::unwritable);
    const bool damaged = m_stateFileProblems.contains(StateFileProblem::damaged);
    const bool unread = std::any_of(m_stateFileProblems.begin(), m_stateFileProblems.end(),
                                    [](StateFileProblem p) { return p != StateFileProblem::unwritable; });
    QString text = lines.join(u'\n');
    // The closing words speak only of what applies: the copies of content the store keeps until it writes
    // the file again, and what the user can do; a file set aside already says so on its own line.
    if (damaged)
        text += u"\n\n읽지 못한 내용은 지우지 않습니다. 앱이 그 파일에 새로 쓰기 전에 같은 폴더에 사본(이름 "
                u"뒤에 .corrupt-날짜)을 먼저 남깁니다. 파일을 고치거나 옮긴 뒤 앱을 다시 시작하세요."_s;
    if (unwritable)
        text += u"\n\n디스크 공간을 비우거나 폴더에 쓸 수 있게 한 뒤 앱을 다시 시작하세요."_s;
    const QString title = !unwritable ? u"상태 파일을 읽지 못했습니다"_s
                          : unread    ? u"상태 파일에 문제가 있습니다"_s
                                      : u"상태 파일에 쓸 수 없습니다"_s;
    return {title, text};
}

void Runtime::announceUnreadableStateFiles()
{
    if (m_unreadableStateFiles.isEmpty())
        return;
    // From the event loop: start() must not wait on a modal alert, and the window is up by then.
    const QPointer<Runtime> weak(this);
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (!weak || !weak->presentAlert)
                return;
            const auto [title, text] = weak->stateFileNotice();
            weak->presentAlert(title, text, {u"확인"_s});
        },
        Qt::QueuedConnection);
}

void Runtime::openExternally(const QUrl& url) const
{
    if (openExternalURL)
        openExternalURL(url);
    else
        ExternalOpen::open(url);
}

void Runtime::reportSaveFailure(const QString& auditText, const QString& userText, const QString& reason)
{
    m_auditLogger.log(AuditEvent::systemError(auditText + reason));
    // Once the quit has stopped everything the windows are gone and nobody is there to answer a box, which
    // would hold the end: said where the quit's other last words go.
    if (m_stopped) {
        std::fprintf(stderr, "vorn: %s\n", (userText + u" 이유: "_s + reason).toLocal8Bit().constData());
        return;
    }
    // The texts carry names and the system's words, never emphasis of their own.
    if (presentAlert)
        presentAlert(u"저장하지 못했습니다"_s,
                     AlertMarkup::literal(userText) + u"\n\n이유: "_s + AlertMarkup::literal(reason),
                     {u"확인"_s});
}

void Runtime::holdStartupWork()
{
    ++m_startupHolds;
}

void Runtime::releaseStartupWork()
{
    if (m_startupHolds == 0 || --m_startupHolds > 0 || m_stopped)
        return;
    const QList<std::function<void()>> work = std::exchange(m_heldStartupWork, {});
    for (const std::function<void()>& each : work)
        each();
}

void Runtime::afterStartupHolds(std::function<void()> work) const
{
    Runtime* self = const_cast<Runtime*>(this);
    QMetaObject::invokeMethod(
        self,
        [self, work = std::move(work)] {
            if (self->m_stopped)
                return;
            if (self->m_startupHolds > 0)
                self->m_heldStartupWork.append(work);
            else
                work();
        },
        Qt::QueuedConnection);
}

void Runtime::stop()
{
    m_stopped = true;
    // Work held for the first frame (a login shell, opening the usage database) has no use after a quit.
    m_heldStartupWork.clear();
    // First, while the turns still run: the threads of remote turns are told that the quit cuts them.
    m_messengerBridge->stop();
    int terminated = 0;
    for (ProjectChat* session : m_agentStore->sessions()) {
        ChildProcess* child = session->process();
        if (child && child->isRunning()) {
            child->terminate();
            ++terminated;
        }
    }
    if (terminated > 0)
        m_auditLogger.log(AuditEvent::info(u"terminated "_s + QString::number(terminated) +
                                           u" child agent process(es) at shutdown"_s));

    delete m_auditWatchTimer;
    m_auditWatchTimer = nullptr;
    m_scheduleSupervisor->stop();
}

bool Runtime::stopSettled() const
{
    for (ProjectChat* session : m_agentStore->sessions())
        for (const ChildProcess* child : session->findChildren<ChildProcess*>(Qt::FindDirectChildrenOnly))
            if (child->isRunning())
                return false;
    if (!m_scheduleSupervisor->stopSettled())
        return false;
    return m_messengerBridge->stopSettled();
}

// --- Loops ----------------------------------------------------------------------------------------------

void Runtime::startAuditWatch(std::chrono::milliseconds interval)
{
    delete m_auditWatchTimer;
    // A child of the controller: the loop ends when stopped or when the controller is gone.
    m_auditWatchTimer = new QTimer(this);
    m_auditWatchTimer->setInterval(interval);
    connect(m_auditWatchTimer, &QTimer::timeout, this, &Runtime::refreshAuditWriteFailure);
    m_auditWatchTimer->start();
}

bool Runtime::auditWatchRunning() const
{
    return m_auditWatchTimer && m_auditWatchTimer->isActive();
}

// --- Audit write-failure banner ----------------------------------------------------------------------

void Runtime::refreshAuditWriteFailure()
{
    std::optional<AuditWriteFailure> candidate =
        AuditWriteFailure::observed(m_auditLogger.lastFailure(), m_auditLogger.failureCount());
    if (!candidate)
        m_auditWriteFailureDismissedAtCount.reset();
    else if (m_auditWriteFailureDismissedAtCount && *m_auditWriteFailureDismissedAtCount >= candidate->count)
        candidate.reset();
    publishField(this, m_auditWriteFailure, candidate, &Runtime::auditWriteFailureChanged);
}

void Runtime::dismissAuditWriteFailureBanner()
{
    m_auditWriteFailureDismissedAtCount =
        m_auditWriteFailure ? m_auditWriteFailure->count : m_auditLogger.failureCount();
    publishField(this, m_auditWriteFailure, std::optional<AuditWriteFailure>(),
                 &Runtime::auditWriteFailureChanged);
}

// --- Retirement notices ----------------------------------------------------------------------------------

Preferences& Runtime::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::shared();
}

void Runtime::scanDocumentBoxRetirementNotice()
{
    // The walk of the old folder runs off the main thread; the Cursor notice follows it, so the two are
    // always announced in this order.
    const QString folder = documentBoxFolder();
    if (preferences().boolean(u"drovik.documentBox.retirementNoticeShown"_s)) {
        scanCursorRetirementNotice();
        return;
    }
    FutureOnOwner::onFinished(
        this, WorkPool::run([folder] { return DocumentBoxRetirement::hasAnyFiles(folder); }),
        [this, folder](bool holdsFiles) {
            if (holdsFiles) {
                setDocumentBoxNoticePath(folder);
                m_auditLogger.log(AuditEvent::info(u"문서함 철수 안내 예약: "_s + folder));
            }
            scanCursorRetirementNotice();
        });
}

void Runtime::scanCursorRetirementNotice()
{
    const QList<AIAccount> retired = m_accountService->accountStore().retiredSnapshot();
    const bool shown = preferences().boolean(u"drovik.cursor.retirementNoticeShown"_s);
    if (retired.isEmpty() || shown)
        return;
    QStringList labels;
    for (const AIAccount& account : retired)
        labels.append(account.label);
    setCursorRetirementLabels(labels);
    m_auditLogger.log(AuditEvent::info(u"Cursor 철수 안내 예약: 계정 "_s + QString::number(retired.size()) +
                                       u"건(목록에서 제외 · 파일 보존)"_s));
}

void Runtime::dismissDocumentBoxNotice()
{
    preferences().setBoolean(u"drovik.documentBox.retirementNoticeShown"_s, true);
    setDocumentBoxNoticePath(std::nullopt);
}

void Runtime::dismissCursorRetirementNotice()
{
    preferences().setBoolean(u"drovik.cursor.retirementNoticeShown"_s, true);
    setCursorRetirementLabels({});
}

void Runtime::revealDocumentBoxFolder()
{
    if (m_documentBoxNoticePath)
        FileReveal::reveal(*m_documentBoxNoticePath);
}

// --- Published setters -----------------------------------------------------------------------------------

void Runtime::setCursorRetirementLabels(const QStringList& labels)
{
    publishField(this, m_cursorRetirementLabels, labels, &Runtime::cursorRetirementLabelsChanged);
}

void Runtime::setDocumentBoxNoticePath(const std::optional<QString>& path)
{
    publishField(this, m_documentBoxNoticePath, path, &Runtime::documentBoxNoticePathChanged);
}
