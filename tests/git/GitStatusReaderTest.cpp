/*
 * Checks the reading of a repository's status: root, branch, history rows, graph rows, changes,
 * branches, remotes and upstream distance. The parsing tests hand literal text to the parse
 * functions and need no repository, while the others build real repositories in a temporary home
 * and call loadNow or load on them. The widest tests don't spell the result out; they compare it
 * with readOneAfterAnother, which asks git separately for the parts and puts the same record
 * together. A new field in RepoStatus that takes part in the comparison therefore has to be filled
 * there as well.
 */
#include <git/GitPorcelainStatus.h>
#include <git/GitProcess.h>
#include <git/GitStatusReader.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace GitStatusReader;

namespace {

struct StatusReaderTest : ::testing::Test {
    TempHome home;
    // Runs before the test body, so the builders made there already work under the isolated
    // settings.
    void SetUp() override { GitRepoBuilder::isolate(home); }
    QString at(const QString& name) const { return home.path() + u'/' + name; }
};

QString canonical(const QString& path)
{
    // Resolves symbolic links, because the temporary folder may be reached through one while git
    // reports the resolved path. Qt returns an empty string for a path that doesn't exist.
    return QFileInfo(path).canonicalFilePath();
}

// One history record as the pretty format prints it.
QString record(const QString& meta, const QStringList& rest)
{
    // A NUL ends the leading part and separates author, email and subject, and 0x1E closes the
    // record. The leading part itself holds hash, parents, refs and time, separated by 0x1F.
    return meta + QChar(0) + rest.join(QChar(0)) + QChar(0x1E);
}

// The record as read by running the reader's commands one after another, each parsed as it comes.
RepoStatus readOneAfterAnother(const QString& cwd, int window)
{
    const QString git = *GitProcess::gitURL();
    // One commit more than the window is requested; its presence is what reveals that the history
    // was cut. The window is used as given here, without the clamping that loadNow applies, so
    // callers have to stay within 1 to 300 for the two records to agree.
    const QString count = QString::number(window + 1);
    RepoStatus status;
    // Has to come first, since the remaining commands run in the root it finds.
    status.root = GitProcess::run(git, {u"rev-parse"_s, u"--show-toplevel"_s}, cwd).out.trimmed();
    const auto run = [&](const QStringList& args) { return GitProcess::run(git, args, status.root); };
    status.branch = run({u"rev-parse"_s, u"--abbrev-ref"_s, u"HEAD"_s}).out.trimmed();
    // rev-parse answers with the word HEAD when no branch is checked out, and that must not be
    // taken for a branch name.
    if (status.branch == u"HEAD")
        status.branch.clear();
    // The branch HEAD points at, even before its first commit; nothing when HEAD names a commit.
    const GitProcess::Result symbolic = run({u"symbolic-ref"_s, u"-q"_s, u"--short"_s, u"HEAD"_s});
    // With -q, symbolic-ref fails silently when HEAD holds a commit directly. On a branch without
    // commits it still succeeds, which is how such a branch gets its name below although rev-parse
    // could not give one.
    status.detached = symbolic.code != 0;
    if (status.branch.isEmpty() && !status.detached)
        status.branch = symbolic.out.trimmed();
    const QString headLog =
        run({u"log"_s, u"--no-show-signature"_s, u"--parents"_s, u"-n"_s, count, prettyFormat()}).out;
    // An --exclude applies to the next --all on the command line, so both have to stand before it.
    // Without them the stash and the notes would enter the graph as commits of their own.
    const QString allLog =
        run({u"log"_s, u"--no-show-signature"_s, u"--exclude=refs/stash"_s, u"--exclude=refs/notes/*"_s,
             u"--all"_s, u"--date-order"_s, u"--parents"_s, u"-n"_s, count, prettyFormat()})
            .out;
    History lanes = history(headLog, allLog, window);
    status.rows = lanes.rows;
    status.truncated = lanes.truncated;
    status.graphRows = lanes.graphRows;
    status.graphTruncated = lanes.graphTruncated;
    // Uses the v1 listing and its own parser, so the comparison also covers the changes read by
    // loadNow against a second format.
    status.changes = GitWorkingTree::parseStatus(run({u"status"_s, u"--porcelain=v1"_s, u"-z"_s}).out);
    status.branches = parseBranches(run({u"branch"_s, u"--no-column"_s, u"--format=%(refname:short)"_s}).out,
                                    status.branch);
    status.hasAnyRemote = !run({u"remote"_s}).out.trimmed().isEmpty();
    status.window = window;
    // The command succeeds only if the upstream resolves to an existing ref, so a configured but
    // deleted upstream leaves hasRemote at false.
    if (run({u"rev-parse"_s, u"--abbrev-ref"_s, u"--symbolic-full-name"_s, u"@{upstream}"_s}).code == 0) {
        // The left side is the upstream, so the first number is what HEAD lacks and the second
        // what it has in addition: "1\t2" means 1 behind and 2 ahead. When HEAD has no commit the
        // count fails, the text is empty and both stay 0, yet hasRemote is still set.
        const AheadBehind distance = parseAheadBehind(
            run({u"rev-list"_s, u"--left-right"_s, u"--count"_s, u"@{upstream}...HEAD"_s}).out);
        status.ahead = distance.ahead;
        status.behind = distance.behind;
        status.hasRemote = true;
    }
    // The rebase fields are not filled in, so this record is only fit for comparison while no
    // rebase is under way.
    return status;
}

} // namespace

