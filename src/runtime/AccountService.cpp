// The accounts: adding, logging in, switching and removing them, and the rate limit of the active one
// (noted from sessions, refreshed from the CLI's usage report, cached per account).

#include "runtime/AccountService.h"
#include "runtime/PublishedField.h"

#include "runtime/Runtime.h"

#include <core/process/ChildProcess.h>
#include <core/process/FutureOnOwner.h>
#include <core/text/KoreanParticle.h>

#include <agent/cli/ClaudeCLI.h>
#include <core/accounts/AccountCredentials.h>
#include <core/accounts/AccountProfileReader.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/process/Clock.h>
#include <core/projects/FolderLanes.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFileWriter.h>
#include <core/text/AlertMarkup.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRecorder.h>
#include <platform/TerminalLauncher.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> idOf(const std::optional<AIAccount>& account)
{
    return account ? std::optional<QString>(account->id) : std::nullopt;
}

QString fetchErrorText(UsageFetcher::Failure failure)
{
    switch (failure) {
    case UsageFetcher::Failure::notInstalled:
        return u"claude CLI를 찾지 못했습니다"_s;
    case UsageFetcher::Failure::launch:
        return u"claude를 실행하지 못했습니다"_s;
    case UsageFetcher::Failure::timedOut:
        return u"사용량 확인이 시간 안에 끝나지 않았습니다"_s;
    case UsageFetcher::Failure::noSubscriptionUsage:
        return u"구독 사용량을 읽지 못했습니다 — 이 계정이 로그인돼 있는지 확인하세요"_s;
    case UsageFetcher::Failure::folderRefused:
        return u"사용량 보고서를 돌릴 폴더를 쓸 수 없어 claude를 실행하지 않았습니다"_s;
    case UsageFetcher::Failure::failed:
        break;
    }
    return u"사용량을 가져오지 못했습니다"_s;
}

} // namespace

AccountService::AccountService(Runtime& runtime, const QString& accountsURL, const QString& rateLimitCacheURL,
                               QObject* parent)
    : QObject(parent), m_runtime(runtime), m_accountStore(accountsURL), m_rateLimitCache{rateLimitCacheURL},
      m_rateLimitWriter(std::make_unique<StateFileWriter>(rateLimitCacheURL, JsonStateFile::Privacy::Private))
{
    // What could be read stays; a damaged accounts file is kept aside by the store before any write.
    if (auto loaded = m_accountStore.load(); !loaded) {
        m_runtime.auditLogger().log(
            AuditEvent::systemError(u"accounts load failed: accounts.json — "_s + loaded.error().message));
        const qsizetype kept = m_accountStore.accounts().size();
        m_runtime.noteUnreadableStateFile(u"accounts.json"_s, loaded.error().message,
                                          kept > 0
                                              ? u"읽지 못한 항목만 빼고 계정 %1개를 불러왔습니다."_s.arg(kept)
                                              : u"계정 목록 없이 시작했습니다(기본 ~/.claude 사용)."_s);
    }
    m_accounts = m_accountStore.snapshot();
    m_activeAccountId = m_accountStore.activeAccountId();
    m_storedRateLimits = m_rateLimitCache.loadAll();
    m_rateLimit = cachedRateLimit(m_activeAccountId);
    // A write that failed put back what the file holds.
    m_accountStore.onReverted = [this] { refreshAccounts(); };
}

