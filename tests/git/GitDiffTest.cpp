/*
 * Checks how git diff output becomes numbered, counted and limited lines, first on literal strings
 * and then by running git in a temporary repository. The repository tests write files, describe
 * the change by hand as a path, an optional old path and two status letters, and examine what
 * loadNow returns. SetUp calls isolate before it builds the repository, and each test makes its
 * own history. The huge-file tests also look for processes and temporary files left by a stopped
 * diff, which needs a /proc file system.
 */
#include <git/GitDiff.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace GitDiff;
using Change = GitWorkingTree::Change;

namespace {

// home is declared before repo so that it is destroyed after it; repo is optional because it can
// only be built once isolate has run.
struct DiffTest : ::testing::Test {
    TempHome home;
    std::optional<GitRepoBuilder> repo;
    void SetUp() override
    {
        GitRepoBuilder::isolate(home);
        repo.emplace(home.path() + u"/repo"_s);
    }
};

QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    return text;
}

Change untracked(const QString& path)
{
    return {path, std::nullopt, u'?', u'?'};
}

QList<Line::Kind> kinds(const FileDiff& diff)
{
    QList<Line::Kind> list;
    for (const Line& line : diff.content.lines)
        list << line.kind;
    return list;
}

} // namespace

TEST(GitDiffParsing, HunkHeaders)
{
    // A range without a comma has a count of 1, so "-5 +5" gives {5, 1, 5, 1}. Text after the
    // closing @@ is ignored, and extra spaces are accepted.
    EXPECT_EQ(hunkHeader(u"@@ -0,0 +1,3 @@"), (HunkRanges{0, 0, 1, 3}));
    EXPECT_EQ(hunkHeader(u"@@ -5 +5 @@ int main()"), (HunkRanges{5, 1, 5, 1}));
    EXPECT_EQ(hunkHeader(u"@@  -2,4   +3,5 @@"), (HunkRanges{2, 4, 3, 5}));
    // Malformed headers give no ranges at all: a missing or swapped range, a second or empty
    // count, no start number, a doubled sign, or a number too large for a 32-bit int.
    for (QStringView bad : {u"@@ -1,2", u"@@ +1 -1 @@", u"@@@ -1 +1 @@", u"@@ -1,2,3 +1 @@", u"@@ -,1 +1 @@",
                            u"@@ -1, +1 @@", u"@@ --1 +1 @@", u"@@ -x +1 @@", u"@@ -99999999999 +1 @@"})
        EXPECT_EQ(hunkHeader(bad), std::nullopt) << bad.toString().toStdString();
}

