#include "RuntimeFixture.h"

#include <agent/limits/RateLimitCache.h>
#include <core/process/Clock.h>
#include <core/storage/AppPaths.h>

#include "support/FakeClaude.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList kUsageReport = {u"out Current session: 12% used · resets Oct 9 at 3pm"_s, u"out "_s,
                                  u"out What's contributing to your limits"_s, u"out Opus · 60%"_s,
                                  u"out   Long sessions"_s};

RateLimitStatus statusAt(double used, const QDateTime& observedAt)
{
    RateLimitStatus status;
    status.windows = {{u"five_hour"_s, used, observedAt.addSecs(3600), std::nullopt, std::nullopt}};
    status.observedAt = observedAt;
    return status;
}

struct AccountsFixture : RuntimeFixture {
    AccountsFixture() : fake(home), clock(QDateTime::currentDateTimeUtc()) { Clock::setInstance(&clock); }
    ~AccountsFixture() { Clock::setInstance(nullptr); }

    Runtime& makeWithCli(bool installed = true)
    {
        Runtime& runtime = make();
        const std::optional<QString> executable =
            installed ? std::optional<QString>(fake.executable()) : std::nullopt;
        runtime.accountService().claudeExecutableLookup = [executable] { return executable; };
        // The lookup runs off the main thread; a started controller has its answer before anyone asks.
        runtime.accountService().isClaudeInstalled();
        EXPECT_TRUE(TestWait::until([&] { return !runtime.accountService().claudeLookupPending(); }));
        return runtime;
    }

    bool refreshEnds(Runtime& runtime)
    {
        return TestWait::until([&] { return !runtime.accountService().rateLimitFetching(); });
    }

    FakeClaude fake;
    ManualClock clock;
};

} // namespace

TEST(RuntimeAccounts, AddingKeepsTheAccountInUseUntilTheNewOneHasLoggedIn)
{
    AccountsFixture f;
    Runtime& runtime = f.make();

    const AIAccount first = runtime.accountService().addClaudeAccount(u"   "_s);
    EXPECT_EQ(first.label, u"Claude 계정"_s);
    EXPECT_EQ(first.providerRaw, u"claude"_s);
    ASSERT_TRUE(first.configDirPath);
    EXPECT_EQ(*first.configDirPath, QDir(AppPaths::accountsDir()).filePath(first.id));
    // Made off the main thread, before the account is stored.
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_TRUE(QFileInfo(*first.configDirPath).isDir());
    EXPECT_EQ(QFileInfo(*first.configDirPath).permissions() & 0x0077, 0) << "the folder is private";
    EXPECT_EQ(runtime.accountService().activeAccountId(), std::nullopt)
        << "not logged in yet: the default folder stays";

    const AIAccount second = runtime.accountService().addClaudeAccount(u" 회사 "_s);
    EXPECT_EQ(second.label, u"회사"_s);
    runtime.accountService().setActiveAccount(first.id);
    EXPECT_EQ(runtime.accountService().activeAccountId(), first.id);
    EXPECT_EQ(runtime.accountService().accounts(), (QList<AIAccount>{first, second}));

    // What was published is what a fresh controller reads back.
    ASSERT_TRUE(TestWait::stateWritten());
    f.runtime.reset();
    Runtime& reread = f.make();
    EXPECT_EQ(reread.accountService().accounts(), (QList<AIAccount>{first, second}));
    EXPECT_EQ(reread.accountService().activeAccountId(), first.id);
    EXPECT_EQ(f.auditLines(), (QStringList{u"info\tAI 계정 추가: 'Claude 계정' (claude)"_s,
                                           u"info\tAI 계정 추가: '회사' (claude)"_s,
                                           u"info\tAI 활성 계정 → "_s + first.id + u" ('Claude 계정')"_s}))
        << "a switch names the account by its id, which never repeats, and by its label";
}

TEST(RuntimeAccounts, AStoreThatCannotBeWrittenAddsNothingAndSaysSo)
{
    AccountsFixture f;
    // A folder where the accounts file should be: the atomic replace cannot put a file there.
    QDir().mkpath(f.statePath(u"accounts.json"_s) + u"/blocked"_s);
    Runtime& runtime = f.make();
    QStringList alerts;
    runtime.presentAlert = [&](const QString&, const QString& text, const QStringList&) {
        alerts.append(text);
        return 0;
    };
    runtime.accountService().addClaudeAccount(u"A"_s);
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_TRUE(runtime.accountService().accounts().isEmpty());
    // The folder in the file's place was already named when the controller was built.
    ASSERT_EQ(f.auditLines().size(), 2);
    EXPECT_TRUE(f.auditLines().first().startsWith(u"systemError\tSYS ERR accounts load failed: "_s))
        << f.auditLines().first().toStdString();
    EXPECT_TRUE(f.auditLines().last().startsWith(u"systemError\tSYS ERR account add failed: "_s))
        << f.auditLines().last().toStdString();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(
        alerts[0].startsWith(u"계정 ‘A’를 accounts.json에 저장하지 못해 추가하지 않았습니다.\n\n이유: "_s))
        << alerts[0].toStdString();
}

