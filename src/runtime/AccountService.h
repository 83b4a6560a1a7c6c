#pragma once
// The accounts: adding, logging in, switching and removing them, the CLI's one executable lookup, the
// active account's rate limit (noted from sessions, refreshed from the CLI's usage report, cached per
// account) and the accounts' profiles. Publishes what the account and usage views show.

#include <agent/limits/RateLimitCache.h>
#include <agent/limits/RateLimitStatus.h>
#include <agent/limits/UsageAttribution.h>
#include <agent/limits/UsageFetcher.h>
#include <core/accounts/AIAccount.h>
#include <core/accounts/AccountProfile.h>
#include <core/accounts/AccountStore.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class Runtime;

class AccountService : public QObject {
    Q_OBJECT
public:
    // `unknown`: the account has no configuration folder of its own, so there is nothing to check.
    enum class AccountLoginState { loggedIn, needsLogin, unknown };
    static constexpr std::chrono::seconds rateLimitRefreshSpacing{60};
    static constexpr std::chrono::milliseconds loginWatchInterval{500};
    static constexpr std::chrono::hours loginWatchLimit{1};

    // Reads accounts.json and the active account's cached rate limit; a damaged file is audited and named
    // among the controller's unreadable state files. `runtime` owns the service and outlives it.
    AccountService(Runtime& runtime, const QString& accountsURL, const QString& rateLimitCacheURL,
                   QObject* parent = nullptr);

    AccountStore& accountStore() { return m_accountStore; }
    const RateLimitCache& rateLimitCache() const { return m_rateLimitCache; }