void AccountService::noteRateLimit(const RateLimitStatus& status, const std::optional<AIAccount>& account)
{
    const std::optional<QString> accountId = account ? std::optional<QString>(account->id) : std::nullopt;
    // Written off the main thread; a status that could not be written is only a cache, and goes unsaid.
    const quint64 seq = ++m_rateLimitNotes;
    m_unsavedRateLimits.insert(accountId.value_or(QString()), {seq, status});
    // A write asked while an earlier one waits takes its place: it carries every status not yet in the file,
    // the other accounts' too, oldest first.
    QList<std::pair<quint64, std::pair<std::optional<QString>, RateLimitStatus>>> unsaved;
    for (auto it = m_unsavedRateLimits.cbegin(); it != m_unsavedRateLimits.cend(); ++it)
        unsaved.append(
            {it->seq, {it.key().isEmpty() ? std::nullopt : std::optional<QString>(it.key()), it->status}});
    std::ranges::sort(unsaved, {}, &decltype(unsaved)::value_type::first);
    QList<std::pair<std::optional<QString>, RateLimitStatus>> entries;
    for (const auto& each : std::as_const(unsaved))
        entries.append(each.second);
    m_rateLimitWriter->write(
        [cache = m_rateLimitCache, entries]() -> std::expected<QByteArray, JsonStateFile::WriteError> {
            if (std::optional<QByteArray> bytes = cache.withEntries(entries))
                return *bytes;
            return std::unexpected(JsonStateFile::WriteError{u"nothing worth keeping"_s});
        },
        [this, seq](const StateFileWriter::Outcome& failure) {
            // Whichever way it went, what the file holds is what shows from then on, for every status this
            // write held.
            for (auto it = m_unsavedRateLimits.begin(); it != m_unsavedRateLimits.end();) {
                if (it->seq > seq) {
                    ++it;
                    continue;
                }
                if (!failure && RateLimitCache::worthShowing(it->status))
                    m_storedRateLimits.insert(RateLimitCache::keyOf(it.key().isEmpty()
                                                                        ? std::nullopt
                                                                        : std::optional<QString>(it.key())),
                                              it->status);
                it = m_unsavedRateLimits.erase(it);
            }
        });
    if (accountId == m_activeAccountId)
        publishField(this, m_rateLimit, std::optional<RateLimitStatus>(status),
                     &AccountService::rateLimitChanged);
}

AIAccount AccountService::addClaudeAccount(const QString& label, std::function<void(const AIAccount&)> stored,
                                           std::function<void()> refused)
{
    QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        trimmed = u"Claude 계정"_s;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    AIAccount account;
    account.id = id;
    account.providerRaw = AIAccount::liveProvider();
    account.label = trimmed;
    account.configDirPath = AppPaths::accountConfigDir(id);
    // Made on the accounts file's writer queue, before the write that stores the account lands.
    if (const std::optional<QString> dir = account.configDirPath)
        StateFileWriter::append(m_accountStore.storeURL(),
                                [dir = *dir] { AppPaths::makeAccountConfigDir(dir); });

    // The default folder stays in use until the new account has logged in: a session started meanwhile
    // would otherwise run under an account that cannot work yet. One an API key signs in can work now,
    // once it is stored. A failed switch is reported by setActiveAccount; the account itself is stored and
    // shows, not active.
    const bool signedIn = !m_activeAccountId && isSignedIn(account);
    if (!m_activeAccountId && !signedIn)
        m_activateOnLogin = id;
    m_accountStore.upsert(account, [this, account, signedIn, stored = std::move(stored),
                                    refused = std::move(refused)](const StateFileWriter::Outcome& failure) {
        if (failure) {
            if (m_activateOnLogin == account.id)
                m_activateOnLogin.reset();
            m_runtime.reportSaveFailure(
                u"account add failed: "_s,
                u"계정 "_s +
                    KoreanParticle::join(u"‘"_s + account.label + u"’"_s, KoreanParticle::Particle::reul) +
                    u" accounts.json에 저장하지 못해 추가하지 않았습니다."_s,
                failure->message);
            if (refused)
                refused();
            return;
        }
        m_runtime.auditLogger().log(
            AuditEvent::info(u"AI 계정 추가: '"_s + account.label + u"' ("_s + account.providerRaw + u")"_s));
        // Unless another account was made active meanwhile.
        if (signedIn && !m_activeAccountId)
            setActiveAccount(account.id);
        if (stored)
            stored(account);
    });
    refreshAccounts();
    return account;
}