TEST(RuntimeAccounts, SwitchingAndRemovingPublishTheCachedStatusOfTheNewActiveAccount)
{
    AccountsFixture f;
    Runtime& runtime = f.make();
    const AIAccount a = runtime.accountService().addClaudeAccount(u"A"_s);
    const AIAccount b = runtime.accountService().addClaudeAccount(u"B"_s);
    const QDateTime now = Clock::now();
    const RateLimitCache cache{f.statePath(u"rate-limits.json"_s)};
    // Sessions of B and of the default folder report while A is active.
    runtime.accountService().noteRateLimit(statusAt(0.5, now), b);
    runtime.accountService().noteRateLimit(statusAt(0.9, now), std::nullopt);
    ASSERT_TRUE(TestWait::stateWritten());
    // The second write took the first's place and carries both.
    const std::optional<RateLimitStatus> storedB = cache.load(b.id);
    ASSERT_TRUE(storedB.has_value()) << "B's status was lost from the file";
    ASSERT_EQ(storedB->windows.first().utilization, 0.5);

    runtime.accountService().setActiveAccount(b.id);
    EXPECT_EQ(runtime.accountService().activeAccountId(), b.id);
    ASSERT_TRUE(runtime.accountService().rateLimit());
    EXPECT_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.5);
    EXPECT_EQ(runtime.accountService().activeAccount(), b);

    // A session of the non-active account reports: its cache entry changes, the published figure does not.
    runtime.accountService().noteRateLimit(statusAt(0.7, now), a);
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(cache.load(a.id)->windows.first().utilization, 0.7);
    EXPECT_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.5);

    runtime.accountService().removeAccount(b.id);
    EXPECT_EQ(runtime.accountService().activeAccountId(), std::nullopt);
    EXPECT_EQ(runtime.accountService().accounts(), QList<AIAccount>{a});
    ASSERT_TRUE(runtime.accountService().rateLimit()) << "the default folder's cached status";
    EXPECT_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.9);
    EXPECT_TRUE(QFileInfo(*b.configDirPath).isDir()) << "the account's folder stays on disk";

    runtime.accountService().setActiveAccount(std::nullopt);
    ASSERT_TRUE(TestWait::stateWritten());
    const QStringList lines = f.auditLines();
    EXPECT_EQ(lines.mid(2), (QStringList{u"info\tAI 활성 계정 → "_s + b.id + u" ('B')"_s,
                                         u"info\tAI 계정 삭제: "_s + b.id + u" ('B')"_s,
                                         u"info\tAI 활성 계정 → 기본(~/.claude)"_s}));
}

// Sessions of two accounts report their limits one right after the other: the later write of the cache takes
// the place of the earlier one, and still holds both accounts' statuses.
TEST(RuntimeAccounts, RateLimitsOfTwoAccountsNotedTogetherAreBothKept)
{
    AccountsFixture f;
    Runtime& runtime = f.make();
    const AIAccount a = runtime.accountService().addClaudeAccount(u"A"_s);
    const AIAccount b = runtime.accountService().addClaudeAccount(u"B"_s);
    ASSERT_TRUE(TestWait::stateWritten());
    const QDateTime now = Clock::now();

    runtime.accountService().noteRateLimit(statusAt(0.4, now), a);
    runtime.accountService().noteRateLimit(statusAt(0.6, now), b);
    runtime.accountService().noteRateLimit(statusAt(0.8, now), std::nullopt);
    ASSERT_TRUE(TestWait::stateWritten());

    const RateLimitCache cache{f.statePath(u"rate-limits.json"_s)};
    const struct {
        std::optional<QString> account;
        double used;
    } expected[] = {{a.id, 0.4}, {b.id, 0.6}, {std::nullopt, 0.8}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.account.value_or(u"default"_s).toStdString());
        const std::optional<RateLimitStatus> stored = cache.load(e.account);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->windows.first().utilization, e.used);
        runtime.accountService().setActiveAccount(e.account);
        ASSERT_TRUE(runtime.accountService().rateLimit());
        EXPECT_EQ(runtime.accountService().rateLimit()->windows.first().utilization, e.used);
    }
}

TEST(RuntimeAccounts, RefreshRunsTheUsageReportInTheAccountFolderAndCachesIt)
{
    AccountsFixture f;
    f.fake.setScript(kUsageReport);
    Runtime& runtime = f.makeWithCli();
    const AIAccount a = runtime.accountService().addClaudeAccount(u"A"_s);
    runtime.accountService().setActiveAccount(a.id);

    runtime.accountService().refreshRateLimitIfStale();
    EXPECT_TRUE(runtime.accountService().rateLimitFetching());
    ASSERT_TRUE(f.refreshEnds(runtime));
    ASSERT_EQ(f.fake.runCount(), 1);
    EXPECT_EQ(f.fake.env(1).value(u"CLAUDE_CONFIG_DIR"_s).toString(), *a.configDirPath);
    ASSERT_TRUE(runtime.accountService().rateLimit());
    EXPECT_DOUBLE_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.12);
    EXPECT_EQ(runtime.accountService().rateLimitFetchError(), std::nullopt);
    ASSERT_TRUE(runtime.accountService().usageAttribution());
    EXPECT_EQ(runtime.accountService().usageAttribution()->groups.first().lines,
              QStringList{u"Long sessions"_s});
    ASSERT_TRUE(TestWait::stateWritten());
    const RateLimitCache cache{f.statePath(u"rate-limits.json"_s)};
    EXPECT_EQ(cache.load(a.id), runtime.accountService().rateLimit())
        << "kept in rate-limits.json under the account";
    EXPECT_EQ(QFileInfo(f.statePath(u"rate-limits.json"_s)).permissions() & 0x0077, 0);
}

