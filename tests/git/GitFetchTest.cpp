/*
 * Checks when a fetch may run, when it may prune and how its result is worded. The rule tests pass
 * key names, configuration listings and fetch output straight to the functions. The FetchTest
 * cases run git between a bare remote, a writer that pushes to it and a local clone that fetches,
 * and compare refs before and after. Commands that must not run are set to touch a marker file, so
 * that its absence shows they did not.
 */
#include <git/GitFetch.h>

#include "NulFields.h"
#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace GitFetch;

namespace {

// The unused part stays empty here and in blocked, so comparing whole outcomes also checks that a
// fetched one names no keys.
Outcome fetched(const QString& summary)
{
    return {Outcome::Kind::fetched, summary, {}};
}

Outcome blocked(const QStringList& keys)
{
    return {Outcome::Kind::blocked, {}, keys};
}

const QString kPruneNotice = u"저장소의 fetch refspec이 원격 추적 밖을 가리켜 정리는 건너뛰었습니다"_s;

// A bare remote with main and a second branch, a clone of it, and a writer clone that changes the remote.
struct FetchTest : ::testing::Test {
    TempHome home;
    QString globalConfig;
    std::optional<GitRepoBuilder> remote;
    std::optional<GitRepoBuilder> writer;
    std::optional<GitRepoBuilder> local;

    void SetUp() override
    {
        globalConfig = GitRepoBuilder::isolate(home);
        // Bare, as git by default refuses a push into a branch that is checked out.
        remote.emplace(at(u"remote.git"_s), true);
        writer.emplace(at(u"writer"_s));
        writer->commit(u"base"_s);
        // Pushes main under a second name too, so that a test can delete gone and give pruning
        // something to do.
        writer->git({u"push"_s, u"-q"_s, remote->path(), u"main"_s, u"main:gone"_s});
        // Cloned after the push, so origin/main and origin/gone start up to date and a first fetch
        // finds nothing new.
        GitRepoBuilder(at(u"."_s)).git({u"clone"_s, u"-q"_s, remote->path(), at(u"local"_s)});
        local.emplace(at(u"local"_s));
    }

    QString at(const QString& name) const { return home.path() + u'/' + name; }

    void advanceRemote()
    {
        writer->commit(u"more"_s);
        writer->git({u"push"_s, u"-q"_s, remote->path(), u"main"_s});
    }

    // A name git cannot resolve prints nothing with -q and --verify, so a missing ref gives an
    // empty string.
    QString ref(const QString& name) const
    {
        return local->git({u"rev-parse"_s, u"-q"_s, u"--verify"_s, name}, true).trimmed();
    }
};

} // namespace

TEST(GitFetchRules, CommandKeysMatchTheirPatternsInAnyCase)
{
    // The middle part may hold dots itself: in remote.a.b.receivepack the remote is a.b.
    for (const QString& key :
         {u"core.sshCommand"_s, u"CORE.GITPROXY"_s, u"core.askPass"_s, u"core.alternateRefsCommand"_s,
          u"credential.helper"_s, u"credential.https://example.com/a.b.helper"_s,
          u"remote.origin.uploadpack"_s, u"remote.a.b.receivepack"_s, u"remote.x.vcs"_s, u"http.cookieFile"_s,
          u"http.https://h.example.cookiefile"_s, u"http.saveCookies"_s, u"http.x.savecookies"_s})
        EXPECT_TRUE(isCommandKey(key)) << key.toStdString();
    // An empty middle part, a remote key without a name and a letter added at either end all fail
    // to match.
    for (const QString& key :
         {u"remote..vcs"_s, u"credential..helper"_s, u"remote.origin.url"_s, u"core.pager"_s,
          u"core.sshcommandx"_s, u"xcredential.helper"_s, u"remote.uploadpack"_s, QString()})
        EXPECT_FALSE(isCommandKey(key)) << key.toStdString();
}