QStringList AccountService::loginCommand(const AIAccount& account)
{
    // Everything travels as positional parameters of a fixed script: the label and the paths are never
    // shell text. The window stays open after the CLI ends, so its last words can be read, and the exit
    // status is left where the application looks for it.
    return {
        u"/bin/sh"_s,
        u"-c"_s,
        u"printf '%s\\n' \"$1\" \"$2\" ''; claude; code=$?; printf '%s\\n' \"$code\" > \"$3\"; "
        u"printf \"$4\" \"$code\"; read -r _"_s,
        u"vorn-login"_s,
        u"Vorn — '"_s + account.label + u"' 계정 로그인"_s,
        u"브라우저 안내에 따라 로그인한 뒤, 완료되면 이 창을 닫아도 됩니다."_s,
        loginStatusPath(account),
        u"\nclaude가 끝났습니다(종료 코드 %s). 위의 메시지를 확인한 뒤 Enter를 누르면 이 창이 닫힙니다.\n"_s};
}

QString AccountService::loginStatusPath(const AIAccount& account)
{
    // In the application's own folder, not the shared temporary one another user could plant a link in.
    return QDir(AppPaths::appSupportDir()).filePath(u"login-"_s + account.id + u".status"_s);
}

QString AccountService::manualLoginCommand(const AIAccount& account)
{
    // Single quotes keep any character of the folder's path as written.
    QString folder = AppPaths::claudeConfigDir(account.configDirPath);
    folder.replace(u"'"_s, u"'\\''"_s);
    return u"CLAUDE_CONFIG_DIR='"_s + folder + u"' claude"_s;
}

std::optional<QString> AccountService::accountLoginProblem(const QString& id) const
{
    const auto found = m_loginProblems.constFind(id);
    return found == m_loginProblems.cend() ? std::nullopt : std::optional<QString>(*found);
}

void AccountService::setLoginProblem(const QString& id, const std::optional<QString>& problem)
{
    if (problem)
        m_loginProblems.insert(id, *problem);
    else
        m_loginProblems.remove(id);
    emit accountLoginsChanged();
}

void AccountService::watchLogin(const AIAccount& account)
{
    if (QTimer* previous = m_loginWatches.take(account.id))
        previous->deleteLater();
    auto* watch = new QTimer(this);
    watch->setInterval(loginWatchInterval);
    m_loginWatches.insert(account.id, watch);
    const qint64 deadline = Clock::bootMillis() + qint64(std::chrono::milliseconds(loginWatchLimit).count());
    const QString status = loginStatusPath(account);
    connect(watch, &QTimer::timeout, this, [this, watch, account, status, deadline] {
        // The account's files are read off the main thread, one read at a time.
        if (m_loginPolls.contains(account.id))
            return;
        m_loginPolls.insert(account.id);
        const QPointer<QTimer> guarded(watch);
        FutureOnOwner::onFinished(
            this,
            FolderLanes::run(
                loginLane(account),
                [account, status] {
                    LoginPoll poll{loginState(account) == AccountLoginState::loggedIn, std::nullopt};
                    QFile file(status);
                    if (!poll.signedIn && file.open(QIODevice::ReadOnly)) {
                        // The shell makes the file before its line is in: only a whole line is the end.
                        const QByteArray line = file.readAll();
                        if (line.endsWith('\n'))
                            poll.exitCode = QString::fromUtf8(line).trimmed();
                    }
                    return poll;
                }),
            [this, guarded, account, status, deadline](const LoginPoll& poll) {
                m_loginPolls.remove(account.id);
                if (guarded && m_loginWatches.value(account.id) == guarded)
                    onLoginPoll(account, guarded, status, deadline, poll);
            });
    });
    watch->start();
}