TEST(RuntimeAccounts, ActivationsRefreshAtMostOnceAMinute)
{
    AccountsFixture f;
    f.fake.setScript(kUsageReport);
    Runtime& runtime = f.makeWithCli();

    struct Step {
        qint64 advanceSeconds;
        int runsAfter;
        const char* why;
    };
    const Step steps[] = {
        {0, 1, "the first activation after launch refreshes"},
        {0, 1, "a second activation at once does not"},
        {59, 1, "59 s later is still too soon"},
        {1, 2, "60 s after the last start refreshes again"},
        {-3600, 3, "a start time in the future (clock set back) does not block"},
    };
    for (const Step& step : steps) {
        f.clock.advanceSeconds(step.advanceSeconds);
        runtime.accountService().refreshRateLimitIfStale();
        ASSERT_TRUE(f.refreshEnds(runtime));
        EXPECT_EQ(f.fake.runCount(), step.runsAfter) << step.why;
    }

    // An activation while a refresh runs starts none.
    f.fake.setScript({u"sleep 400"_s, kUsageReport.first()});
    f.clock.advanceSeconds(120);
    runtime.accountService().refreshRateLimitFromAPI();
    runtime.accountService().refreshRateLimitIfStale();
    runtime.accountService().refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    TestWait::spin(100);
    EXPECT_EQ(f.fake.runCount(), 4);
}

TEST(RuntimeAccounts, AReportWithoutLimitsAsksForLoginUntilTheNextGoodOne)
{
    AccountsFixture f;
    f.fake.setScript({u"out Nothing to see here"_s});
    Runtime& runtime = f.makeWithCli();
    runtime.accountService().noteRateLimit(statusAt(0.3, Clock::now()), std::nullopt);

    runtime.accountService().refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_EQ(runtime.accountService().rateLimitFetchError(),
              u"구독 사용량을 읽지 못했습니다 — 이 계정이 로그인돼 있는지 확인하세요"_s);
    EXPECT_TRUE(runtime.accountService().usageLookupFoundNoSubscription());
    EXPECT_TRUE(runtime.accountService().activeAccountNeedsLogin());
    EXPECT_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.3)
        << "the last good figure stays";

    f.fake.setScript(kUsageReport);
    runtime.accountService().refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_EQ(runtime.accountService().rateLimitFetchError(), std::nullopt);
    EXPECT_FALSE(runtime.accountService().usageLookupFoundNoSubscription());
    EXPECT_FALSE(runtime.accountService().activeAccountNeedsLogin());
    EXPECT_DOUBLE_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.12);
    EXPECT_FALSE(f.fake.env(2).contains(u"CLAUDE_CONFIG_DIR"_s) &&
                 f.fake.env(2).value(u"CLAUDE_CONFIG_DIR"_s).toString().startsWith(AppPaths::accountsDir()))
        << "the default account runs without an account folder";
}

TEST(RuntimeAccounts, WithoutTheCliOnlyADirectRefreshSaysSo)
{
    AccountsFixture f;
    Runtime& runtime = f.makeWithCli(false);
    EXPECT_FALSE(runtime.accountService().isClaudeInstalled());

    runtime.accountService().refreshRateLimitIfStale();
    EXPECT_FALSE(runtime.accountService().rateLimitFetching());
    EXPECT_EQ(runtime.accountService().rateLimitFetchError(), std::nullopt);

    runtime.accountService().refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_EQ(runtime.accountService().rateLimitFetchError(), u"claude CLI를 찾지 못했습니다"_s);
    EXPECT_FALSE(runtime.accountService().activeAccountNeedsLogin()) << "no CLI: nothing to log in to";
}

TEST(RuntimeAccounts, ALateResultOfAReplacedAccountIsDropped)
{
    AccountsFixture f;
    // Long enough for the switch below to come while it runs.
    f.fake.setScript({u"sleep 3000"_s, kUsageReport.first()});
    Runtime& runtime = f.makeWithCli();
    const AIAccount a = runtime.accountService().addClaudeAccount(u"A"_s);
    const AIAccount b = runtime.accountService().addClaudeAccount(u"B"_s);

    runtime.accountService().refreshRateLimitFromAPI();
    // Switched while the report runs.
    ASSERT_TRUE(TestWait::until([&] { return f.fake.runCount() == 1; }, TestWait::childTimeoutMs));
    runtime.accountService().setActiveAccount(b.id);
    EXPECT_TRUE(runtime.accountService().rateLimitFetching())
        << "a switch does not touch the running refresh";
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_EQ(f.fake.runCount(), 1);
    EXPECT_EQ(runtime.accountService().rateLimit(), std::nullopt);
    const RateLimitCache cache{f.statePath(u"rate-limits.json"_s)};
    EXPECT_EQ(cache.load(a.id), std::nullopt);
    EXPECT_EQ(runtime.accountService().rateLimitFetchError(), std::nullopt);
}

