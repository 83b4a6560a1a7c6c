/*
 * Checks how git's porcelain status output becomes a list of Change values and what each Change
 * then says about itself. The first tests build a Change by hand and ask for its kind, labels and
 * path parts. The next feeds hand-written NUL-separated text to parseStatus. The last runs the
 * real git in a temporary repository and sends its output through the same parser, so the
 * hand-written format is also held against what git prints.
 */
#include <git/GitProcess.h>
#include <git/GitWorkingTree.h>

#include "NulFields.h"
#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Change = GitWorkingTree::Change;
using Kind = Change::Kind;

namespace {

// Takes the status pair before the optional rename source, so plain entries can leave the source
// out. The aggregate itself has the source second, which is why the braces below reorder the
// arguments.
Change change(const QString& path, QChar x, QChar y, std::optional<QString> original = std::nullopt)
{
    return {path, original, x, y};
}

} // namespace

// In a porcelain pair the first letter is the index and the second the working tree. A blank on
// one side gives "staged" or "unstaged", letters on both give the sum. The index letter decides
// the kind when there is one: "AD" stays added with badge "A", although the file is gone from the
// working tree. "DD" and "AA" hold no "U" but are merge conflicts too, so they must be matched
// before the added and deleted kinds.
TEST(GitWorkingTree, StatusPairsGiveKindLabelBadgeAndStage)
{
    struct Case {
        QString pair;
        Kind kind;
        QString label;
        QString badge;
        QString stage;
    };
    const Case cases[] = {
        {u" M"_s, Kind::modified, u"수정됨"_s, u"M"_s, u"unstaged"_s},
        {u"M "_s, Kind::modified, u"수정됨"_s, u"M"_s, u"staged"_s},
        {u"MM"_s, Kind::modified, u"수정됨"_s, u"M"_s, u"staged + unstaged"_s},
        {u"AM"_s, Kind::added, u"새로 추가됨"_s, u"A"_s, u"staged + unstaged"_s},
        {u"AD"_s, Kind::added, u"새로 추가됨"_s, u"A"_s, u"staged + unstaged"_s},
        {u"RM"_s, Kind::renamed, u"이름 바뀜"_s, u"R"_s, u"staged + unstaged"_s},
        {u"C "_s, Kind::copied, u"복사됨"_s, u"C"_s, u"staged"_s},
        {u" D"_s, Kind::deleted, u"삭제됨"_s, u"D"_s, u"unstaged"_s},
        {u"T "_s, Kind::typeChanged, u"종류 바뀜(파일↔링크)"_s, u"T"_s, u"staged"_s},
        {u"UU"_s, Kind::conflict, u"충돌"_s, u"U"_s, u"병합 충돌"_s},
        {u"DD"_s, Kind::conflict, u"충돌"_s, u"U"_s, u"병합 충돌"_s},
        {u"AA"_s, Kind::conflict, u"충돌"_s, u"U"_s, u"병합 충돌"_s},
        {u"??"_s, Kind::untracked, u"추적 안 하는 새 파일"_s, u"?"_s, u"untracked"_s},
        // An intent-to-add entry and an ignored entry have no kind of their own.
        {u" A"_s, Kind::other, u"상태  A"_s, u"A"_s, u"unstaged"_s},
        {u"!!"_s, Kind::other, u"상태 !!"_s, u"!"_s, u"!!"_s},
    };
    for (const Case& c : cases) {
        const Change entry = change(u"src/file.txt"_s, c.pair[0], c.pair[1]);
        // The pair names the failing row in the test output, since the loop reports the same
        // source line for each case.
        const std::string name = c.pair.toStdString();
        EXPECT_EQ(entry.kind(), c.kind) << name;
        EXPECT_EQ(entry.kindLabel(), c.label) << name;
        EXPECT_EQ(entry.badge(), c.badge) << name;
        EXPECT_EQ(entry.stageSummary(), c.stage) << name;
    }
}