void AccountService::onLoginPoll(const AIAccount& account, QTimer* watch, const QString& status,
                                 qint64 deadline, const LoginPoll& poll)
{
    auto finish = [&] {
        watch->stop();
        if (m_loginWatches.value(account.id) == watch)
            m_loginWatches.remove(account.id);
        watch->deleteLater();
        // vorn's own folder is not touched where the window waits.
        FolderLanes::run(loginLane(account), [status] { QFile::remove(status); });
    };
    // A removed account is no longer waited for.
    if (!knowsAccount(account.id)) {
        finish();
        if (m_activateOnLogin == account.id)
            m_activateOnLogin.reset();
        return;
    }
    if (poll.signedIn) {
        finish();
        // What was read of the account before its login is stale: read again, signed in meanwhile.
        const QString key = profileKey(account);
        m_profileCache.remove(key);
        m_lastSignedIn.insert(key, true);
        emit profileCacheChanged();
        m_runtime.auditLogger().log(AuditEvent::info(u"login completed for '"_s + account.label + u"'"_s));
        setLoginProblem(account.id, std::nullopt);
        if (m_activateOnLogin == account.id) {
            m_activateOnLogin.reset();
            if (!m_activeAccountId)
                setActiveAccount(account.id);
        }
        return;
    }
    if (poll.exitCode) {
        const QString code = *poll.exitCode;
        finish();
        m_runtime.auditLogger().log(AuditEvent::systemError(
            u"login did not complete for '"_s + account.label + u"' (claude exit code "_s + code + u")"_s));
        setLoginProblem(account.id, u"로그인이 끝나지 않았어요 — claude가 종료 코드 "_s +
                                        KoreanParticle::join(code, KoreanParticle::Particle::ro) +
                                        u" 끝났습니다. 터미널 창에 남은 메시지를 확인한 뒤 ‘로그인’을 다시 "
                                        u"누르세요."_s);
        return;
    }
    // A window closed while the CLI still ran leaves no status: the watch gives up quietly.
    if (Clock::bootMillis() >= deadline)
        finish();
}

QMap<QString, QString> AccountService::loginEnvironment(const AIAccount& account)
{
    return {{u"CLAUDE_CONFIG_DIR"_s, AppPaths::claudeConfigDir(account.configDirPath)}};
}

QString AccountService::loginLane(const AIAccount& account)
{
    return account.configDirPath.value_or(QDir::homePath());
}

bool AccountService::knowsAccount(const QString& id) const
{
    return std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                       [&](const AIAccount& a) { return a.id == id; });
}

void AccountService::loginAccount(const AIAccount& account, LoginWhen when)
{
    setLoginProblem(account.id, std::nullopt);
    // The last login's status goes before the terminal opens, on the lane the watch reads it on: a status
    // left over is not taken for this login's end.
    const QString status = loginStatusPath(account);
    const auto lookFirst = [account, status, when] {
        QFile::remove(status);
        return when == LoginWhen::signedOut && loginState(account) != AccountLoginState::needsLogin;
    };
    FutureOnOwner::onFinished(this, FolderLanes::run(loginLane(account), lookFirst),
                              [this, account](bool notNeeded) {
                                  // Signed in already, or removed meanwhile: there is nothing to open.
                                  if (!notNeeded && knowsAccount(account.id))
                                      openLogin(account);
                              });
}