TEST(RuntimeAccounts, LoginStateAndProfileComeFromTheAccountFolder)
{
    AccountsFixture f;
    Runtime& runtime = f.make();
    const AIAccount a = runtime.accountService().addClaudeAccount(u"A"_s);
    runtime.accountService().setActiveAccount(a.id);
    AIAccount withoutFolder = a;
    withoutFolder.configDirPath.reset();

    EXPECT_EQ(AccountService::loginState(withoutFolder), AccountService::AccountLoginState::unknown);
    EXPECT_EQ(AccountService::loginState(a), AccountService::AccountLoginState::needsLogin);
    // The account file is read off the main thread: absent while that runs, then the answer is kept.
    EXPECT_EQ(runtime.accountService().activeAccountProfile(), std::nullopt);
    EXPECT_TRUE(runtime.accountService().activeAccountProfileLoading());
    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().activeAccountProfileLoading(); }));
    EXPECT_EQ(runtime.accountService().activeAccountProfile(), std::nullopt);

    // The account's folder is made on the accounts file's writer queue.
    ASSERT_TRUE(TestWait::until([&] { return QFileInfo(*a.configDirPath).isDir(); }));
    const QString claudeJson = QDir(*a.configDirPath).filePath(u".claude.json"_s);
    QFile file(claudeJson);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"oauthAccount":{"emailAddress":"a@example.com","displayName":"A"}})");
    file.close();
    EXPECT_EQ(AccountService::loginState(a), AccountService::AccountLoginState::loggedIn);
    EXPECT_EQ(runtime.accountService().activeAccountProfile(), std::nullopt) << "the missing file was cached";

    EXPECT_FALSE(runtime.accountService().activeAccountProfileLoading());

    runtime.accountService().refreshAccounts();
    QSignalSpy loaded(&runtime.accountService(), &AccountService::activeAccountProfileChanged);
    EXPECT_EQ(runtime.accountService().activeAccountProfile(), std::nullopt);
    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().activeAccountProfileLoading(); }));
    EXPECT_EQ(loaded.count(), 2) << "loading, then loaded";
    const auto profile = runtime.accountService().activeAccountProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->email, u"a@example.com"_s);

    QFile::remove(claudeJson);
    f.home.writeFile(a.configDirPath->mid(f.home.path().size() + 1) + u"/.credentials.json"_s, "{}");
    EXPECT_EQ(AccountService::loginState(a), AccountService::AccountLoginState::loggedIn);
}

TEST(RuntimeAccounts, EveryAccountsProfileComesThroughOneCacheReadOffTheMainThread)
{
    AccountsFixture f;
    Runtime& runtime = f.make();
    const AIAccount a = runtime.accountService().addClaudeAccount(u"A"_s);
    const AIAccount b = runtime.accountService().addClaudeAccount(u"B"_s);
    // The accounts' folders are made on the accounts file's writer, as the accounts are stored.
    ASSERT_TRUE(TestWait::stateWritten());
    auto writeProfile = [](const QString& folder, const QString& email) {
        QFile file(QDir(folder).filePath(u".claude.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(u"{\"oauthAccount\":{\"emailAddress\":\"%1\"}}"_s.arg(email).toUtf8());
    };
    writeProfile(*b.configDirPath, u"b@example.com"_s);
    writeProfile(f.home.path(), u"home@example.com"_s);

    QSignalSpy cacheChanged(&runtime.accountService(), &AccountService::profileCacheChanged);
    EXPECT_EQ(runtime.accountService().accountProfile(b), std::nullopt);
    EXPECT_TRUE(runtime.accountService().accountProfileLoading(b));
    EXPECT_FALSE(runtime.accountService().activeAccountProfileLoading())
        << "another account's read is not the active one's";
    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().accountProfileLoading(b); }));
    EXPECT_GE(cacheChanged.count(), 1);
    ASSERT_TRUE(runtime.accountService().accountProfile(b));
    EXPECT_EQ(runtime.accountService().accountProfile(b)->email, u"b@example.com"_s);

    // An account without a folder of its own shares the default folder's entry: the home folder's file.
    AIAccount withoutFolder = a;
    withoutFolder.configDirPath.reset();
    EXPECT_EQ(runtime.accountService().accountProfile(std::nullopt), std::nullopt);
    ASSERT_TRUE(
        TestWait::until([&] { return !runtime.accountService().accountProfileLoading(std::nullopt); }));
    ASSERT_TRUE(runtime.accountService().accountProfile(withoutFolder)) << "read once, kept under one key";
    EXPECT_EQ(runtime.accountService().accountProfile(withoutFolder)->email, u"home@example.com"_s);
    EXPECT_FALSE(runtime.accountService().accountProfileLoading(withoutFolder));

    // Republishing the accounts empties the cache: the next ask reads again.
    cacheChanged.clear();
    runtime.accountService().refreshAccounts();
    EXPECT_EQ(cacheChanged.count(), 1);
    EXPECT_EQ(runtime.accountService().accountProfile(b), std::nullopt);
    EXPECT_TRUE(runtime.accountService().accountProfileLoading(b));
    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().accountProfileLoading(b); }));
}