    // Adds an account; it shows at once and `stored` is given it once it is on disk (an account that could
    // not be saved is taken back and reported, and `refused` is called). It becomes the active one only when
    // the default folder was active, and only once it is signed in (at once when an API key signs it in):
    // until then the previous account stays in use.
    AIAccount addClaudeAccount(const QString& label, std::function<void(const AIAccount&)> stored = {},
                               std::function<void()> refused = {});
    // Opens the account's login in a terminal and watches for its end: a login that appears makes a new
    // account active; a CLI that ends without one, or no terminal at all, is said in `accountLoginProblem`
    // (and, for the missing terminal, in an alert with the command to run by hand). The account's files are
    // looked at off the main thread first, so the terminal opens a moment later; with `signedOut` it opens
    // only when they say the account is not signed in.
    enum class LoginWhen { always, signedOut };
    void loginAccount(const AIAccount& account, LoginWhen when = LoginWhen::always);
    // Why the account's last login did not complete, in Korean with what to do.
    std::optional<QString> accountLoginProblem(const QString& id) const;
    // Where the login terminal leaves the CLI's exit status once it has ended.
    static QString loginStatusPath(const AIAccount& account);
    // What to type in a terminal to log the account in by hand.
    static QString manualLoginCommand(const AIAccount& account);
    // Each shows at once and is written off the main thread; one that could not be saved is taken back and
    // reported.
    void setActiveAccount(const std::optional<QString>& id);
    void removeAccount(const QString& id);
    void refreshAccounts();
    std::optional<AIAccount> activeAccount() const;
    // Caches the status and publishes it when it belongs to the active account.
    void noteRateLimit(const RateLimitStatus& status, const std::optional<AIAccount>& account);
    // Both end when the report's result is published (`rateLimitFetching` falls back to false).
    void refreshRateLimitIfStale();
    void refreshRateLimitFromAPI();
    // Whether the `claude` executable was found. Never waits: the one lookup (which may ask the login shell)
    // runs off the main thread, started by the controller's start() or the first call; until it answers
    // this is false and `claudeLookupPending` true, and `claudeInstalledChanged` tells when the answer is
    // there.
    bool isClaudeInstalled() const;
    bool claudeLookupPending() const;
    // Whether a usage report can be asked for: the CLI was found.
    bool canFetchRateLimit() const { return isClaudeInstalled(); }
    // Calls `then` with the executable once the lookup has answered: at once when it has already.
    void withClaudeExecutable(std::function<void(const std::optional<QString>&)> then) const;
    // Where the CLI is looked up; empty: ClaudeCLI::executableURL. Tests point it at a stand-in.
    std::function<std::optional<QString>()> claudeExecutableLookup;
    // The active account's profile from the CLI's account file, read off the main thread: absent while
    // `activeAccountProfileLoading` (the first call starts the read); `activeAccountProfileChanged` tells
    // when it is in.
    std::optional<AccountProfile> activeAccountProfile();
    bool activeAccountProfileLoading() const { return m_profileReads.contains(profileKey(activeAccount())); }
    // Any account's profile (none: the default folder) through the same cache, read off the main thread on
    // a miss: absent while `accountProfileLoading`; `profileCacheChanged` tells when a read is in.
    std::optional<AccountProfile> accountProfile(const std::optional<AIAccount>& account);
    bool accountProfileLoading(const std::optional<AIAccount>& account) const
    {
        return m_profileReads.contains(profileKey(account));
    }
    // Whether the account (none: the default folder) is signed in, from the same read as its profile, off
    // the main thread: absent while it is being read.
    std::optional<bool> accountSignedIn(const std::optional<AIAccount>& account);
    // The last usage report found no subscription, and the look before it found no API key: a key added
    // since is seen by the next refresh, which looks again.
    bool activeAccountNeedsLogin() const;
    // Reads the account's files: blocks, so views ask knownLoginState instead.
    static AccountLoginState loginState(const AIAccount& account);
    // The account's login state from the same cached read as its profile, read off the main thread on a
    // miss: the last answer while it is read again, absent before the first (`profileCacheChanged` tells
    // when it is in).
    std::optional<AccountLoginState> knownLoginState(const AIAccount& account);
    // Whether the CLI counts the account (none: the default folder) as signed in: a login of its own in
    // the folder, or an API key it is given. The one rule every view that says "signed in" reads.
    static bool isSignedIn(const std::optional<AIAccount>& account);
    // The terminal command of an account's login: the CLI run with the account's folder, after two lines
    // naming the account; the folder goes in the environment, never into shell text.
    static QStringList loginCommand(const AIAccount& account);
    static QMap<QString, QString> loginEnvironment(const AIAccount& account);