void AccountService::openLogin(const AIAccount& account)
{
    if (auto launched = TerminalLauncher::launch(loginCommand(account), loginEnvironment(account));
        !launched) {
        m_runtime.auditLogger().log(AuditEvent::systemError(u"loginAccount failed: "_s + launched.error()));
        const QString command = manualLoginCommand(account);
        setLoginProblem(account.id,
                        u"로그인 터미널을 열지 못했어요 — 아래 명령을 터미널에서 직접 실행하세요."_s);
        if (m_runtime.presentAlert)
            m_runtime.presentAlert(
                u"로그인 터미널을 열 수 없어요"_s,
                u"터미널 프로그램을 찾지 못했어요(TERMINAL 환경 변수, x-terminal-emulator, gnome-terminal, "
                u"konsole, xterm 등). 터미널을 직접 열고 아래 명령을 실행해 ‘"_s +
                    AlertMarkup::literal(account.label) + u"’ 계정에 로그인하세요:\n\n"_s +
                    AlertMarkup::literal(command) +
                    u"\n\n로그인이 끝나면 앱이 알아차립니다. 그때까지 지금 쓰던 계정이 그대로 쓰입니다."_s,
                {u"확인"_s});
        // Logged in by hand, it is still taken up.
        watchLogin(account);
        return;
    }
    m_runtime.auditLogger().log(AuditEvent::info(u"login terminal opened for '"_s + account.label + u"'"_s));
    watchLogin(account);
}

void AccountService::setActiveAccount(const std::optional<QString>& id)
{
    UsageRecorder::record(FeatureSignal::accountSwitched, m_runtime.preferences());
    m_accountStore.setActive(id, [this](const StateFileWriter::Outcome& failure) {
        if (failure) {
            m_runtime.reportSaveFailure(
                u"setActiveAccount failed: "_s,
                u"활성 계정 전환을 accounts.json에 저장하지 못해 계정을 바꾸지 않았습니다."_s,
                failure->message);
            return;
        }
        const std::optional<AIAccount> active = activeAccount();
        // The id names the account for good; the label, which may repeat or change, helps the reader.
        m_runtime.auditLogger().log(
            AuditEvent::info(u"AI 활성 계정 → "_s + (active ? active->id + u" ('"_s + active->label + u"')"_s
                                                            : u"기본(~/.claude)"_s)));
    });
    refreshAccounts();
}

void AccountService::removeAccount(const QString& id)
{
    std::optional<QString> label;
    for (const AIAccount& account : m_accounts)
        if (account.id == id)
            label = account.label;
    m_accountStore.remove(id, [this, id, label](const StateFileWriter::Outcome& failure) {
        if (failure) {
            m_runtime.reportSaveFailure(u"account remove failed: "_s,
                                        u"계정 삭제를 accounts.json에 저장하지 못해 지우지 않았습니다."_s,
                                        failure->message);
            return;
        }
        m_runtime.auditLogger().log(
            AuditEvent::info(u"AI 계정 삭제: "_s + id + (label ? u" ('"_s + *label + u"')"_s : QString())));
    });
    refreshAccounts();
}

void AccountService::refreshAccounts()
{
    const std::optional<QString> previous = m_activeAccountId;
    // Emptied first: a view that asks for a profile while the accounts are republished starts a read that
    // counts.
    m_profileCache.clear();
    ++m_profileGeneration;
    m_profileReads.clear();
    publishField(this, m_accounts, m_accountStore.snapshot(), &AccountService::accountsChanged);
    publishField(this, m_activeAccountId, m_accountStore.activeAccountId(),
                 &AccountService::activeAccountIdChanged);
    emit profileCacheChanged();
    if (previous == m_activeAccountId)
        return;
    publishField(this, m_activeAccountHasNoPlanLimits, false,
                 &AccountService::activeAccountHasNoPlanLimitsChanged);
    publishField(this, m_rateLimit, cachedRateLimit(m_activeAccountId), &AccountService::rateLimitChanged);
    publishField(this, m_rateLimitFetchError, std::optional<QString>(),
                 &AccountService::rateLimitFetchErrorChanged);
    m_lastRateLimitFetchAttemptAt.reset();
    publishField(this, m_usageAttribution, std::optional<UsageAttribution>(),
                 &AccountService::usageAttributionChanged);
    publishField(this, m_usageLookupFoundNoSubscription, false,
                 &AccountService::usageLookupFoundNoSubscriptionChanged);
}