TEST(RuntimeAccounts, ARateLimitCanBeFetchedOnlyWithTheCli)
{
    for (const bool installed : {true, false}) {
        AccountsFixture f;
        EXPECT_EQ(f.makeWithCli(installed).accountService().canFetchRateLimit(), installed);
    }
}

namespace {

// A stand-in terminal: runs its command with the stand-in CLI first on the path, input closed, and keeps
// what the window would show.
QString fakeTerminal(AccountsFixture& f, const QString& out)
{
    const QString terminal = f.home.writeFile(
        u"bin/fake-terminal"_s,
        ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/terminal.args\"\nshift\nPATH=\"$HOME/.local/bin:$PATH\" "
         "\"$@\" > \"" +
         out.toUtf8() + "\" 2>&1\n"));
    QFile::setPermissions(terminal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return terminal;
}

void writeLogin(const AIAccount& account)
{
    // The account's folder is made on the accounts file's writer queue.
    ASSERT_TRUE(TestWait::until([&] { return QFileInfo(*account.configDirPath).isDir(); }));
    QFile file(QDir(*account.configDirPath).filePath(u".claude.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.fileName().toStdString();
    file.write(R"({"oauthAccount":{"emailAddress":"a@example.com","displayName":"A"}})");
}

} // namespace

TEST(RuntimeAccounts, LoginRunsTheCliInATerminalWithTheLabelAsPlainText)
{
    AccountsFixture f;
    const QString out = f.home.path() + u"/terminal.out"_s;
    f.home.setEnv("TERMINAL", fakeTerminal(f, out).toUtf8());
    f.fake.setScript({u"exit 0"_s});
    Runtime& runtime = f.make();

    const QString label = u"it's \"$(touch pwned)\" `id`"_s;
    const AIAccount account = runtime.accountService().addClaudeAccount(label);
    runtime.accountService().loginAccount(account);

    ASSERT_TRUE(TestWait::until([&] { return f.fake.exitCode(1).has_value(); }));
    EXPECT_EQ(f.fake.env(1).value(u"CLAUDE_CONFIG_DIR"_s).toString(), *account.configDirPath);
    ASSERT_TRUE(TestWait::until([&] { return TempHome::readFile(out).contains("Enter"); }));
    // The window keeps the CLI's end in view.
    EXPECT_EQ(
        QString::fromUtf8(TempHome::readFile(out)),
        u"Vorn — '"_s + label +
            u"' 계정 로그인\n브라우저 안내에 따라 로그인한 뒤, 완료되면 이 창을 닫아도 됩니다.\n\n"
            u"\nclaude가 끝났습니다(종료 코드 0). 위의 메시지를 확인한 뒤 Enter를 누르면 이 창이 닫힙니다.\n"_s);
    EXPECT_FALSE(QFile::exists(f.home.path() + u"/pwned"_s));
    EXPECT_TRUE(f.auditLines().contains(u"info\tlogin terminal opened for '"_s + label + u"'"_s));

    // An account without a folder logs in against ~/.claude.
    AIAccount withoutFolder = account;
    withoutFolder.configDirPath.reset();
    EXPECT_EQ(AccountService::loginEnvironment(withoutFolder).value(u"CLAUDE_CONFIG_DIR"_s),
              QDir::homePath() + u"/.claude"_s);
}

TEST(RuntimeAccounts, ALoginThatEndsWithoutCredentialsSaysSoAndOneThatSucceedsSwitches)
{
    AccountsFixture f;
    const QString out = f.home.path() + u"/terminal.out"_s;
    f.home.setEnv("TERMINAL", fakeTerminal(f, out).toUtf8());
    f.fake.setScript({u"err Unable to connect to Anthropic services"_s, u"exit 1"_s});
    Runtime& runtime = f.make();
    const AIAccount account = runtime.accountService().addClaudeAccount(u"새 계정"_s);
    QSignalSpy logins(&runtime.accountService(), &AccountService::accountLoginsChanged);

    runtime.accountService().loginAccount(account);

    ASSERT_TRUE(TestWait::until([&] {
        return runtime.accountService().accountLoginProblem(account.id).has_value();
    })) << "the CLI ran "
        << f.fake.runCount() << " time(s); the status file holds \""
        << TempHome::readFile(AccountService::loginStatusPath(account)).toStdString()
        << "\"; the terminal printed:\n"
        << TempHome::readFile(out).toStdString();
    EXPECT_EQ(
        runtime.accountService().accountLoginProblem(account.id),
        u"로그인이 끝나지 않았어요 — claude가 종료 코드 1로 끝났습니다. 터미널 창에 남은 메시지를 확인한 뒤 "
        u"‘로그인’을 다시 누르세요."_s);
    EXPECT_EQ(runtime.accountService().activeAccountId(), std::nullopt) << "the account in use stays";
    EXPECT_TRUE(f.auditLines().contains(
        u"systemError\tSYS ERR login did not complete for '새 계정' (claude exit code 1)"_s));
    EXPECT_TRUE(TempHome::readFile(out).contains("Unable to connect to Anthropic services"));
    EXPECT_TRUE(TestWait::until([&] { return !QFile::exists(AccountService::loginStatusPath(account)); }));
    EXPECT_GE(logins.count(), 1);

    // The second try logs in while the CLI runs on: the account is taken up and the problem is gone.
    f.fake.setScript({u"sleep 3000"_s, u"exit 0"_s});
    runtime.accountService().loginAccount(account);
    EXPECT_EQ(runtime.accountService().accountLoginProblem(account.id), std::nullopt);
    ASSERT_TRUE(TestWait::until([&] { return f.fake.runCount() == 2; }));
    writeLogin(account);
    ASSERT_TRUE(TestWait::until([&] { return runtime.accountService().activeAccountId() == account.id; }));
    EXPECT_TRUE(f.auditLines().contains(u"info\tlogin completed for '새 계정'"_s));
}

// The login command's shell makes the status file before it writes the CLI's exit code into it; a busy
// machine can hold the shell between the two, and a look then finds the file empty.
TEST(RuntimeAccounts, AStatusFileStillBeingWrittenIsNotTakenForTheLoginsEnd)
{
    AccountsFixture f;
    // It makes the file as the shell's redirection does, and writes the line once the test says so (or after
    // a minute, so that it never outlives a failed test).
    const QString terminal = f.home.writeFile(u"bin/held-terminal"_s,
                                              "#!/bin/sh\nshift\n: > \"$7\"\ni=0\n"
                                              "while [ ! -e \"$HOME/go\" ] && [ $i -lt 1200 ]; do\n"
                                              "  sleep 0.05; i=$((i + 1))\ndone\nprintf '1\\n' > \"$7\"\n");
    QFile::setPermissions(terminal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.home.setEnv("TERMINAL", terminal.toUtf8());
    Runtime& runtime = f.make();
    const AIAccount account = runtime.accountService().addClaudeAccount(u"새 계정"_s);

    runtime.accountService().loginAccount(account);

    ASSERT_TRUE(TestWait::until([&] { return QFile::exists(AccountService::loginStatusPath(account)); }));
    // A few looks of the watch at the empty file.
    TestWait::spin(1500);
    EXPECT_EQ(runtime.accountService().accountLoginProblem(account.id), std::nullopt);
    f.home.writeFile(u"go"_s, "");
    ASSERT_TRUE(TestWait::until(
        [&] { return runtime.accountService().accountLoginProblem(account.id).has_value(); }));
    EXPECT_TRUE(runtime.accountService().accountLoginProblem(account.id)->contains(u"종료 코드 1로"_s))
        << runtime.accountService().accountLoginProblem(account.id)->toStdString();
}

TEST(RuntimeAccounts, LoginWithoutAnyTerminalSaysSoWithTheCommandToRunByHand)
{
    AccountsFixture f;
    f.home.setEnv("TERMINAL", std::nullopt);
    f.home.setEnv("PATH", f.home.path().toUtf8() + "/empty");
    Runtime& runtime = f.make();
    QStringList alerts;
    runtime.presentAlert = [&](const QString& title, const QString& text, const QStringList&) {
        alerts.append(title + u'|' + text);
        return 0;
    };
    const AIAccount account = runtime.accountService().addClaudeAccount(u"A"_s);
    runtime.accountService().loginAccount(account);
    ASSERT_TRUE(TestWait::until([&] { return !alerts.isEmpty(); }));

    const QString command = u"CLAUDE_CONFIG_DIR='"_s + *account.configDirPath + u"' claude"_s;
    EXPECT_EQ(AccountService::manualLoginCommand(account), command);
    EXPECT_TRUE(
        f.auditLines().contains(u"systemError\tSYS ERR loginAccount failed: no terminal emulator found"_s));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(u"로그인 터미널을 열 수 없어요|터미널 프로그램을 찾지 못했어요"_s))
        << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains(u"\n\n"_s + command + u"\n\n"_s)) << alerts[0].toStdString();
    EXPECT_EQ(runtime.accountService().accountLoginProblem(account.id),
              u"로그인 터미널을 열지 못했어요 — 아래 명령을 터미널에서 직접 실행하세요."_s);
    EXPECT_EQ(runtime.accountService().activeAccountId(), std::nullopt) << "the account in use stays";

    // Logged in by hand: taken up all the same.
    writeLogin(account);
    ASSERT_TRUE(TestWait::until([&] { return runtime.accountService().activeAccountId() == account.id; }));
    EXPECT_EQ(runtime.accountService().accountLoginProblem(account.id), std::nullopt);

    // A folder with a quote stays one word for the shell.
    AIAccount quoted = account;
    quoted.configDirPath = u"/tmp/it's"_s;
    EXPECT_EQ(AccountService::manualLoginCommand(quoted), u"CLAUDE_CONFIG_DIR='/tmp/it'\\''s' claude"_s);
}

TEST(RuntimeAccounts, AHeldLookupBeginsWhenTheLastHoldIsReleased)
{
    AccountsFixture f;
    Runtime& runtime = f.make();
    std::atomic<int> lookups = 0;
    runtime.accountService().claudeExecutableLookup = [&lookups, executable = f.fake.executable()] {
        ++lookups;
        return std::optional<QString>(executable);
    };
    runtime.holdStartupWork();
    runtime.holdStartupWork();
    QSignalSpy answered(&runtime.accountService(), &AccountService::claudeInstalledChanged);

    EXPECT_FALSE(runtime.accountService().isClaudeInstalled());
    TestWait::spin(50);
    EXPECT_EQ(lookups, 0);
    runtime.releaseStartupWork();
    TestWait::spin(50);
    EXPECT_EQ(lookups, 0) << "one hold is left";
    EXPECT_TRUE(runtime.accountService().claudeLookupPending());

    runtime.releaseStartupWork();
    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().claudeLookupPending(); }));
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(answered.size(), 1);
    EXPECT_TRUE(runtime.accountService().isClaudeInstalled());

    // Releases without a hold, and holds after the answer, change nothing.
    runtime.releaseStartupWork();
    runtime.holdStartupWork();
    EXPECT_TRUE(runtime.accountService().isClaudeInstalled());
    TestWait::spin(20);
    EXPECT_EQ(lookups, 1);
}

