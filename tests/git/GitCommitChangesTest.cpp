#include <git/GitCommitChanges.h>

#include "NulFields.h"
#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace GitCommitChanges;
using Change = GitWorkingTree::Change;

namespace {

Change entry(const QString& path, QChar letter, std::optional<QString> original = std::nullopt)
{
    return {path, original, letter, u' '};
}

struct CommitChangesTest : ::testing::Test {
    TempHome home;
    std::optional<GitRepoBuilder> repo;
    void SetUp() override
    {
        GitRepoBuilder::isolate(home);
        repo.emplace(home.path() + u"/repo"_s);
    }
};

} // namespace

TEST(GitCommitChangesParsing, NameStatusRecords)
{
    struct Case {
        const char* name;
        QString text;
        QList<Change> expected;
    };
    const Case cases[] = {
        {"rename with score",
         nul(u"R100|old.txt|new.txt|M|a.txt|"_s),
         {entry(u"new.txt"_s, u'R', u"old.txt"_s), entry(u"a.txt"_s, u'M')}},
        {"copy like a rename", nul(u"C75|src.c|copy.c|"_s), {entry(u"copy.c"_s, u'C', u"src.c"_s)}},
        {"stray fields between records",
         nul(u"9|x|A|b|lower|D|c|"_s),
         {entry(u"b"_s, u'A'), entry(u"c"_s, u'D')}},
        {"rename missing its destination", nul(u"M|a|R100|old|"_s), {entry(u"a"_s, u'M')}},
        {"status without a path", nul(u"M|a|D"_s), {entry(u"a"_s, u'M')}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.text), c.expected) << c.name;
    EXPECT_EQ(parse(nul(u"U|x|"_s)).first().kind(), Change::Kind::other);
    EXPECT_EQ(parse(nul(u"R100|old|new|"_s)).first().kind(), Change::Kind::renamed);
}

TEST(GitCommitChangesParsing, CutListingsKeepWholeFieldsOnly)
{
    const QByteArray cutInRename("M\0a\0R100\0old", 12);
    EXPECT_EQ(trimmedToFieldBoundary(cutInRename, false), cutInRename);
    const QByteArray kept = trimmedToFieldBoundary(cutInRename, true);
    EXPECT_EQ(kept, QByteArray("M\0a\0R100\0", 9));
    EXPECT_EQ(parse(QString::fromUtf8(kept)), QList<Change>{entry(u"a"_s, u'M')});
    EXPECT_EQ(trimmedToFieldBoundary("R100", true), QByteArray());
}

TEST_F(CommitChangesTest, RootCommitMergeAndEmptyCommit)
{
    repo->write(u"a.txt"_s, "a\n");
    repo->write(u"dir/b.txt"_s, "b\n");
    const QString root = repo->commit(u"root"_s);
    EXPECT_EQ(loadNow({root, std::nullopt}, repo->path()),
              (Listing{{entry(u"a.txt"_s, u'A'), entry(u"dir/b.txt"_s, u'A')}, false, std::nullopt}));

    repo->git({u"checkout"_s, u"-q"_s, u"-b"_s, u"side"_s});
    repo->write(u"side.txt"_s, "s\n");
    repo->commit(u"side"_s);
    repo->git({u"checkout"_s, u"-q"_s, u"main"_s});
    repo->git({u"mv"_s, u"a.txt"_s, u"renamed.txt"_s});
    const QString mainTip = repo->commit(u"rename"_s);
    repo->git({u"merge"_s, u"-q"_s, u"--no-ff"_s, u"-m"_s, u"merge"_s, u"side"_s});
    // A merge is compared with its first parent only.
    EXPECT_EQ(loadNow({repo->head(), mainTip}, repo->path()).changes,
              QList<Change>{entry(u"side.txt"_s, u'A')});
    EXPECT_EQ(loadNow({mainTip, root}, repo->path()).changes,
              QList<Change>{entry(u"renamed.txt"_s, u'R', u"a.txt"_s)});

    const QString before = repo->head();
    const QString empty = repo->commit(u"nothing"_s);
    EXPECT_EQ(loadNow({empty, before}, repo->path()), Listing{});
}

TEST_F(CommitChangesTest, FailuresComeBackAsText)
{
    const QString root = repo->commit(u"root"_s);
    const Listing unknown = loadNow({u"0123456789abcdef0123456789abcdef01234567"_s, root}, repo->path());
    EXPECT_TRUE(unknown.changes.isEmpty());
    ASSERT_TRUE(unknown.failure);
    EXPECT_FALSE(unknown.failure->isEmpty());
    EXPECT_LE(unknown.failure->toUtf8().size(), 300);
    EXPECT_EQ(loadNow({root, std::nullopt}, home.path() + u"/gone"_s).failure,
              u"빈 트리를 계산하지 못했습니다"_s);
}

TEST_F(CommitChangesTest, PathsThatAreNotUtf8StayListed)
{
    QProcess shell;
    shell.setWorkingDirectory(repo->path());
    shell.start(u"/bin/sh"_s, {u"-c"_s, u"printf x > \"$(printf 'caf\\351.txt')\""_s});
    ASSERT_TRUE(shell.waitForFinished(TestWait::childTimeoutMs));
    const QString commit = repo->commit(u"latin-1 name"_s);
    const Listing listing = loadNow({commit, std::nullopt}, repo->path());
    EXPECT_EQ(listing.changes, QList<Change>{entry(u"caf\uFFFD.txt"_s, u'A')});
    // The temporary home cannot name this file to remove it.
    shell.start(u"/bin/sh"_s, {u"-c"_s, u"rm -f caf*.txt"_s});
    shell.waitForFinished();
}

TEST_F(CommitChangesTest, ListingsLargerThanTheCapAreClippedAtAWholeRecord)
{
    // Long names make a listing of well over 1 MiB from a few thousand files.
    const QString longDir = QString(200, u'd');
    for (int i = 0; i < 6000; ++i)
        repo->write(longDir + u'/' + QString(40, u'f') + QString::number(i) + u".txt"_s, "x");
    const QString commit = repo->commit(u"many"_s);
    const Listing listing = loadNow({commit, std::nullopt}, repo->path());
    EXPECT_TRUE(listing.isClipped);
    EXPECT_FALSE(listing.failure);
    EXPECT_GT(listing.changes.size(), 3000);
    EXPECT_LT(listing.changes.size(), 6000);
    for (const Change& change : listing.changes)
        ASSERT_TRUE(change.path.startsWith(longDir) && change.path.endsWith(u".txt"_s))
            << change.path.toStdString();
}