std::optional<RateLimitStatus> AccountService::cachedRateLimit(const std::optional<QString>& accountId) const
{
    if (const auto unsaved = m_unsavedRateLimits.constFind(accountId.value_or(QString()));
        unsaved != m_unsavedRateLimits.cend())
        return unsaved->status;
    const auto stored = m_storedRateLimits.constFind(RateLimitCache::keyOf(accountId));
    return stored == m_storedRateLimits.cend() ? std::nullopt : std::optional<RateLimitStatus>(*stored);
}

std::optional<AIAccount> AccountService::activeAccount() const
{
    if (!m_activeAccountId)
        return std::nullopt;
    for (const AIAccount& account : m_accounts)
        if (account.id == *m_activeAccountId)
            return account;
    return std::nullopt;
}

void AccountService::withClaudeExecutable(std::function<void(const std::optional<QString>&)> then) const
{
    if (m_claudeExecutable) {
        then(*m_claudeExecutable);
        return;
    }
    const bool asked = !m_claudeExecutableWaiters.isEmpty();
    m_claudeExecutableWaiters.append(std::move(then));
    if (asked)
        return;
    // Begun from the event loop, not inside the caller: a window being built asks too, and holds the lookup
    // until it has drawn.
    AccountService* self = const_cast<AccountService*>(this);
    m_runtime.afterStartupHolds([self] { self->beginClaudeLookup(); });
}

void AccountService::beginClaudeLookup() const
{
    // The first lookup may ask the login shell, which can take seconds: never on the main thread.
    AccountService* self = const_cast<AccountService*>(this);
    QFuture<std::optional<QString>> lookup =
        claudeExecutableLookup ? QtConcurrent::run(claudeExecutableLookup) : ClaudeCLI::executableURLAsync();
    FutureOnOwner::onFinished(self, lookup, [self](const std::optional<QString>& executable) {
        self->m_claudeExecutable = executable;
        const auto waiters = std::exchange(self->m_claudeExecutableWaiters, {});
        emit self->claudeInstalledChanged();
        for (const auto& waiter : waiters)
            waiter(executable);
    });
}

bool AccountService::isClaudeInstalled() const
{
    if (!m_claudeExecutable && m_claudeExecutableWaiters.isEmpty())
        withClaudeExecutable([](const std::optional<QString>&) {});
    return m_claudeExecutable && m_claudeExecutable->has_value();
}

bool AccountService::claudeLookupPending() const
{
    return !m_claudeExecutable;
}

void AccountService::refreshRateLimitIfStale()
{
    withClaudeExecutable([this](const std::optional<QString>& executable) {
        refreshRateLimitIfStaleWith(executable.has_value());
    });
}

void AccountService::refreshRateLimitIfStaleWith(bool installed)
{
    if (!installed || m_rateLimitFetching)
        return;
    if (m_lastRateLimitFetchAttemptAt) {
        const qint64 seconds = m_lastRateLimitFetchAttemptAt->secsTo(Clock::now());
        if (seconds >= 0 && seconds < rateLimitRefreshSpacing.count())
            return;
    }
    refreshRateLimit(false);
}

void AccountService::refreshRateLimitFromAPI()
{
    refreshRateLimit(true);
}