TEST(RuntimeAccounts, LoginStateCountsEveryWayTheCliIsSignedIn)
{
    struct Case {
        const char* name;
        const char* file; // in the account's folder
        QByteArray content;
        std::optional<QByteArray> apiKey;
        std::optional<QByteArray> authToken;
        AccountService::AccountLoginState expected;
    };
    const std::vector<Case> cases = {
        {"nothing", nullptr, {}, std::nullopt, std::nullopt, AccountService::AccountLoginState::needsLogin},
        {"credentials file", ".credentials.json", "{}", std::nullopt, std::nullopt,
         AccountService::AccountLoginState::loggedIn},
        {"oauth account", ".claude.json", R"({"oauthAccount":{"emailAddress":"a@example.com"}})",
         std::nullopt, std::nullopt, AccountService::AccountLoginState::loggedIn},
        {"API key in the environment",
         nullptr,
         {},
         QByteArray("sk-ant-test"),
         std::nullopt,
         AccountService::AccountLoginState::loggedIn},
        {"blank API key",
         nullptr,
         {},
         QByteArray("  "),
         std::nullopt,
         AccountService::AccountLoginState::needsLogin},
        {"auth token in the environment",
         nullptr,
         {},
         std::nullopt,
         QByteArray("token"),
         AccountService::AccountLoginState::loggedIn},
        {"apiKeyHelper in settings", "settings.json", R"({"apiKeyHelper":"~/bin/key.sh"})", std::nullopt,
         std::nullopt, AccountService::AccountLoginState::loggedIn},
        {"API key in the settings' env", "settings.json", R"({"env":{"ANTHROPIC_API_KEY":"sk-ant-test"}})",
         std::nullopt, std::nullopt, AccountService::AccountLoginState::loggedIn},
        {"settings without a key", "settings.json", R"({"apiKeyHelper":"","env":{"EDITOR":"vi"}})",
         std::nullopt, std::nullopt, AccountService::AccountLoginState::needsLogin},
        {"unreadable settings", "settings.json", "{not json", std::nullopt, std::nullopt,
         AccountService::AccountLoginState::needsLogin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountsFixture f;
        Runtime& runtime = f.make();
        const AIAccount account = runtime.accountService().addClaudeAccount(u"A"_s);
        if (c.file)
            f.home.writeFile(account.configDirPath->mid(f.home.path().size() + 1) + u'/' +
                                 QString::fromUtf8(c.file),
                             c.content);
        f.home.setEnv("ANTHROPIC_API_KEY", c.apiKey);
        f.home.setEnv("ANTHROPIC_AUTH_TOKEN", c.authToken);
        EXPECT_EQ(AccountService::loginState(account), c.expected);
    }
}

TEST(RuntimeAccounts, AnApiKeyInTheDefaultSettingsNeedsNoLoginThoughNoSubscriptionUsageIsFound)
{
    AccountsFixture f;
    f.home.setEnv("ANTHROPIC_API_KEY", std::nullopt);
    f.home.setEnv("ANTHROPIC_AUTH_TOKEN", std::nullopt);
    f.fake.setScript({u"out No usage"_s});
    Runtime& runtime = f.makeWithCli();
    runtime.accountService().refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    ASSERT_TRUE(runtime.accountService().usageLookupFoundNoSubscription());
    EXPECT_TRUE(runtime.accountService().activeAccountNeedsLogin()) << "nothing says the CLI is signed in";

    // The settings are read by the next refresh, off the main thread.
    f.home.writeFile(u".claude/settings.json"_s, R"({"apiKeyHelper":"/usr/local/bin/key"})");
    runtime.accountService().refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_FALSE(runtime.accountService().activeAccountNeedsLogin())
        << "the default account signs in through its key helper";
    QFile::remove(f.home.path() + u"/.claude/settings.json"_s);
    runtime.accountService().refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_TRUE(runtime.accountService().activeAccountNeedsLogin());
    f.home.setEnv("ANTHROPIC_API_KEY", QByteArray("sk-ant-test"));
    EXPECT_FALSE(runtime.accountService().activeAccountNeedsLogin())
        << "a key in the environment is a sign-in too";
}

// An account used with an API key has no plan limits: asking for them says so and runs no report. Nobody
// asking (the refresh at start) says nothing and runs nothing either.
TEST(RuntimeAccounts, AnApiKeyAccountHasNoPlanLimitsAndRunsNoReport)
{
    AccountsFixture f;
    f.home.setEnv("ANTHROPIC_AUTH_TOKEN", std::nullopt);
    f.home.setEnv("ANTHROPIC_API_KEY", QByteArray("sk-ant-test"));
    f.fake.setScript(kUsageReport);
    Runtime& runtime = f.makeWithCli();
    AccountService& accounts = runtime.accountService();

    accounts.refreshRateLimitIfStale();
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_FALSE(accounts.activeAccountHasNoPlanLimits());

    QSignalSpy said(&accounts, &AccountService::activeAccountHasNoPlanLimitsChanged);
    accounts.refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_TRUE(accounts.activeAccountHasNoPlanLimits());
    EXPECT_EQ(said.count(), 1);
    EXPECT_FALSE(accounts.rateLimitFetchError());
    TestWait::spin(200);
    EXPECT_EQ(f.fake.runCount(), 0) << "no report is run for a key";

    // Signed in by a subscription instead, the report runs and the note goes.
    f.home.setEnv("ANTHROPIC_API_KEY", std::nullopt);
    accounts.refreshRateLimitFromAPI();
    ASSERT_TRUE(f.refreshEnds(runtime));
    EXPECT_FALSE(accounts.activeAccountHasNoPlanLimits());
    EXPECT_EQ(f.fake.runCount(), 1);
    EXPECT_TRUE(accounts.rateLimit());
}

// A report folder that cannot be used is named with what was wrong with it, in the answer and the audit;
// no CLI is started in it.
TEST(RuntimeAccounts, ARefusedReportFolderSaysWhichAndWhyAndIsAudited)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&, const QString&)> plant; // (folder, home) -> planted
        QString why;                                               // after the folder's path
    };
    const QList<Case> cases{
        {"a link to a shared folder",
         [](const QString& folder, const QString& home) {
             QDir().mkpath(home + u"/shared"_s);
             return QFile::link(home + u"/shared"_s, folder);
         },
         u"가 링크라서 쓰지 않았습니다 — 다른 사용자가 채울 수 있는 곳을 가리킬 수 있습니다. 링크를 "
         u"지우면 "
         u"새로 만듭니다."_s},
        {"a file",
         [](const QString& folder, const QString&) {
             QFile file(folder);
             return file.open(QIODevice::WriteOnly);
         },
         u"가 폴더가 아니라서 쓰지 않았습니다 — 지우면 새로 만듭니다."_s},
        // Only the superuser can hand a folder to someone else.
        {"another user's folder",
         [](const QString& folder, const QString&) {
             return QDir().mkpath(folder) && ::chown(QFile::encodeName(folder).constData(), 1, 1) == 0;
         },
         u" 의 주인이 다른 사용자라서 쓰지 않았습니다."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountsFixture f;
        f.home.setEnv("ANTHROPIC_API_KEY", std::nullopt);
        f.home.setEnv("ANTHROPIC_AUTH_TOKEN", std::nullopt);
        f.fake.setScript(kUsageReport);
        const QString folder = f.home.cacheHome() + u"/vorn/usage-report"_s;
        QDir().mkpath(QFileInfo(folder).path());
        if (!c.plant(folder, f.home.path()))
            continue;
        Runtime& runtime = f.makeWithCli();
        runtime.accountService().refreshRateLimitFromAPI();
        ASSERT_TRUE(f.refreshEnds(runtime));
        const QString why = folder + c.why;
        EXPECT_EQ(runtime.accountService().rateLimitFetchError(),
                  u"사용량 보고서를 돌릴 폴더를 쓸 수 없어 claude를 실행하지 않았습니다 — "_s + why);
        EXPECT_TRUE(f.auditLines().contains(u"systemError\tSYS ERR usage report folder refused: "_s + why));
        EXPECT_EQ(f.fake.runCount(), 0);
    }
}