TEST(GitDiffParsing, CutOutputEndsOnAWholeLineOrAWholeCharacter)
{
    const QByteArray han = QString(u"한"_s).toUtf8(); // three bytes
    struct Case {
        const char* name;
        QByteArray data;
        bool clipped;
        QByteArray expected;
    };
    // Clipped data is cut back to the last line feed; without one, only an incomplete UTF-8
    // character at the end goes. Two of the three bytes after "ab" leave "ab", and all three keep
    // the character.
    const Case cases[] = {
        {"not clipped", "a\nb", false, "a\nb"},
        {"back to the last line feed", "a\nbc", true, "a\n"},
        {"cut inside a character", "ab" + han.left(2), true, "ab"},
        {"whole character at the end", "ab" + han, true, "ab" + han},
        {"only continuation bytes", han.mid(1), true, {}},
        {"empty", {}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimmedToLineBoundary(c.data, c.clipped), c.expected) << c.name;
}

TEST(GitDiffParsing, LinesAreNumberedAndHunksEndWhenTheirCountsAreUsed)
{
    // The header promises three lines on each side. The left uses keep, old and the empty line,
    // the right keep, new and the empty line, so the hunk is full and "trailing words" is meta,
    // not context.
    const QString text = u"diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n"
                         "@@ -1,3 +1,3 @@ heading\n keep\n-old\r\n+new\n\n\\ No newline at end of file\n"
                         "trailing words\n"_s;
    const Parsed parsed = parse(text, 2000, 1000);
    // Old and new numbers advance separately: a removed line has no new number and an added line
    // no old one. The file headers and the carriage return after old are dropped.
    const QList<Line> expected{
        {0, Line::Kind::hunk, u"@@ -1,3 +1,3 @@ heading"_s, std::nullopt, std::nullopt, 0},
        {1, Line::Kind::context, u"keep"_s, 1, 1, 0},
        {2, Line::Kind::removed, u"old"_s, 2, std::nullopt, 0},
        {3, Line::Kind::added, u"new"_s, std::nullopt, 2, 0},
        // A context line that lost its leading space is still one.
        {4, Line::Kind::context, QString(), 3, 3, 0},
        {5, Line::Kind::noNewline, u"\\ No newline at end of file"_s, std::nullopt, std::nullopt, 0},
        {6, Line::Kind::meta, u"trailing words"_s, std::nullopt, std::nullopt, 0},
    };
    EXPECT_EQ(parsed.content, (Content{Content::Kind::lines, expected, {}}));
    EXPECT_EQ(parsed.added, 1);
    EXPECT_EQ(parsed.removed, 1);
    EXPECT_EQ(parse(QString(), 2000, 1000), Parsed{});
    EXPECT_EQ(parse(u"diff --git a/x b/x\nindex 1..2\n"_s, 2000, 1000), Parsed{});
    // A binary note wins over whatever was read before it.
    EXPECT_EQ(
        parse(u"new file mode 100644\nBinary files /dev/null and b/x differ\n"_s, 2000, 1000).content.kind,
        Content::Kind::binary);
}

TEST(GitDiffParsing, FailedRunsGiveGitsMessageOrTheExitCode)
{
    EXPECT_EQ(assemble(128, {}, 0, u"  \n"_s, {0}).content,
              (Content{Content::Kind::failed, {}, u"git diff 실패(종료 코드 128)"_s}));
    // 400 characters of three bytes each are cut to 100, which is 300 bytes. The output of a
    // failed run is dropped, so readBytes is 0 despite the 7 bytes passed in.
    const FileDiff longError = assemble(2, "ignored", 7, u"\n"_s + QString(400, u'가') + u"\n"_s, {0});
    EXPECT_EQ(longError.content.message, QString(100, u'가'));
    EXPECT_EQ(longError.readBytes, 0);
    // git diff --no-index exits with 1 when files differ, so a code in the accepted list is not a
    // failure.
    EXPECT_EQ(assemble(1, {}, 0, {}, {0, 1}).content.kind, Content::Kind::empty);
}

TEST_F(DiffTest, UntrackedFolderNeedsNoGitAndUntrackedFileIsAllAdded)
{
    // The folder was never created and no commit exists yet: the trailing slash alone decides.
    EXPECT_EQ(loadNow(untracked(u"newdir/"_s), repo->path()).content.kind, Content::Kind::directory);
    repo->commit(u"base"_s);
    repo->write(u"notes.txt"_s, "one\ntwo\nthree\n");
    const FileDiff diff = loadNow(untracked(u"notes.txt"_s), repo->path());
    ASSERT_EQ(diff.content.kind, Content::Kind::lines);
    EXPECT_EQ(diff.added, 3);
    EXPECT_EQ(diff.removed, 0);
    const QList<Line>& lines = diff.content.lines;
    ASSERT_EQ(lines.size(), 5); // new-file mode, hunk, three lines
    EXPECT_EQ(lines[0].kind, Line::Kind::meta);
    EXPECT_EQ(lines[2], (Line{2, Line::Kind::added, u"one"_s, std::nullopt, 1, 0}));
    EXPECT_EQ(lines[4].newNumber, 3);
    EXPECT_EQ(diff.readBytes, diff.totalBytes);
    EXPECT_GT(diff.readBytes, 0);
}

TEST_F(DiffTest, WithoutCommitsAStagedFileIsComparedWithTheEmptyTree)
{
    // There is no HEAD to compare with yet, so the whole staged file must show as added.
    repo->write(u"a.txt"_s, "alpha\n");
    repo->git({u"add"_s, u"a.txt"_s});
    const FileDiff diff = loadNow({u"a.txt"_s, std::nullopt, u'A', u' '}, repo->path());
    ASSERT_EQ(diff.content.kind, Content::Kind::lines);
    EXPECT_EQ(diff.added, 1);
    EXPECT_EQ(diff.content.lines.last().text, u"alpha"_s);
}

TEST_F(DiffTest, TrackedChangesRenamesAndModeChanges)
{
    repo->write(u"a.txt"_s, numberedLines(5));
    repo->write(u"old.txt"_s, numberedLines(20));
    repo->write(u"run.sh"_s, "echo\n");
    repo->commit(u"base"_s);
    repo->write(u"a.txt"_s, numberedLines(5).replace("line 3", "line three"));
    // The content stays the same, so the rename's diff has no hunk, only meta lines.
    repo->git({u"mv"_s, u"old.txt"_s, u"new.txt"_s});
    // The execute bit alone turns mode 100644 into 100755, which gives an old mode and a new mode
    // line.
    QFile::setPermissions(repo->path() + u"/run.sh"_s,
                          QFile::permissions(repo->path() + u"/run.sh"_s) | QFileDevice::ExeOwner);

    const FileDiff modified = loadNow({u"a.txt"_s, std::nullopt, u' ', u'M'}, repo->path());
    EXPECT_EQ(modified.added, 1);
    EXPECT_EQ(modified.removed, 1);
    const FileDiff renamed = loadNow({u"new.txt"_s, u"old.txt"_s, u'R', u' '}, repo->path());
    ASSERT_EQ(renamed.content.kind, Content::Kind::lines);
    EXPECT_EQ(kinds(renamed), QList<Line::Kind>(3, Line::Kind::meta)); // similarity, rename from, rename to
    const FileDiff mode = loadNow({u"run.sh"_s, std::nullopt, u' ', u'M'}, repo->path());
    EXPECT_EQ(kinds(mode), QList<Line::Kind>(2, Line::Kind::meta));
    EXPECT_EQ(mode.content.lines[0].text, u"old mode 100644"_s);
}

TEST_F(DiffTest, BinaryFilesShowNoLines)
{
    // The null byte makes git treat the file as binary. The length must be passed, as otherwise
    // the array would end at that byte: 4 control bytes and 6 letters make 10.
    repo->write(u"blob.bin"_s, QByteArray("\0\1\2\3binary", 10));
    repo->commit(u"base"_s);
    repo->write(u"blob.bin"_s, QByteArray("\0\1\2\4changed", 11));
    const FileDiff diff = loadNow({u"blob.bin"_s, std::nullopt, u' ', u'M'}, repo->path());
    EXPECT_EQ(diff.content, (Content{Content::Kind::binary, {}, {}}));
    EXPECT_EQ(diff.added, 0);
    EXPECT_EQ(diff.omittedLines, 0);
}

TEST_F(DiffTest, HugeOutputIsReadUpToTheCapAndCutAtALine)
{
    repo->commit(u"base"_s);
    QByteArray big;
    for (int i = 0; big.size() < 400000; ++i)
        big += "a fairly long line of text number " + QByteArray::number(i) + '\n';
    repo->write(u"big.txt"_s, big);
    const FileDiff diff = loadNow(untracked(u"big.txt"_s), repo->path());
    ASSERT_EQ(diff.content.kind, Content::Kind::lines);
    // git is ended once past the cap, so the size it reached is all that is known of the whole.
    EXPECT_TRUE(diff.stoppedAtCap);
    EXPECT_GT(diff.totalBytes, GitDiff::kMaxOutputBytes);
    EXPECT_LE(diff.readBytes, GitDiff::kMaxOutputBytes);
    // Cutting back to a line feed loses less than one line, and the lines here are shorter than
    // 100 bytes.
    EXPECT_GT(diff.readBytes, GitDiff::kMaxOutputBytes - 100);
    // The 2 below stands for the mode line and the hunk header, which take up stored lines without
    // counting as added.
    EXPECT_EQ(diff.content.lines.size(), kLineLimit);
    // Every line read counts as added, stored or not, and the last one read is whole.
    EXPECT_EQ(diff.added + 2, diff.content.lines.size() + diff.omittedLines);
    EXPECT_TRUE(diff.content.lines.last().text.startsWith(u"a fairly long line"_s));
}

namespace {

// Processes (zombies aside) working in `folder`: git runs in the repository's root.
QList<qint64> processesIn(const QString& folder)
{
    // The cwd links hold resolved paths, so a folder reached through a symbolic link would not
    // match without this.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    QList<qint64> found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // Empty when the process has just ended or may not be inspected, so such an entry fails
        // the comparison below and is skipped.
        const QString cwd = QFileInfo(u"/proc/"_s + entry + u"/cwd"_s).symLinkTarget();
        // The slash keeps a sibling such as /x/repo2 from matching /x/repo.
        if (cwd != canonical && !cwd.startsWith(canonical + u'/'))
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name stands in brackets and may hold brackets or spaces itself, so the last
        // closing one counts. In "12 (git) S 1" it is at 7 and the state letter at 9.
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && line.mid(close + 2, 1) != "Z")
            found << pid;
    }
    return found;
}