void AccountService::refreshRateLimit(bool asked)
{
    if (m_rateLimitFetching)
        return;
    const QDateTime now = Clock::now();
    m_lastRateLimitFetchAttemptAt = now;
    publishField(this, m_rateLimitFetching, true, &AccountService::rateLimitFetchingChanged);
    publishField(this, m_rateLimitFetchError, std::optional<QString>(),
                 &AccountService::rateLimitFetchErrorChanged);

    const std::optional<AIAccount> requested = activeAccount();
    std::optional<QString> configDir;
    if (requested && requested->configDirPath && !requested->configDirPath->trimmed().isEmpty())
        configDir = requested->configDirPath->trimmed();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const std::optional<QString> requestedId = idOf(requested);
    // The account's settings may name a key: they are read on the account folder's lane, not where the
    // window waits.
    const std::optional<QString> folder = requested ? requested->configDirPath : std::nullopt;
    const QString home = QDir::homePath();
    const auto usesKey = [folder, home] {
        return AccountCredentials::usesApiKey(folder, home, ChildProcess::systemEnvironment());
    };
    FutureOnOwner::onFinished(
        this, FolderLanes::run(folder.value_or(home), usesKey),
        [this, asked, configDir, now, zone, requestedId](bool key) {
            if (idOf(activeAccount()) != requestedId) {
                publishField(this, m_rateLimitFetching, false, &AccountService::rateLimitFetchingChanged);
                return;
            }
            // The CLI's report has no plan limits for a key: it is not run, the account needs no login, and
            // only a refresh someone asked for says why.
            if (key) {
                publishField(this, m_usageLookupFoundNoSubscription, false,
                             &AccountService::usageLookupFoundNoSubscriptionChanged);
                if (asked)
                    publishField(this, m_activeAccountHasNoPlanLimits, true,
                                 &AccountService::activeAccountHasNoPlanLimitsChanged);
                publishField(this, m_rateLimitFetching, false, &AccountService::rateLimitFetchingChanged);
                return;
            }
            publishField(this, m_activeAccountHasNoPlanLimits, false,
                         &AccountService::activeAccountHasNoPlanLimitsChanged);
            withClaudeExecutable([this, configDir, now, zone,
                                  requestedId](const std::optional<QString>& executable) {
                FutureOnOwner::onFinished(
                    this, UsageFetcher::fetchUsing(executable, configDir, now, zone),
                    [this,
                     requestedId](const std::expected<UsageFetcher::Report, UsageFetcher::Failure>& result) {
                        finishRateLimitRefresh(requestedId, result);
                    });
            });
        });
}

void AccountService::finishRateLimitRefresh(
    const std::optional<QString>& requestedId,
    const std::expected<UsageFetcher::Report, UsageFetcher::Failure>& result)
{
    if (idOf(activeAccount()) != requestedId) {
        // The user switched accounts meanwhile: the figures belong to nobody on screen.
        publishField(this, m_rateLimitFetching, false, &AccountService::rateLimitFetchingChanged);
        return;
    }
    if (result) {
        publishField(this, m_usageLookupFoundNoSubscription, false,
                     &AccountService::usageLookupFoundNoSubscriptionChanged);
        std::optional<AIAccount> account;
        for (const AIAccount& candidate : m_accounts)
            if (requestedId && candidate.id == *requestedId)
                account = candidate;
        noteRateLimit(result->status, account);
        if (result->attribution)
            publishField(this, m_usageAttribution, result->attribution,
                         &AccountService::usageAttributionChanged);
    } else {
        QString error = fetchErrorText(result.error());
        if (result.error() == UsageFetcher::Failure::folderRefused) {
            const QString why = UsageFetcher::reportFolderProblem().value_or(QString());
            m_runtime.auditLogger().log(AuditEvent::systemError(u"usage report folder refused: "_s + why));
            if (!why.isEmpty())
                error += u" — "_s + why;
        }
        publishField(this, m_rateLimitFetchError, std::optional<QString>(error),
                     &AccountService::rateLimitFetchErrorChanged);
        if (result.error() == UsageFetcher::Failure::noSubscriptionUsage)
            publishField(this, m_usageLookupFoundNoSubscription, true,
                         &AccountService::usageLookupFoundNoSubscriptionChanged);
    }
    publishField(this, m_rateLimitFetching, false, &AccountService::rateLimitFetchingChanged);
}

QString AccountService::profileKey(const std::optional<AIAccount>& account)
{
    // The default folder and an account without one share the key of the home folder's file.
    return account ? account->configDirPath.value_or(QString()) : QString();
}