// git marks an untracked folder by a trailing slash. That slash stays in the file name but does
// not count as the separator before it: "build/out/" splits into "build" and "out/", not into
// "build/out" and an empty name. A path without a folder gives an empty directory.
TEST(GitWorkingTree, FileNameAndFolderOfFilesAndUntrackedFolders)
{
    const Change folder = change(u"newdir/"_s, u'?', u'?');
    EXPECT_EQ(folder.kindLabel(), u"추적 안 하는 새 폴더"_s);
    EXPECT_EQ(folder.fileName(), u"newdir/"_s);
    EXPECT_EQ(folder.directory(), QString());
    EXPECT_EQ(change(u"src/app/main.c"_s, u'M', u' ').fileName(), u"main.c"_s);
    EXPECT_EQ(change(u"src/app/main.c"_s, u'M', u' ').directory(), u"src/app"_s);
    EXPECT_EQ(change(u"build/out/"_s, u'?', u'?').fileName(), u"out/"_s);
    EXPECT_EQ(change(u"build/out/"_s, u'?', u'?').directory(), u"build"_s);
    EXPECT_EQ(change(u"README"_s, u'M', u' ').directory(), QString());
    EXPECT_EQ(change(u"README"_s, u'M', u' ').id(), u"README"_s);
}

TEST(GitWorkingTree, ParsingSkipsWhatItCannotReadAndKeepsTheRest)
{
    struct Case {
        const char* name;
        QString output;
        QList<Change> expected;
    };
    // A rename takes two fields, the new path first and then its source, so "old.txt" must not be
    // read as an entry of its own. When the output ends before the source, the rename is kept with
    // no source. In the short-field row "M" lacks a path, "MM " has an empty one and "xy" has no
    // separator; the three are dropped and "kept" still comes through.
    const Case cases[] = {
        {"empty", {}, {}},
        {"only separators", nul(u"|||"_s), {}},
        {"untracked folder", nul(u"?? newdir/|"_s), {change(u"newdir/"_s, u'?', u'?')}},
        {"staged rename",
         nul(u"R  new.txt|old.txt| M other|"_s),
         {change(u"new.txt"_s, u'R', u' ', u"old.txt"_s), change(u"other"_s, u' ', u'M')}},
        {"rename without its source",
         nul(u" M a|R  b|"_s),
         {change(u"a"_s, u' ', u'M'), change(u"b"_s, u'R', u' ')}},
        {"short and pathless fields", nul(u"M|MM |xy|?? kept|"_s), {change(u"kept"_s, u'?', u'?')}},
        {"third character not a space", nul(u"MMx bad| M good|"_s), {change(u"good"_s, u' ', u'M')}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitWorkingTree::parseStatus(c.output), c.expected) << c.name;
}

TEST(GitWorkingTree, RealRepositoryStatusWithRenameUntrackedAndConflict)
{
    TempHome home;
    GitRepoBuilder::isolate(home);
    GitRepoBuilder repo(home.path() + u"/repo"_s);
    repo.write(u"old.txt"_s, "same content\nline two\n");
    repo.write(u"clash.txt"_s, "base\n");
    repo.write(u"both.txt"_s, "one\n");
    repo.commit(u"base"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"side"_s});
    repo.write(u"clash.txt"_s, "side\n");
    repo.commit(u"side"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
    repo.write(u"clash.txt"_s, "main\n");
    repo.commit(u"main"_s);
    // Both branches changed clash.txt from the same base, so the merge has to stop with a non-zero
    // code. It leaves the unmerged "UU" entry that the rest of the test needs.
    EXPECT_NE(repo.gitCode({u"merge"_s, u"-q"_s, u"side"_s}), 0);
    // The content is unchanged, so git reports a rename and not a deletion with an addition. The
    // space in the new name shows that -z output carries paths without quotes.
    repo.git({u"mv"_s, u"old.txt"_s, u"new name.txt"_s});
    repo.write(u"both.txt"_s, "two\n");
    repo.git({u"add"_s, u"both.txt"_s});
    // Written again after the add: the index holds "two" and the working tree "three", which gives
    // "MM".
    repo.write(u"both.txt"_s, "three\n");
    repo.write(u"newdir/a.txt"_s, "a\n");

    const auto run =
        GitProcess::run(*GitProcess::gitURL(), {u"status"_s, u"--porcelain=v1"_s, u"-z"_s}, repo.path());
    ASSERT_EQ(run.code, 0);
    QList<Change> changes = GitWorkingTree::parseStatus(run.out);
    // The checks by index below rely on this order. A space sorts before "d", so "new name.txt"
    // comes ahead of "newdir/".
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.path < b.path; });
    const QList<Change> expected{
        change(u"both.txt"_s, u'M', u'M'),
        change(u"clash.txt"_s, u'U', u'U'),
        change(u"new name.txt"_s, u'R', u' ', u"old.txt"_s),
        change(u"newdir/"_s, u'?', u'?'),
    };
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(changes[1].kind(), Kind::conflict);
    EXPECT_EQ(changes[2].stageSummary(), u"staged"_s);
}