TEST(GitStatusReaderParsing, DecorationsBecomeRefNamesInOrder)
{
    // "HEAD -> main" yields two names, and the "tag: " marker is removed. Empty items between
    // commas are dropped, as the third check shows.
    EXPECT_EQ(parseRefs(u"HEAD -> main, origin/main, origin/HEAD, tag: stable"_s),
              (QStringList{u"HEAD"_s, u"main"_s, u"origin/main"_s, u"origin/HEAD"_s, u"stable"_s}));
    EXPECT_EQ(parseRefs(u"HEAD"_s), QStringList{u"HEAD"_s});
    EXPECT_EQ(parseRefs(u", ,tag: v1,"_s), QStringList{u"v1"_s});
    EXPECT_EQ(parseRefs(QString()), QStringList());
}

TEST(GitStatusReaderParsing, LogRecordsAreReadLenientlyAndBadOnesSkipped)
{
    const QChar us(0x1F);
    // Six records go in and four come out: "ccc" lacks a subject and the last has a blank hash.
    // The subject of "aaa" contains a NUL, so splitting must leave everything after the email
    // together. The line break between the first two records must not end up in the hash "bbb". An
    // unreadable time doesn't drop a record; it only becomes 0.
    const QString text = record(u"aaa"_s + us + u"p1 p2"_s + us + u"HEAD -> main"_s + us + u"1700000001"_s,
                                {u"Ann"_s, u"ann@x"_s, u"subject"_s + QChar(0) + u"with nul"_s}) +
                         u"\n"_s + record(u"bbb"_s + us + us + us, {u"Bo"_s, u"bo@x"_s, u"no time"_s}) +
                         // Only three parts: dropped.
                         u"ccc"_s + us + us + us + u"5"_s + QChar(0) + u"C"_s + QChar(0) + u"c@x"_s +
                         QChar(0x1E) +
                         record(u"ddd"_s + us + us + us + u"+42"_s, {u"D"_s, u"d@x"_s, u"plus sign"_s}) +
                         record(u"eee"_s + us + us + us + u"12x"_s, {u"E"_s, u"e@x"_s, u"bad time"_s}) +
                         record(u"  "_s + us + us + us + u"1"_s, {u"F"_s, u"f@x"_s, u"no hash"_s});
    const QList<GitCommit> parsed = parseLog(text);
    // Stops here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(parsed.size(), 4);
    EXPECT_EQ(parsed[0], (GitCommit{u"aaa"_s,
                                    {u"p1"_s, u"p2"_s},
                                    u"subject"_s + QChar(0) + u"with nul"_s,
                                    {u"HEAD"_s, u"main"_s},
                                    1700000001,
                                    u"Ann"_s,
                                    u"ann@x"_s}));
    EXPECT_EQ(parsed[1].hash, u"bbb"_s);
    EXPECT_EQ(parsed[1].timestamp, 0);
    EXPECT_TRUE(parsed[1].parents.isEmpty());
    EXPECT_EQ(parsed[2].timestamp, 42);
    EXPECT_EQ(parsed[3].timestamp, 0);
}

TEST(GitStatusReaderParsing, CommitTimesTakeOneOptionalSign)
{
    const QChar us(0x1F);
    struct Case {
        QString field;
        qint64 timestamp;
    };
    // Spaces around the number are accepted, spaces inside it are not. A sign needs digits and may
    // occur once, so "+-5" gives 0 and not -5. The last value has twenty digits, more than a
    // qint64 can hold, and gives 0 instead of a wrapped number.
    for (const Case& c :
         {Case{u"1700000001"_s, 1700000001}, Case{u"+42"_s, 42}, Case{u"-7"_s, -7}, Case{u" 12 "_s, 12},
          Case{u"+-5"_s, 0}, Case{u"-+5"_s, 0}, Case{u"--3"_s, 0}, Case{u"+"_s, 0}, Case{u"-"_s, 0},
          Case{u"12x"_s, 0}, Case{u"1 2"_s, 0}, Case{u"99999999999999999999"_s, 0}}) {
        const QList<GitCommit> parsed =
            parseLog(record(u"abc"_s + us + us + us + c.field, {u"A"_s, u"a@x"_s, u"s"_s}));
        ASSERT_EQ(parsed.size(), 1) << c.field.toStdString();
        EXPECT_EQ(parsed[0].timestamp, c.timestamp) << c.field.toStdString();
    }
    // The same rule holds for the distance: "+3" is read as 3 behind, "-+2" is rejected and leaves
    // ahead at 0.
    EXPECT_EQ(parseAheadBehind(u"+3 -+2"_s), (AheadBehind{0, 3}));
}