std::optional<AccountProfile> AccountService::activeAccountProfile()
{
    return accountProfile(activeAccount());
}

std::optional<AccountProfile> AccountService::accountProfile(const std::optional<AIAccount>& account)
{
    const std::optional<AccountFiles> files = accountFiles(account);
    return files ? files->profile : std::nullopt;
}

std::optional<bool> AccountService::accountSignedIn(const std::optional<AIAccount>& account)
{
    const std::optional<AccountFiles> files = accountFiles(account);
    return files ? std::optional<bool>(files->signedIn) : std::nullopt;
}

std::optional<AccountService::AccountFiles>
AccountService::accountFiles(const std::optional<AIAccount>& account)
{
    const QString key = profileKey(account);
    if (const auto cached = m_profileCache.constFind(key); cached != m_profileCache.constEnd())
        return *cached;
    if (m_profileReads.contains(key))
        return std::nullopt;
    // The CLI's account file grows with its history: it is read off the main thread.
    m_profileReads.insert(key);
    if (key == profileKey(activeAccount()))
        emit activeAccountProfileChanged();
    const quint64 generation = m_profileGeneration;
    FutureOnOwner::onFinished(
        this,
        FolderLanes::run(account && account->configDirPath ? *account->configDirPath : QDir::homePath(),
                         [account] { return readAccountFiles(account); }),
        [this, key, generation](const AccountFiles& files) {
            // Accounts refreshed meanwhile: the answer may be of another account.
            if (generation != m_profileGeneration)
                return;
            m_profileCache.insert(key, files);
            m_lastSignedIn.insert(key, files.signedIn);
            m_profileReads.remove(key);
            if (key == profileKey(activeAccount()))
                emit activeAccountProfileChanged();
            emit profileCacheChanged();
        });
    return std::nullopt;
}

AccountService::AccountFiles AccountService::readAccountFiles(const std::optional<AIAccount>& account)
{
    const std::optional<QString> folder = account ? account->configDirPath : std::nullopt;
    const QString home = QDir::homePath();
    QFile file(AccountProfileReader::configFilePath(folder, home));
    const QByteArray claudeJson = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    AccountFiles files;
    files.profile = AccountProfileReader::parse(claudeJson);
    files.signedIn = AccountCredentials::hasCredentialFile(folder, home) ||
                     AccountProfileReader::holdsOAuthAccount(claudeJson) ||
                     AccountCredentials::usesApiKey(folder, home, ChildProcess::systemEnvironment());
    return files;
}

bool AccountService::activeAccountNeedsLogin() const
{
    // A CLI signed in with an API key has no subscription usage to report, and needs no login. A key in
    // the settings was looked for before the report ran; one in the environment is looked for here, which
    // reads no file.
    if (!isClaudeInstalled() || !m_usageLookupFoundNoSubscription)
        return false;
    return !AccountCredentials::environmentHoldsApiKey(ChildProcess::systemEnvironment());
}

std::optional<AccountService::AccountLoginState> AccountService::knownLoginState(const AIAccount& account)
{
    if (!account.configDirPath || account.configDirPath->isEmpty())
        return AccountLoginState::unknown;
    std::optional<bool> signedIn = accountSignedIn(account);
    if (!signedIn) {
        const auto last = m_lastSignedIn.constFind(profileKey(account));
        if (last == m_lastSignedIn.constEnd())
            return std::nullopt;
        signedIn = *last;
    }
    return *signedIn ? AccountLoginState::loggedIn : AccountLoginState::needsLogin;
}

AccountService::AccountLoginState AccountService::loginState(const AIAccount& account)
{
    if (!account.configDirPath || account.configDirPath->isEmpty())
        return AccountLoginState::unknown;
    return isSignedIn(account) ? AccountLoginState::loggedIn : AccountLoginState::needsLogin;
}

bool AccountService::isSignedIn(const std::optional<AIAccount>& account)
{
    return readAccountFiles(account).signedIn;
}