    // --- Published state --------------------------------------------------------------------------------
    const QList<AIAccount>& accounts() const { return m_accounts; }
    std::optional<QString> activeAccountId() const { return m_activeAccountId; }
    std::optional<RateLimitStatus> rateLimit() const { return m_rateLimit; }
    std::optional<UsageAttribution> usageAttribution() const { return m_usageAttribution; }
    std::optional<QString> rateLimitFetchError() const { return m_rateLimitFetchError; }
    bool usageLookupFoundNoSubscription() const { return m_usageLookupFoundNoSubscription; }
    bool rateLimitFetching() const { return m_rateLimitFetching; }
    // Limits were asked for an account used with an API key: there are none to show, which the views say.
    bool activeAccountHasNoPlanLimits() const { return m_activeAccountHasNoPlanLimits; }
    static QString noPlanLimitsText()
    {
        return QStringLiteral("API 키로 쓰는 계정이라 보여 줄 요금제 한도가 없습니다.");
    }

signals:
    void accountsChanged();
    void activeAccountIdChanged();
    void rateLimitChanged();
    void usageAttributionChanged();
    void rateLimitFetchErrorChanged();
    void usageLookupFoundNoSubscriptionChanged();
    void rateLimitFetchingChanged();
    void activeAccountHasNoPlanLimitsChanged();
    void claudeInstalledChanged();
    void activeAccountProfileChanged();
    // A profile read came in, or the cache was emptied.
    void profileCacheChanged();
    // A login completed or did not: the problems and the login badges may read differently.
    void accountLoginsChanged();

private:
    void refreshRateLimitIfStaleWith(bool installed);
    // Looks off the main thread whether the active account is used with an API key, which has no plan
    // limits (said when `asked`), and runs the usage report when it is not.
    void refreshRateLimit(bool asked);
    void finishRateLimitRefresh(const std::optional<QString>& requestedId,
                                const std::expected<UsageFetcher::Report, UsageFetcher::Failure>& result);
    void beginClaudeLookup() const;
    static QString profileKey(const std::optional<AIAccount>& account);
    // What the account's files say: who is signed in and whether at all. One read of its .claude.json.
    struct AccountFiles {
        std::optional<AccountProfile> profile;
        bool signedIn = false;
    };
    static AccountFiles readAccountFiles(const std::optional<AIAccount>& account);
    std::optional<AccountFiles> accountFiles(const std::optional<AIAccount>& account);
    // The terminal and the watch of a login whose last status is gone.
    void openLogin(const AIAccount& account);
    void watchLogin(const AIAccount& account);
    // The lane a login's files are read and removed on, one at a time and in the order asked.
    static QString loginLane(const AIAccount& account);
    bool knowsAccount(const QString& id) const;
    // One tick of a login watch, with what the account's files said, read off the main thread.
    struct LoginPoll {
        bool signedIn = false;
        std::optional<QString> exitCode;
    };
    void onLoginPoll(const AIAccount& account, QTimer* watch, const QString& status, qint64 deadline,
                     const LoginPoll& poll);
    void setLoginProblem(const QString& id, const std::optional<QString>& problem);

    // The status cached for the account: one noted and not yet known to be in the file shows over it.
    std::optional<RateLimitStatus> cachedRateLimit(const std::optional<QString>& accountId) const;

    Runtime& m_runtime;
    AccountStore m_accountStore;
    RateLimitCache m_rateLimitCache;
    // rate-limits.json is written off the main thread.
    std::unique_ptr<StateFileWriter> m_rateLimitWriter;
    struct UnsavedRateLimit {
        quint64 seq;
        RateLimitStatus status;
    };
    QHash<QString, UnsavedRateLimit> m_unsavedRateLimits;
    // What the file holds, read once at start and kept as writes land: a switch of account reads no file.
    QHash<QString, RateLimitStatus> m_storedRateLimits;
    quint64 m_rateLimitNotes = 0;

    // Published.
    QList<AIAccount> m_accounts;
    std::optional<QString> m_activeAccountId;
    std::optional<RateLimitStatus> m_rateLimit;
    std::optional<UsageAttribution> m_usageAttribution;
    std::optional<QString> m_rateLimitFetchError;
    bool m_usageLookupFoundNoSubscription = false;
    bool m_rateLimitFetching = false;
    bool m_activeAccountHasNoPlanLimits = false;

    // The executable lookup's answer once there, and the callers waiting for it.
    mutable std::optional<std::optional<QString>> m_claudeExecutable;
    mutable QList<std::function<void(const std::optional<QString>&)>> m_claudeExecutableWaiters;

    std::optional<QDateTime> m_lastRateLimitFetchAttemptAt;
    QHash<QString, AccountFiles> m_profileCache;
    // The last sign-in answer of each account file, kept across refreshes so a badge stays until the
    // new answer is in.
    QHash<QString, bool> m_lastSignedIn;
    // Cache keys whose account file is being read.
    QSet<QString> m_profileReads;
    quint64 m_profileGeneration = 0;
    // The account to make active once its login appears (added while the default folder was active).
    std::optional<QString> m_activateOnLogin;
    QHash<QString, QTimer*> m_loginWatches;
    // Accounts whose login watch has a read of their files out: a tick meanwhile waits for it.
    QSet<QString> m_loginPolls;
    QHash<QString, QString> m_loginProblems;
};