TEST(GitStatusReaderParsing, BranchesAndUpstreamDistance)
{
    // The current branch is left out because the list is meant for the other ones. With an empty
    // current name, as in the next check, nothing is removed.
    EXPECT_EQ(parseBranches(u"main\nfeature\n\n"_s, u"main"_s), QStringList{u"feature"_s});
    EXPECT_EQ(parseBranches(u"main\n  spaced  \n"_s, QString()), (QStringList{u"main"_s, u"spaced"_s}));
    // What git lists for a detached HEAD is not a branch one could switch to.
    EXPECT_EQ(parseBranches(u"(HEAD detached at 03df175)\nmain\n(no branch, rebasing main)\n"_s, QString()),
              QStringList{u"main"_s});
    // AheadBehind holds ahead first while git prints the upstream side first, so "3\t2" becomes
    // {2, 3}.
    EXPECT_EQ(parseAheadBehind(u"3\t2\n"_s), (AheadBehind{2, 3}));
    // A single number can't be assigned to a side, so both are 0. With two fields they are judged
    // separately: "x\t4" keeps the 4 as ahead.
    EXPECT_EQ(parseAheadBehind(u"7\n"_s), (AheadBehind{0, 0}));
    EXPECT_EQ(parseAheadBehind(u"x\t4"_s), (AheadBehind{4, 0}));
    EXPECT_EQ(parseAheadBehind(QString()), (AheadBehind{0, 0}));
}

TEST_F(StatusReaderTest, WindowIsClampedAndOneExtraCommitTellsTruncation)
{
    GitRepoBuilder repo(at(u"repo"_s));
    for (int i = 1; i <= 3; ++i)
        repo.commit(u"c%1"_s.arg(i));
    struct Case {
        int requested;
        int window;
        qsizetype rows;
        bool truncated;
    };
    // Three commits exist. A window of 3 shows them all and is not truncated, as there is no
    // fourth; a window of 2 shows two and is. Requests of 0 and -5 are raised to 1, and 1000 is
    // lowered to 300. As there is only one branch, the graph has the same rows as the history.
    for (const Case& c : {Case{3, 3, 3, false}, Case{2, 2, 2, true}, Case{0, 1, 1, true},
                          Case{-5, 1, 1, true}, Case{1000, 300, 3, false}}) {
        const auto status = loadNow(repo.path(), c.requested);
        ASSERT_TRUE(status) << c.requested;
        EXPECT_EQ(status->window, c.window) << c.requested;
        EXPECT_EQ(status->rows.size(), c.rows) << c.requested;
        EXPECT_EQ(status->truncated, c.truncated) << c.requested;
        EXPECT_EQ(status->graphRows.size(), c.rows) << c.requested;
        EXPECT_EQ(status->graphTruncated, c.truncated) << c.requested;
    }
}

TEST_F(StatusReaderTest, ReadsTheRepositoryFromASubfolder)
{
    GitRepoBuilder repo(at(u"repo"_s));
    repo.write(u"sub/deep/file.txt"_s, "x\n");
    const QString first = repo.commit(u"first"_s);
    // The tag and the second branch are put on the same commit as main, so that a single row
    // carries four refs.
    repo.git({u"tag"_s, u"stable"_s});
    repo.git({u"branch"_s, u"feature"_s});
    repo.write(u"sub/deep/file.txt"_s, "y\n");
    repo.write(u"sub/new.txt"_s, "n\n");

    const auto status = loadNow(repo.path() + u"/sub/deep"_s, 10);
    ASSERT_TRUE(status);
    // Both sides are canonicalised, as either may contain a symbolic link.
    EXPECT_EQ(canonical(status->root), canonical(repo.path()));
    EXPECT_EQ(status->branch, u"main"_s);
    EXPECT_EQ(status->branches, QStringList{u"feature"_s});
    // Paths are relative to the root wherever the commands ran.
    ASSERT_EQ(status->changes.size(), 2);
    EXPECT_EQ(status->changes[0].path, u"sub/deep/file.txt"_s);
    EXPECT_EQ(status->changes[1].path, u"sub/new.txt"_s);
    ASSERT_EQ(status->rows.size(), 1);
    const GitCommit& commit = status->rows[0].commit;
    EXPECT_EQ(commit.hash, first);
    EXPECT_EQ(commit.subject, u"first"_s);
    EXPECT_EQ(commit.author, u"Tester"_s);
    EXPECT_EQ(commit.authorEmail, u"tester@example.com"_s);
    EXPECT_GT(commit.timestamp, 1700000000);
    // HEAD and the current branch are expected first. The order of the other two is left open and
    // only their presence is checked.
    EXPECT_EQ(commit.refs.mid(0, 2), (QStringList{u"HEAD"_s, u"main"_s}));
    EXPECT_EQ(commit.refs.size(), 4);
    EXPECT_TRUE(commit.refs.contains(u"stable"_s));
    EXPECT_TRUE(commit.refs.contains(u"feature"_s));
    EXPECT_FALSE(status->hasAnyRemote);
    EXPECT_FALSE(status->hasRemote);
}