struct HugeFileTest : DiffTest {
    QString temporary;
    void SetUp() override
    {
        DiffTest::SetUp();
        // The runner's and git's temporary files would land here.
        temporary = home.path() + u"/tmp"_s;
        ASSERT_TRUE(QDir().mkpath(temporary));
        home.setEnv("TMPDIR", temporary.toLocal8Bit());
        repo->commit(u"base"_s);
        // Sparse: 2 GiB that take no room on disk, but git hashes every byte of them.
        QFile huge(repo->path() + u"/huge.bin"_s);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit
        // int holds.
        ASSERT_TRUE(huge.resize(qint64(2) << 30));
    }
};

} // namespace

TEST_F(HugeFileTest, AHugeUntrackedFilesDiffReturnsWithinItsTimeLimitAndLeavesNothingBehind)
{
    QElapsedTimer clock;
    clock.start();
    const FileDiff diff = loadNow(untracked(u"huge.bin"_s), repo->path());
    // The time limit, and what ending git and cleaning up after it take on a busy machine: generous, as a
    // diff without its limit hashes the 2 GiB for as long as that takes.
    EXPECT_LT(clock.elapsed(), qint64(GitDiff::kTimeLimitSeconds * 1000) + 20000);
    // A fast machine may finish the hash in time; otherwise the diff says it was stopped.
    if (diff.content.kind == Content::Kind::failed)
        EXPECT_EQ(diff.content.message,
                  u"git diff가 10초 안에 끝나지 않아 멈췄습니다 — 파일이 너무 큰 것 같습니다"_s);
    else
        EXPECT_EQ(diff.content.kind, Content::Kind::binary);
    EXPECT_EQ(processesIn(repo->path()), QList<qint64>());
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(HugeFileTest, ALoadNoLongerWantedEndsItsGit)
{
    QFuture<FileDiff> load = GitDiff::load(untracked(u"huge.bin"_s), repo->path());
    // Cancelling before git runs would prove nothing, so the test first waits until a process is
    // seen.
    ASSERT_TRUE(TestWait::until([&] { return !processesIn(repo->path()).isEmpty(); })) << "git never started";
    load.cancel();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(TestWait::until([&] { return processesIn(repo->path()).isEmpty(); }))
        << "git still runs for a load nobody wants";
    // Below the time limit that ends a git nobody stopped (10 s), so this bound cannot be tens of seconds;
    // the wanted-poll and the end's grace take about a second, the rest is room for a busy machine.
    EXPECT_LT(clock.elapsed(), qint64(GitDiff::kTimeLimitSeconds * 1000) / 2);
    // cancel does not wait for the work to end, so the folder is listed only after the future has
    // finished.
    load.waitForFinished();
    EXPECT_EQ(load.resultCount(), 0);
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(DiffTest, LineAndByteLimits)
{
    repo->commit(u"base"_s);
    repo->write(u"many.txt"_s, numberedLines(2500));
    // The mode line and the hunk header bring 2500 lines to 2502, so 2000 are stored and 502
    // omitted.
    const FileDiff many = loadNow(untracked(u"many.txt"_s), repo->path());
    EXPECT_EQ(many.content.lines.size(), 2000);
    EXPECT_EQ(many.omittedLines, 502);
    EXPECT_EQ(many.added, 2500);

    // The first line has 1500 one-byte characters, so 500 bytes are clipped. The second has 1800
    // bytes, of which 333 characters take 999 and 801 are clipped.
    repo->write(u"wide.txt"_s, QByteArray(1500, 'w') + "\n" + QString(600, u'한').toUtf8() + "\n");
    const FileDiff wide = loadNow(untracked(u"wide.txt"_s), repo->path());
    ASSERT_EQ(wide.content.lines.size(), 4);
    EXPECT_EQ(wide.content.lines[2].text, QString(1000, u'w'));
    EXPECT_EQ(wide.content.lines[2].clippedBytes, 500);
    // 333 whole three-byte characters fit in 1000 bytes; no character is split.
    EXPECT_EQ(wide.content.lines[3].text, QString(333, u'한'));
    EXPECT_EQ(wide.content.lines[3].clippedBytes, 1800 - 999);
}

TEST_F(DiffTest, FilesOfACommitAgainstItsParentOrTheEmptyTree)
{
    repo->write(u"a.txt"_s, "first\n");
    const QString root = repo->commit(u"root"_s);
    repo->write(u"a.txt"_s, "first\nsecond\n");
    const QString next = repo->commit(u"next"_s);
    const Change file{u"a.txt"_s, std::nullopt, u'M', u' '};

    // A root commit has no parent, so the empty tree takes its place.
    const FileDiff rootDiff = loadNow(file, repo->path(), {root, std::nullopt});
    EXPECT_EQ(rootDiff.added, 1);
    EXPECT_EQ(rootDiff.content.lines.last().text, u"first"_s);
    // The hunk header and the unchanged first line take indexes 0 and 1, so second has index 2 in
    // the list, and its line number in the file is 2 as well.
    const FileDiff nextDiff = loadNow(file, repo->path(), {next, root});
    EXPECT_EQ(nextDiff.added, 1);
    EXPECT_EQ(nextDiff.content.lines.last(), (Line{2, Line::Kind::added, u"second"_s, std::nullopt, 2, 0}));
    const FileDiff missing =
        loadNow(file, repo->path(), {u"0123456789abcdef0123456789abcdef01234567"_s, root});
    EXPECT_EQ(missing.content.kind, Content::Kind::failed);
    EXPECT_FALSE(missing.content.message.isEmpty());
}

TEST_F(DiffTest, FileNamesThatLookLikeOptionsAreOnlyPaths)
{
    // Read as options, these would have git write a file into the repository.
    const QString tracked = u"--output=tracked-written"_s;
    const QString untrackedName = u"--output=untracked-written"_s;
    repo->write(tracked, "one\n");
    const QString base = repo->commit(u"base"_s);
    repo->write(tracked, "one\ntwo\n");
    const QString next = repo->commit(u"next"_s);
    repo->write(tracked, "one\ntwo\nthree\n");
    repo->write(untrackedName, "new\n");

    // Each state of the file adds one line to the one before, so the last line tells which two
    // were compared.
    const FileDiff worktree = loadNow({tracked, std::nullopt, u' ', u'M'}, repo->path());
    EXPECT_EQ(worktree.added, 1);
    EXPECT_EQ(worktree.content.lines.last().text, u"three"_s);
    const FileDiff fresh = loadNow(untracked(untrackedName), repo->path());
    EXPECT_EQ(fresh.added, 1);
    const FileDiff inCommit = loadNow({tracked, std::nullopt, u'M', u' '}, repo->path(), {next, base});
    EXPECT_EQ(inCommit.added, 1);
    EXPECT_EQ(inCommit.content.lines.last().text, u"two"_s);
    for (const QString& written : {u"tracked-written"_s, u"untracked-written"_s})
        EXPECT_FALSE(QFile::exists(repo->path() + u'/' + written)) << written.toStdString();
}

TEST_F(DiffTest, FileNamesWithPatternCharactersShowThatFileOnly)
{
    // Read as patterns, a* would also match ab, [id].tsx would match i.tsx and :(glob)x would
    // match x.
    const QStringList names{u"a*"_s, u"ab"_s, u"[id].tsx"_s, u"i.tsx"_s, u":(glob)x"_s, u"x"_s};
    for (const QString& name : names)
        repo->write(name, "one\n");
    const QString base = repo->commit(u"base"_s);
    // The second line is the file's own name, so the last line of the commit's diff shows which
    // file it came from.
    for (const QString& name : names)
        repo->write(name, "one\n" + name.toUtf8() + "\n");
    const QString next = repo->commit(u"next"_s);
    for (const QString& name : names)
        repo->write(name, "one\n" + name.toUtf8() + "\nmore\n");
    for (const QString& name : {u"a*"_s, u"[id].tsx"_s, u":(glob)x"_s}) {
        const Change change{name, std::nullopt, u'M', u' '};
        const FileDiff worktree = loadNow(change, repo->path());
        EXPECT_EQ(worktree.added, 1) << name.toStdString();
        const FileDiff inCommit = loadNow(change, repo->path(), {next, base});
        EXPECT_EQ(inCommit.added, 1) << name.toStdString();
        ASSERT_FALSE(inCommit.content.lines.isEmpty()) << name.toStdString();
        EXPECT_EQ(inCommit.content.lines.last().text, name);
    }
    // A rename's two paths are literal as well.
    repo->git({u"mv"_s, u"a*"_s, u"b?"_s});
    // The last edit was never staged, so the renamed file still has one line more than the commit.
    const FileDiff renamed = loadNow({u"b?"_s, u"a*"_s, u'R', u' '}, repo->path());
    EXPECT_EQ(renamed.added, 1);
    EXPECT_EQ(renamed.removed, 0);
}

TEST_F(DiffTest, WithoutAnEmptyTreeTheCommitDiffFails)
{
    // git cannot even start in a folder that is gone.
    const QString gone = home.path() + u"/gone"_s;
    // A missing parent calls for the empty tree, so that step fails first, before the made-up
    // commit name matters.
    EXPECT_EQ(loadNow({u"a.txt"_s, std::nullopt, u'A', u' '}, gone, {u"abc"_s, std::nullopt}).content,
              (Content{Content::Kind::failed, {}, u"빈 트리를 계산하지 못했습니다"_s}));
}