TEST(GitFetchRules, OnlyRepositoryScopesBlockAndEachKeyOnce)
{
    EXPECT_EQ(blockingKeys(nul(u"global|core.sshcommand|system|credential.helper|local|core.bare|"_s)),
              QStringList());
    // Scopes and keys alternate. The worktree scope counts as the repository's, the command scope
    // does not; the same key in another case is merged, first appearance sets the order, and the
    // last scope has no key and is skipped.
    EXPECT_EQ(blockingKeys(nul(u"local|credential.helper|worktree|core.sshcommand|local|CORE.SSHCOMMAND|"
                               "command|core.askpass|local"_s)),
              (QStringList{u"credential.helper"_s, u"core.sshcommand"_s}));
    EXPECT_EQ(blockingKeys(QString()), QStringList());
}

TEST(GitFetchRules, PruningIsSafeOnlyIntoRemoteTrackingRefs)
{
    struct Case {
        const char* name;
        QString listing;
        bool safe;
    };
    // Pruning deletes refs at the destination that the remote no longer has, so one refspec that
    // writes outside refs/remotes/ is enough to forbid it. Negative refspecs and those without a
    // destination write nothing and do not count.
    const Case cases[] = {
        {"nothing configured", {}, true},
        {"usual", nul(u"remote.origin.fetch\n+refs/heads/*:refs/remotes/origin/*|"_s), true},
        {"mirror",
         nul(u"remote.origin.fetch\n+refs/heads/*:refs/remotes/origin/*|remote.m.fetch\n"
             "+refs/heads/*:refs/heads/*|"_s),
         false},
        {"negative refspec ignored", nul(u"remote.o.fetch\n^refs/heads/x:refs/heads/x|"_s), true},
        {"no destination", nul(u"remote.o.fetch\n refs/heads/main\t|remote.o.fetch\nrefs/tags/v1:|"_s), true},
        {"field without a value", nul(u"remote.o.fetch|"_s), true},
        {"tags written locally", nul(u"remote.o.fetch\n+refs/tags/*:refs/tags/*|"_s), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pruneIsSafe(c.listing), c.safe) << c.name;
}

TEST(GitFetchRules, SummaryCountsUpdatedAndPrunedReferences)
{
    EXPECT_EQ(summary(u"From /srv/remote\n   1a2b3c4..5d6e7f8  main       -> origin/main\n"
                      " - [deleted]         (none)     -> origin/gone\n"_s,
                      false),
              u"원격 참조 1개를 갱신했습니다 · 원격에서 지워진 브랜치 1개를 정리했습니다"_s);
    EXPECT_EQ(summary(QString(), false), u"새로 받은 것이 없습니다"_s);
    EXPECT_EQ(summary(u"Fetching origin\n"_s, true), u"새로 받은 것이 없습니다 · "_s + kPruneNotice);
    // New branches and tags count as updated references, which makes 2 here.
    EXPECT_EQ(summary(u" * [new branch] a -> origin/a\n * [new tag] v1 -> v1\n"_s, true),
              u"원격 참조 2개를 갱신했습니다 · "_s + kPruneNotice);
}

TEST_F(FetchTest, NoRemoteRunsNothing)
{
    // The folder does not exist, so any git started there would fail and the outcome would not be
    // the default one.
    EXPECT_EQ(runNow(at(u"nowhere"_s), false), Outcome{});
}

TEST_F(FetchTest, EveryGuardedKeyInTheRepositoryConfigurationStopsTheFetch)
{
    // Puts the remote ahead, since an unchanged origin/main proves nothing if there was nothing to
    // fetch.
    advanceRemote();
    const QString before = ref(u"origin/main"_s);
    const QString marker = at(u"ran"_s);
    const QString command = u"touch "_s + marker;
    struct Case {
        QString key;
        QString lowered;
    };
    // git lists the section and the last part of a key in lower case and leaves the middle as
    // written, hence the second column.
    const Case cases[] = {
        {u"core.sshCommand"_s, u"core.sshcommand"_s},
        {u"core.gitProxy"_s, u"core.gitproxy"_s},
        {u"core.askPass"_s, u"core.askpass"_s},
        {u"core.alternateRefsCommand"_s, u"core.alternaterefscommand"_s},
        {u"credential.helper"_s, u"credential.helper"_s},
        {u"credential.https://example.com/a.b.helper"_s, u"credential.https://example.com/a.b.helper"_s},
        {u"remote.origin.uploadpack"_s, u"remote.origin.uploadpack"_s},
        {u"remote.origin.receivepack"_s, u"remote.origin.receivepack"_s},
        {u"remote.origin.vcs"_s, u"remote.origin.vcs"_s},
        {u"http.cookieFile"_s, u"http.cookiefile"_s},
        {u"http.https://example.com.cookieFile"_s, u"http.https://example.com.cookiefile"_s},
        {u"http.saveCookies"_s, u"http.savecookies"_s},
        {u"http.https://example.com.saveCookies"_s, u"http.https://example.com.savecookies"_s},
    };
    for (const Case& c : cases) {
        local->git({u"config"_s, c.key, command});
        EXPECT_EQ(runNow(local->path(), true), blocked({c.lowered})) << c.key.toStdString();
        // Unset again, so that the next case is blocked by its own key alone and the last fetch
        // can pass.
        local->git({u"config"_s, u"--unset"_s, c.key});
    }
    // A key brought in by an include counts as the repository's own.
    home.writeFile(u"included.conf"_s, "[core]\n\tsshCommand = touch " + marker.toUtf8() + "\n");
    local->git({u"config"_s, u"include.path"_s, at(u"included.conf"_s)});
    EXPECT_EQ(runNow(local->path(), true), blocked({u"core.sshcommand"_s}));
    local->git({u"config"_s, u"--unset"_s, u"include.path"_s});

    EXPECT_EQ(ref(u"origin/main"_s), before) << "a blocked fetch must not run";
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(runNow(local->path(), true).kind, Outcome::Kind::fetched);
    EXPECT_NE(ref(u"origin/main"_s), before);
}

TEST_F(FetchTest, KeysOfTheUsersOwnConfigurationDoNotBlock)
{
    // The remote is a local path, so the fetch needs neither ssh nor a credential helper and these
    // values are not used.
    home.writeFile(u".gitconfig"_s, "[core]\n\tsshCommand = false\n[credential]\n\thelper = store\n");
    advanceRemote();
    EXPECT_EQ(runNow(local->path(), true), fetched(u"원격 참조 1개를 갱신했습니다"_s));
}

TEST_F(FetchTest, AKeyInTheLocalAndTheWorktreeScopeIsListedOnce)
{
    // Without this extension --worktree writes to the local file, and the key would not sit in
    // both scopes.
    local->git({u"config"_s, u"extensions.worktreeConfig"_s, u"true"_s});
    local->git({u"config"_s, u"core.sshCommand"_s, u"false"_s});
    local->git({u"config"_s, u"--worktree"_s, u"credential.helper"_s, u"store"_s});
    local->git({u"config"_s, u"--worktree"_s, u"core.sshCommand"_s, u"false"_s});
    EXPECT_EQ(runNow(local->path(), true), blocked({u"core.sshcommand"_s, u"credential.helper"_s}));
}

TEST_F(FetchTest, FetchUpdatesAndPrunesRemoteTrackingBranches)
{
    EXPECT_EQ(runNow(local->path(), true), fetched(u"새로 받은 것이 없습니다"_s));
    advanceRemote();
    remote->git({u"branch"_s, u"-D"_s, u"gone"_s});
    EXPECT_EQ(runNow(local->path(), true),
              fetched(u"원격 참조 1개를 갱신했습니다 · 원격에서 지워진 브랜치 1개를 정리했습니다"_s));
    EXPECT_EQ(ref(u"origin/main"_s), writer->head());
    EXPECT_EQ(ref(u"origin/gone"_s), QString());
}

TEST_F(FetchTest, ARefspecOutsideRemoteTrackingNeverPrunesEvenWhenTheConfigurationAsks)
{
    // The added refspec also copies main and gone into refs/mirror, hence 2 updated references on
    // the first fetch.
    local->git({u"config"_s, u"--add"_s, u"remote.origin.fetch"_s, u"+refs/heads/*:refs/mirror/*"_s});
    EXPECT_EQ(runNow(local->path(), true).text, u"원격 참조 2개를 갱신했습니다 · "_s + kPruneNotice);
    ASSERT_FALSE(ref(u"refs/mirror/gone"_s).isEmpty());
    remote->git({u"branch"_s, u"-D"_s, u"gone"_s});
    // Pruning switched on in the configuration would delete the ref the notice says was kept.
    local->git({u"config"_s, u"remote.origin.prune"_s, u"true"_s});
    local->git({u"config"_s, u"fetch.prune"_s, u"true"_s});
    EXPECT_EQ(runNow(local->path(), true), fetched(u"새로 받은 것이 없습니다 · "_s + kPruneNotice));
    EXPECT_FALSE(ref(u"refs/mirror/gone"_s).isEmpty());
    // origin/gone stays as well: pruning is off for the whole fetch, not for one refspec.
    EXPECT_FALSE(ref(u"origin/gone"_s).isEmpty());
}

TEST_F(FetchTest, HooksAndTheExtTransportStayOff)
{
    const QString marker = at(u"hook-ran"_s);
    // git calls this hook when refs change, so the update of origin/main would set it off.
    const QString hook = local->path() + u"/.git/hooks/reference-transaction"_s;
    QFile file(hook);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    advanceRemote();
    EXPECT_EQ(runNow(local->path(), true).kind, Outcome::Kind::fetched);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the repository's hook ran during the fetch";
    // The same hook does run for a plain fetch, so the check above means something.
    advanceRemote();
    local->git({u"fetch"_s, u"-q"_s});
    EXPECT_TRUE(QFileInfo::exists(marker));

    const QString extMarker = at(u"ext-ran"_s);
    // The configuration allows ext, so only the fetch itself can refuse it. In an ext address "% "
    // is a space inside one argument, so sh gets "touch" and the path as one command.
    local->git({u"config"_s, u"protocol.ext.allow"_s, u"always"_s});
    local->git({u"remote"_s, u"add"_s, u"evil"_s, u"ext::sh -c touch% "_s + extMarker});
    const Outcome outcome = runNow(local->path(), true);
    EXPECT_EQ(outcome.kind, Outcome::Kind::failed);
    EXPECT_FALSE(QFileInfo::exists(extMarker));
}

TEST_F(FetchTest, AFailingFetchReportsGitsMessage)
{
    local->git({u"remote"_s, u"set-url"_s, u"origin"_s, at(u"no-such-remote"_s)});
    const Outcome outcome = runNow(local->path(), true);
    EXPECT_EQ(outcome.kind, Outcome::Kind::failed);
    EXPECT_FALSE(outcome.text.isEmpty());
    EXPECT_LE(outcome.text.toUtf8().size(), 300);
    EXPECT_EQ(outcome.text, outcome.text.trimmed());
}

TEST_F(FetchTest, AnUnreadableConfigurationNeverLetsTheFetchRun)
{
    QFile config(local->path() + u"/.git/config"_s);
    ASSERT_TRUE(config.open(QIODevice::Append));
    // A section header without its closing bracket makes git reject the whole file.
    config.write("[broken\n");
    config.close();
    // Without a listing there is no telling whether a guarded key is set, so the fetch is given
    // up.
    EXPECT_EQ(runNow(local->path(), true),
              (Outcome{Outcome::Kind::failed, u"저장소 설정을 읽지 못해 fetch하지 않았습니다"_s, {}}));
}