TEST_F(StatusReaderTest, BranchesAreListedOnePerLineWhateverTheColumnSetting)
{
    GitRepoBuilder repo(at(u"repo"_s));
    repo.commit(u"one"_s);
    repo.git({u"branch"_s, u"feature"_s});
    repo.git({u"branch"_s, u"fix"_s});
    // With this setting git may put several branch names on one line even when its output isn't a
    // terminal, and "feature  fix" would then be read as a single branch.
    repo.git({u"config"_s, u"column.ui"_s, u"always"_s});
    const auto status = loadNow(repo.path(), 10);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->branches, (QStringList{u"feature"_s, u"fix"_s}));
}

TEST_F(StatusReaderTest, OutsideARepositoryThereIsNoStatus)
{
    // git also searches the parent folders, so the result depends on no repository being found
    // above the temporary home. A folder that doesn't exist gives the same answer as one outside a
    // repository.
    QDir().mkpath(at(u"plain"_s));
    EXPECT_EQ(loadNow(at(u"plain"_s), 10), std::nullopt);
    EXPECT_EQ(loadNow(at(u"missing"_s), 10), std::nullopt);
}

TEST_F(StatusReaderTest, FreshRepositoryHasNoHistoryButItsUntrackedFiles)
{
    GitRepoBuilder repo(at(u"repo"_s));
    repo.write(u"a.txt"_s, "a\n");
    const auto status = loadNow(repo.path(), 10);
    ASSERT_TRUE(status);
    // No commit means that there is no ref for main yet; the name comes from where HEAD points.
    EXPECT_EQ(status->branch, u"main"_s) << "the branch is named before its first commit";
    EXPECT_FALSE(status->detached);
    EXPECT_TRUE(status->rows.isEmpty());
    EXPECT_TRUE(status->graphRows.isEmpty());
    EXPECT_FALSE(status->truncated);
    EXPECT_FALSE(status->graphTruncated);
    ASSERT_EQ(status->changes.size(), 1);
    EXPECT_EQ(status->changes[0].kind(), GitWorkingTree::Change::Kind::untracked);
}

TEST_F(StatusReaderTest, DetachedHeadHasNoBranchName)
{
    GitRepoBuilder repo(at(u"repo"_s));
    const QString first = repo.commit(u"one"_s);
    repo.commit(u"two"_s);
    repo.git({u"checkout"_s, u"-q"_s, first});
    const auto status = loadNow(repo.path(), 10);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->branch, QString());
    EXPECT_TRUE(status->detached);
    EXPECT_EQ(status->branches, QStringList{u"main"_s});
    // History follows HEAD and so sees the first commit only. The graph follows all refs and
    // includes the second one through main.
    EXPECT_EQ(status->rows.size(), 1);
    EXPECT_EQ(status->graphRows.size(), 2);
}

// A rebase stopped on a conflict leaves HEAD detached; the status says a rebase is under way and of which
// branch, with either of git's ways of rebasing and read from a subfolder too, and forgets it once aborted.
TEST_F(StatusReaderTest, ARebaseStoppedMidwayNamesTheBranchItRebases)
{
    // git keeps the state of the two kinds of rebase in different folders inside its own
    // directory, rebase-merge and rebase-apply, so one being recognised says nothing about the
    // other. The backend name is part of the path, which gives each round a repository of its own.
    for (const QString& backend : {u"--merge"_s, u"--apply"_s}) {
        SCOPED_TRACE(backend.toStdString());
        GitRepoBuilder repo(at(u"repo"_s + backend));
        repo.write(u"sub/a.txt"_s, "base\n");
        repo.commit(u"base"_s);
        repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"feature"_s});
        repo.write(u"sub/a.txt"_s, "feature\n");
        repo.commit(u"feature work"_s);
        repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
        repo.write(u"sub/a.txt"_s, "main\n");
        repo.commit(u"main work"_s);
        repo.git({u"checkout"_s, u"-q"_s, u"feature"_s});
        // Both branches changed the same line of sub/a.txt, so the replay can't finish. Had it
        // succeeded, the checks below would be looking at an ordinary branch.
        ASSERT_NE(repo.gitCode({u"rebase"_s, backend, u"main"_s}), 0) << "the rebase stops on the conflict";

        for (const QString& cwd : {repo.path(), repo.path() + u"/sub"_s}) {
            const auto status = loadNow(cwd, 10);
            ASSERT_TRUE(status);
            EXPECT_TRUE(status->detached);
            EXPECT_TRUE(status->rebasing);
            EXPECT_EQ(status->rebasedBranch, u"feature"_s);
            EXPECT_EQ(status->branch, QString());
        }

        // Aborting puts HEAD back on feature and removes the state folder, so neither rebase field
        // may outlast it.
        repo.git({u"rebase"_s, u"--abort"_s});
        const auto after = loadNow(repo.path(), 10);
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->rebasing);
        EXPECT_EQ(after->rebasedBranch, QString());
        EXPECT_EQ(after->branch, u"feature"_s);
    }
}

TEST_F(StatusReaderTest, UpstreamDistanceAndRemotes)
{
    GitRepoBuilder remote(at(u"remote.git"_s), true);
    GitRepoBuilder repo(at(u"repo"_s));
    repo.commit(u"base"_s);
    repo.git({u"remote"_s, u"add"_s, u"origin"_s, remote.path()});
    repo.git({u"push"_s, u"-q"_s, u"origin"_s, u"main"_s});

    // A remote, but the branch has no upstream yet.
    auto status = loadNow(repo.path(), 10);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->hasAnyRemote);
    // hasAnyRemote says that a remote is configured, hasRemote that the current branch has an
    // upstream that resolves. A push without -u sets up the first only.
    EXPECT_FALSE(status->hasRemote);
    EXPECT_EQ(status->ahead, 0);

    // Another clone pushes one commit; this one makes two of its own.
    GitRepoBuilder other(at(u"other"_s));
    // Pulling into the empty repository gives it the same base commit, so its push is a
    // fast-forward and the two sides share a history to count from.
    other.git({u"pull"_s, u"-q"_s, remote.path(), u"main"_s});
    other.commit(u"theirs"_s);
    other.git({u"push"_s, u"-q"_s, remote.path(), u"main"_s});
    repo.git({u"branch"_s, u"-q"_s, u"--set-upstream-to=origin/main"_s});
    repo.commit(u"mine 1"_s);
    repo.commit(u"mine 2"_s);
    repo.git({u"fetch"_s, u"-q"_s, u"origin"_s});
    status = loadNow(repo.path(), 10);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->hasRemote);
    EXPECT_EQ(status->ahead, 2);
    EXPECT_EQ(status->behind, 1);
    // base, "mine 1", "mine 2" and "theirs". The last one is reachable only through origin/main,
    // which the graph includes.
    EXPECT_EQ(status->graphRows.size(), 4);
}

TEST_F(StatusReaderTest, HeadOlderThanTheAllRefsWindowIsOutsideTheGraph)
{
    GitRepoBuilder repo(at(u"repo"_s));
    repo.commit(u"old"_s);
    repo.git({u"branch"_s, u"old"_s});
    for (int i = 0; i < 4; ++i)
        repo.commit(u"new %1"_s.arg(i));
    repo.git({u"checkout"_s, u"-q"_s, u"old"_s});
    // A window of 2 leaves only the two newest commits in the graph, while HEAD stands on the
    // oldest of five. With a window of 10 all five fit and HEAD is found among them.
    const auto status = loadNow(repo.path(), 2);
    ASSERT_TRUE(status);
    EXPECT_TRUE(headOutsideGraph(status->rows, status->graphRows));
    EXPECT_FALSE(headOutsideGraph(status->rows, loadNow(repo.path(), 10)->graphRows));
}

TEST_F(StatusReaderTest, ARepositorysSignatureSettingsRunNoProgram)
{
    GitRepoBuilder repo(at(u"repo"_s));
    const QString base = repo.commit(u"base"_s);
    // A signed commit, written as git stores one; the signature itself is never checked here.
    const QString tree = repo.git({u"rev-parse"_s, u"HEAD^{tree}"_s}).trimmed();
    // The object is written by hand so that no key is needed. In a commit header a line that
    // starts with a space continues the field above it, which keeps the whole signature inside
    // gpgsig; the empty line then ends the header.
    home.writeFile(u"signed.commit"_s, "tree " + tree.toUtf8() + "\nparent " + base.toUtf8() +
                                           "\nauthor Signer <s@x> 1700000100 +0000\n"
                                           "committer Signer <s@x> 1700000100 +0000\n"
                                           "gpgsig -----BEGIN PGP SIGNATURE-----\n \n AAAA\n "
                                           "-----END PGP SIGNATURE-----\n\nsigned\n");
    // Stores the file as a commit object and prints its id. Nothing refers to it until main is
    // moved onto it; as it reuses the tree of its parent, the working tree still matches.
    const QString signedCommit =
        repo.git({u"hash-object"_s, u"-t"_s, u"commit"_s, u"-w"_s, at(u"signed.commit"_s)}).trimmed();
    repo.git({u"update-ref"_s, u"refs/heads/main"_s, signedCommit});
    const QString marker = at(u"gpg-ran"_s);
    // Stands in for gpg and leaves a marker file when started, so a run is noticed even if its
    // output gets lost.
    const QString gpg =
        home.writeFile(u"bin/gpg"_s, "#!/bin/sh\necho gpg-output\ntouch '" + marker.toUtf8() + "'\nexit 1\n");
    QFile::setPermissions(gpg, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    repo.git({u"config"_s, u"log.showSignature"_s, u"true"_s});
    repo.git({u"config"_s, u"gpg.program"_s, gpg});
    // The same settings do make a plain log run the program, so the check below means something.
    repo.git({u"log"_s, u"-1"_s}, true);
    // Removing succeeds only if the marker was there, so this line both proves the control run and
    // clears the way for the real check.
    ASSERT_TRUE(QFile::remove(marker));

    const auto status = loadNow(repo.path(), 10);
    ASSERT_TRUE(status);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the repository's gpg.program ran";
    ASSERT_EQ(status->rows.size(), 2);
    EXPECT_EQ(status->rows[0].commit.hash, signedCommit);
    EXPECT_EQ(status->rows[0].commit.author, u"Signer"_s);
    EXPECT_EQ(status->graphRows.size(), 2);
}

TEST_F(StatusReaderTest, LoadRunsOffTheMainThreadAndHandsBackItsResult)
{
    GitRepoBuilder repo(at(u"repo"_s));
    repo.commit(u"one"_s);
    QObject receiver;
    // The outer optional tells whether the continuation has run, the inner one is the answer of
    // the load. With a single level, "not yet arrived" and "no repository" would look the same.
    std::optional<std::optional<RepoStatus>> received;
    Qt::HANDLE loadThread = nullptr;
    // Passing an object as context makes Qt run the continuation in that object's thread, here the
    // test's own. What is recorded in loadThread is the thread of this continuation, not the one
    // that ran git.
    load(repo.path(), 5).then(&receiver, [&](const std::optional<RepoStatus>& status) {
        received = status;
        loadThread = QThread::currentThreadId();
    });
    EXPECT_FALSE(received) << "the result arrives through the event loop, not during the call";
    // The wait has to let the event loop turn, otherwise the queued continuation would never be
    // delivered.
    ASSERT_TRUE(TestWait::until([&] { return received.has_value(); }));
    EXPECT_EQ(loadThread, QThread::currentThreadId());
    ASSERT_TRUE(*received);
    EXPECT_EQ((*received)->rows.size(), 1);
}

// A repository with everything the record holds: merged and open branches, a tag, an upstream both sides of
// which moved, staged, changed and new files, read from the root and from a subfolder; then the same with
// its upstream gone, without an upstream and with a detached HEAD; and a repository without a commit whose
// branch already has an upstream.
TEST_F(StatusReaderTest, LoadReadsWhatTheCommandsReadOneAfterAnother)
{
    GitRepoBuilder remote(at(u"remote.git"_s), true);
    GitRepoBuilder repo(at(u"repo"_s));
    repo.write(u"a.txt"_s, "a\n");
    repo.write(u"sub/deep/b.txt"_s, "b\n");
    repo.commit(u"base"_s);
    repo.git({u"remote"_s, u"add"_s, u"origin"_s, remote.path()});
    repo.git({u"push"_s, u"-q"_s, u"-u"_s, u"origin"_s, u"main"_s});
    GitRepoBuilder other(at(u"other"_s));
    other.git({u"pull"_s, u"-q"_s, remote.path(), u"main"_s});
    other.commit(u"theirs"_s);
    other.git({u"push"_s, u"-q"_s, remote.path(), u"main"_s});
    repo.git({u"fetch"_s, u"-q"_s, u"origin"_s});
    // Each topic starts from the current main and main moves on afterwards, so the graph really
    // forks. Only topic-a is merged; the commit of topic-b stays outside HEAD's history and makes
    // the graph longer than the rows.
    for (const QString& topic : {u"topic-a"_s, u"topic-b"_s}) {
        repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, topic, u"main"_s});
        repo.write(topic + u".txt"_s, topic.toUtf8());
        repo.commit(topic + u" work"_s);
        repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
        repo.commit(u"main after "_s + topic);
    }
    repo.git({u"merge"_s, u"-q"_s, u"--no-ff"_s, u"-m"_s, u"merge topic-a"_s, u"topic-a"_s});
    repo.git({u"tag"_s, u"v1"_s});
    repo.write(u"a.txt"_s, "changed\n");
    repo.write(u"staged.txt"_s, "s\n");
    repo.git({u"add"_s, u"staged.txt"_s});
    repo.write(u"new.txt"_s, "n\n");
    repo.write(u"sub/deep/b.txt"_s, "changed\n");

    // A failed ASSERT returns from this lambda only, so the later states are still compared. The
    // lambda returns nothing because the ASSERT macros need that.
    const auto compareAt = [](const QString& cwd, int window, const char* what) {
        const auto loaded = loadNow(cwd, window);
        ASSERT_TRUE(loaded) << what;
        const RepoStatus expected = readOneAfterAnother(cwd, window);
        EXPECT_EQ(*loaded, expected) << what;
    };
    const auto compare = [&](int window, const char* what) { compareAt(repo.path(), window, what); };
    compare(10, "branch with an upstream");
    compareAt(repo.path() + u"/sub/deep"_s, 10, "from a subfolder");
    {
        const auto status = loadNow(repo.path(), 10);
        ASSERT_TRUE(status);
        // The fixture means what it says: every part of the record has something in it.
        EXPECT_TRUE(status->hasRemote);
        EXPECT_EQ(status->ahead, 4); // two on main, the merged topic commit and the merge
        EXPECT_EQ(status->behind, 1);
        EXPECT_EQ(status->branches, (QStringList{u"topic-a"_s, u"topic-b"_s}));
        EXPECT_EQ(status->changes.size(), 4);
        EXPECT_GT(status->graphRows.size(), status->rows.size());
    }
    // HEAD reaches five commits and all refs together seven, so a window of 2 cuts both lists.
    compare(2, "truncated windows");
    // The remote branch was deleted and pruned: the branch still names it, but it no longer resolves.
    const QString theirs = repo.git({u"rev-parse"_s, u"origin/main"_s}).trimmed();
    repo.git({u"update-ref"_s, u"-d"_s, u"refs/remotes/origin/main"_s});
    // Makes sure that deleting the ref left the branch configuration in place; otherwise this
    // would be the case of a branch without an upstream, which is tested separately below.
    ASSERT_EQ(repo.git({u"config"_s, u"branch.main.merge"_s}).trimmed(), u"refs/heads/main"_s);
    compare(10, "upstream gone");
    ASSERT_FALSE(loadNow(repo.path(), 10)->hasRemote);
    repo.git({u"update-ref"_s, u"refs/remotes/origin/main"_s, theirs});
    repo.git({u"checkout"_s, u"-q"_s, u"topic-b"_s});
    compare(10, "branch without an upstream");
    // HEAD~1 is not the tip of topic-b, so its history and the graph differ here too.
    repo.git({u"checkout"_s, u"-q"_s, u"--detach"_s, u"HEAD~1"_s});
    compare(10, "detached HEAD");

    // The upstream resolves but HEAD does not: the branch has an upstream and no distance.
    GitRepoBuilder fresh(at(u"fresh"_s));
    fresh.write(u"a.txt"_s, "a\n");
    fresh.git({u"remote"_s, u"add"_s, u"origin"_s, remote.path()});
    fresh.git({u"fetch"_s, u"-q"_s, u"origin"_s});
    fresh.git({u"config"_s, u"branch.main.remote"_s, u"origin"_s});
    fresh.git({u"config"_s, u"branch.main.merge"_s, u"refs/heads/main"_s});
    // The fetch above created origin/main, so the upstream resolves although the branch itself has
    // no commit. That is why hasRemote is expected with a distance of 0 and 0.
    compareAt(fresh.path(), 10, "no commit yet, with an upstream");
    const auto unborn = loadNow(fresh.path(), 10);
    ASSERT_TRUE(unborn);
    EXPECT_TRUE(unborn->hasRemote);
    EXPECT_EQ(unborn->ahead, 0);
    EXPECT_EQ(unborn->behind, 0);
    EXPECT_TRUE(unborn->rows.isEmpty());
}

// Renames, conflicts and file names with spaces, non-ASCII letters and line breaks, on a branch with an
// upstream, detached, and with a tag of the branch's name; and a repository without a commit whose upstream
// is configured but gone.
TEST_F(StatusReaderTest, LoadReadsChangesOfEveryKindAsTheCommandsOneAfterAnother)
{
    // Hands the record back so that callers can add checks of their own. ASSERT can't be used in a
    // lambda that returns a value, so a missing status is reported by EXPECT and returned as it
    // is, and the callers test it before use.
    const auto compareAt = [](const QString& cwd, const char* what) -> std::optional<RepoStatus> {
        auto loaded = loadNow(cwd, 10);
        EXPECT_TRUE(loaded) << what;
        if (loaded) {
            EXPECT_EQ(*loaded, readOneAfterAnother(cwd, 10)) << what;
        }
        return loaded;
    };
    // Reduces the changes to their kinds but keeps their order, so the checks below cover sorting
    // as well.
    const auto kinds = [](const RepoStatus& status) {
        QList<GitWorkingTree::Change::Kind> seen;
        for (const GitWorkingTree::Change& change : status.changes)
            seen << change.kind();
        return seen;
    };
    using Kind = GitWorkingTree::Change::Kind;
    GitRepoBuilder remote(at(u"remote.git"_s), true);
    GitRepoBuilder repo(at(u"repo"_s));
    repo.write(u"a.txt"_s, "a\n");
    repo.write(u"c.txt"_s, "base\n");
    repo.write(u"sub/deep/b.txt"_s, "b\n");
    repo.commit(u"base"_s);
    repo.git({u"remote"_s, u"add"_s, u"origin"_s, remote.path()});
    repo.git({u"push"_s, u"-q"_s, u"-u"_s, u"origin"_s, u"main"_s});
    repo.commit(u"ahead"_s);
    // Staged by git itself, so it is reported as one rename with a.txt as its source. The files
    // written next are not staged and come after the tracked paths, with "sp ace" listed as a
    // folder.
    repo.git({u"mv"_s, u"a.txt"_s, u"sub/새 이름 é.txt"_s});
    repo.write(u"sub/deep/b.txt"_s, "changed\n");
    repo.write(u"line\nbreak.txt"_s, "n\n");
    repo.write(u"sp ace/x y.txt"_s, "s\n");
    if (const auto status = compareAt(repo.path(), "renamed and odd names")) {
        EXPECT_EQ(kinds(*status),
                  (QList<Kind>{Kind::modified, Kind::renamed, Kind::untracked, Kind::untracked}));
        EXPECT_EQ(status->changes[1].originalPath, u"a.txt"_s);
        EXPECT_TRUE(status->hasRemote);
    }
    compareAt(repo.path() + u"/sub/deep"_s, "renamed and odd names, from a subfolder");

    // Records the pending changes, which leaves a clean tree for the branches below to start from.
    repo.commit(u"renamed"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"side"_s});
    repo.write(u"c.txt"_s, "side\n");
    repo.write(u"both.txt"_s, "side\n");
    repo.commit(u"side"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
    repo.write(u"c.txt"_s, "mine\n");
    repo.write(u"both.txt"_s, "mine\n");
    repo.commit(u"mine"_s);
    // c.txt was changed on both sides and both.txt was added on both, so two different kinds of
    // conflict stay in the index. The argument at the end goes with a command that is expected to
    // fail.
    repo.git({u"merge"_s, u"-q"_s, u"side"_s}, true);
    repo.write(u"a new.txt"_s, "a\n");
    repo.git({u"add"_s, u"a new.txt"_s});
    repo.write(u"sub/deep/b.txt"_s, "again\n");
    if (const auto status = compareAt(repo.path(), "conflicts among other changes")) {
        EXPECT_EQ(kinds(*status), (QList<Kind>{Kind::added, Kind::conflict, Kind::conflict, Kind::modified}));
        // The commits "ahead", "renamed" and "mine". The merge was never completed, so nothing
        // from side is counted.
        EXPECT_EQ(status->ahead, 3);
    }
    // Now "main" could mean the tag or the branch. git lengthens the short name to "heads/main" to
    // keep it unambiguous, and the status passes that on.
    repo.git({u"tag"_s, u"main"_s});
    if (const auto status = compareAt(repo.path(), "a tag named like the branch")) {
        EXPECT_EQ(status->branch, u"heads/main"_s);
    }
    repo.git({u"tag"_s, u"-d"_s, u"main"_s});
    repo.git({u"merge"_s, u"--abort"_s});
    repo.git({u"checkout"_s, u"-q"_s, u"--detach"_s, u"main"_s});
    repo.git({u"merge"_s, u"-q"_s, u"side"_s}, true);
    if (const auto status = compareAt(repo.path(), "conflicts on a detached HEAD")) {
        EXPECT_FALSE(status->hasRemote);
    }

    // git's status names an upstream for a detached HEAD when a local branch is called like the remote one
    // it was detached from; that branch is not checked out, so there is still no upstream.
    repo.git({u"reset"_s, u"-q"_s, u"--hard"_s});
    repo.git({u"update-ref"_s, u"refs/heads/origin/main"_s, u"HEAD"_s});
    repo.git({u"config"_s, u"branch.origin/main.remote"_s, u"origin"_s});
    repo.git({u"config"_s, u"branch.origin/main.merge"_s, u"refs/heads/main"_s});
    // The full ref name is needed, since a local branch called origin/main now exists beside the
    // remote one.
    repo.git({u"checkout"_s, u"-q"_s, u"--detach"_s, u"refs/remotes/origin/main"_s});
    // Confirms the trap before testing it: the header of git's own status does name an upstream
    // here. If a git version did not, the check below would pass without having shown anything.
    ASSERT_TRUE(GitPorcelainStatus::parse(repo.git(GitPorcelainStatus::arguments())).upstream);
    if (const auto status = compareAt(repo.path(), "detached from a remote branch a local one follows")) {
        EXPECT_FALSE(status->hasRemote);
    }

    GitRepoBuilder fresh(at(u"fresh"_s));
    fresh.write(u"a.txt"_s, "a\n");
    fresh.git({u"remote"_s, u"add"_s, u"origin"_s, remote.path()});
    fresh.git({u"config"_s, u"branch.main.remote"_s, u"origin"_s});
    // No fetch was made and the named branch doesn't exist on the remote, so neither HEAD nor the
    // upstream resolves. In the test before this one only HEAD was missing, and hasRemote was
    // true.
    fresh.git({u"config"_s, u"branch.main.merge"_s, u"refs/heads/gone"_s});
    if (const auto status = compareAt(fresh.path(), "no commit yet, upstream gone")) {
        EXPECT_FALSE(status->hasRemote);
    }
}

// The load waits on the pool it runs on; a pool with a single thread, taken by the load itself, still
// gives the whole record.
TEST_F(StatusReaderTest, LoadFinishesOnAPoolOfOneThread)
{
    GitRepoBuilder repo(at(u"repo"_s));
    repo.commit(u"one"_s);
    repo.git({u"branch"_s, u"feature"_s});
    repo.write(u"new.txt"_s, "n\n");
    // The global pool is shared by the whole test program, so its size is remembered here and put
    // back afterwards.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QFuture<std::optional<RepoStatus>> loading = load(repo.path(), 5);
    // A load that waited for a second thread would never finish; waiting through until turns that
    // into a failed check instead of a hang in result().
    const bool finished = TestWait::until([&] { return loading.isFinished(); });
    // Restored before the ASSERT, because a failure there leaves the test and would keep later
    // tests on a single thread.
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(finished);
    const std::optional<RepoStatus> status = loading.result();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, readOneAfterAnother(repo.path(), 5));
    EXPECT_EQ(status->branches, QStringList{u"feature"_s});
    EXPECT_EQ(status->changes.size(), 1);
}
