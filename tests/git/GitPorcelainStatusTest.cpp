/*
 * Checks how git's v2 status listing is turned into a Listing of commit, branch, upstream,
 * distance and changes. The first test feeds hand-written text to parse and needs no repository.
 * The second drives one real repository through a chain of states, where each step starts from
 * what the step before left on disk, so the rows cannot be reordered or run alone. After a step,
 * the v2 output is parsed and compared with a spelled-out Listing, and its changes are compared
 * again with what GitWorkingTree::parseStatus makes of the v1 output.
 */
#include <git/GitPorcelainStatus.h>
#include <git/GitProcess.h>

#include "NulFields.h"
#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using PorcelainListing = GitPorcelainStatus::Listing;
using PorcelainDistance = GitPorcelainStatus::Distance;

namespace {

// Fills the object-name columns of the hand-written entries. No expected value contains it,
// because a Change holds paths and status letters only.
const QString kZeroHash = u"0000000000000000000000000000000000000000"_s;

// Takes the letters before the original path so that most rows can leave the latter out, while the
// braces follow the order of the Change fields. x is the index letter and y the worktree letter,
// with a blank where the v2 text has a dot: "1 M." is expected as changed(path, 'M', ' ').
GitWorkingTree::Change changed(const QString& path, QChar x, QChar y,
                               std::optional<QString> original = std::nullopt)
{
    return {path, original, x, y};
}

} // namespace

namespace GitPorcelainStatus {
// googletest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// Listing; in the unnamed namespace above it would not be picked up and a failed comparison would
// be harder to read. A missing upstream or distance prints as "-", which keeps it apart from an
// empty name or a distance of 0 0.
void PrintTo(const Listing& listing, std::ostream* out)
{
    *out << listing.oid.toStdString() << " | " << listing.head.toStdString() << " | "
         << listing.upstream.value_or(u"-"_s).toStdString() << " | "
         << (listing.distance
                 ? std::to_string(listing.distance->ahead) + " " + std::to_string(listing.distance->behind)
                 : std::string("-"));
    // One line per change, the two letters side by side as in git's short format. The part after
    // the arrow stays empty when there is no original path.
    for (const GitWorkingTree::Change& change : listing.changes)
        *out << "\n  " << QString(change.index).toStdString() << QString(change.worktree).toStdString() << ' '
             << change.path.toStdString() << " <- " << change.originalPath.value_or(QString()).toStdString();
}
} // namespace GitPorcelainStatus

TEST(GitPorcelainStatusParsing, HeadersAndEntriesAreReadLeniently)
{
    // The fields between the status letters and the path: ordinary, then unmerged.
    const QString entry = u"N... 100644 100644 100644 "_s + kZeroHash + u' ' + kZeroHash + u' ';
    // An unmerged entry carries four modes and three object names where an ordinary one has three
    // and two, so the path starts at a later field. Using the ordinary prefix for a "u" line would
    // leave it too short.
    const QString stages =
        u"N... 100644 100644 100644 100644 "_s + kZeroHash + u' ' + kZeroHash + u' ' + kZeroHash + u' ';
    struct Case {
        const char* name;
        QString output;
        PorcelainListing expected;
    };
    // A bar marks the end of a field. In the row of short entries, "1 .M N... 100644" lacks its
    // path; the "2 R." entry has a score but no path, and still swallows "old", which would
    // otherwise be read as an entry; "? " has an empty path and "x y" an unknown type. Only "kept"
    // survives. In the last row the tracked paths are expected by UTF-8 bytes, a (61), m (6D), z
    // (7A), ~ (7E), é (C3), followed by the untracked and then the ignored path.
    const Case cases[] = {
        {"nothing", QString(), {}},
        {"headers only, with a stash count and a header git may add later",
         nul(u"# branch.oid abc|# branch.head feature/x|# stash 2|# branch.future yes|"
             "# branch.upstream origin/feature/x|# branch.ab +12 -0|"_s),
         {u"abc"_s, u"feature/x"_s, u"origin/feature/x"_s, PorcelainDistance{12, 0}, {}}},
        // status.aheadBehind=false prints question marks; a mangled count is no count either.
        {"uncounted distance",
         nul(u"# branch.upstream o/m|# branch.ab +? -?|"_s),
         {{}, {}, u"o/m"_s, std::nullopt, {}}},
        {"mangled distance",
         nul(u"# branch.upstream o/m|# branch.ab +3 -x|# branch.ab 3 4|"_s),
         {{}, {}, u"o/m"_s, std::nullopt, {}}},
        {"short entries are skipped, a rename's source consumed with it",
         nul(u"1 .M N... 100644|2 R. N... 1 2 3 a b R100|old|? |1 .M|x y|1 M. "_s + entry + u"kept|"_s),
         {{}, {}, std::nullopt, std::nullopt, {changed(u"kept"_s, u'M', u' ')}}},
        {"an empty source is no source",
         nul(u"2 .R "_s + entry + u"R100 new name||"_s),
         {{}, {}, std::nullopt, std::nullopt, {changed(u"new name"_s, u' ', u'R')}}},
        // v2 lists unmerged paths after the others; v1 keeps one list in byte order of the paths.
        {"unmerged paths go back among the others",
         nul(u"1 M. "_s + entry + u"a|1 .D "_s + entry + u"z|1 .M "_s + entry + u"é|u UU "_s + stages +
             u"m|u AA "_s + stages + u"~|? new|! build/|"_s),
         {{},
          {},
          std::nullopt,
          std::nullopt,
          {changed(u"a"_s, u'M', u' '), changed(u"m"_s, u'U', u'U'), changed(u"z"_s, u' ', u'D'),
           changed(u"~"_s, u'A', u'A'), changed(u"é"_s, u' ', u'M'), changed(u"new"_s, u'?', u'?'),
           changed(u"build/"_s, u'!', u'!')}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitPorcelainStatus::parse(c.output), c.expected) << c.name;
}

// Listings captured from repositories made here, state after state: each is read as expected, and its
// changes equal those of the v1 listing of the same tree.
TEST(GitPorcelainStatusListing, RealListingsReadAsExpectedAndAsTheirV1Listing)
{
    TempHome home;
    GitRepoBuilder::isolate(home);
    GitRepoBuilder remote(home.path() + u"/remote.git"_s, true);
    GitRepoBuilder repo(home.path() + u"/repo"_s);
    // A line break and non-ASCII letters in one name. With -z git prints such a name as it is,
    // whereas its line-based output would quote and escape it.
    const QString oddName = u"줄\nbreak ü.txt"_s;
    // Both step and expected are functions because the table is built before the first step runs.
    // The expected listing may contain the current HEAD, which is known only once the row's own
    // commits exist.
    struct Case {
        const char* name;
        std::function<void()> step;
        std::function<PorcelainListing()> expected;
        QString cwd = u"."_s;
    };
    const auto head = [&] { return repo.head(); };
    const Case cases[] = {
        {"before the first commit",
         [&] {
             repo.write(u"a.txt"_s, "a\n");
             repo.write(u"new dir/x.txt"_s, "x\n");
         },
         [&] {
             // git writes "(initial)" in place of a commit id while the branch has no commit. The
             // untracked folder is reported as one entry with a trailing slash, not as the file
             // inside it.
             return PorcelainListing{u"(initial)"_s,
                                     u"main"_s,
                                     std::nullopt,
                                     std::nullopt,
                                     {changed(u"a.txt"_s, u'?', u'?'), changed(u"new dir/"_s, u'?', u'?')}};
         }},
        {"before the first commit, with an upstream",
         [&] {
             // Only the builder object ends with this step. The repository stays on disk, and a
             // later step opens the same path again to add a commit on top of this one.
             GitRepoBuilder seed(home.path() + u"/seed"_s);
             seed.commit(u"seed"_s);
             seed.git({u"push"_s, u"-q"_s, remote.path(), u"main"_s});
             repo.git({u"remote"_s, u"add"_s, u"origin"_s, remote.path()});
             repo.git({u"fetch"_s, u"-q"_s, u"origin"_s});
             // A branch without a commit can't be given an upstream through git branch, so the two
             // configuration keys are written directly.
             repo.git({u"config"_s, u"branch.main.remote"_s, u"origin"_s});
             repo.git({u"config"_s, u"branch.main.merge"_s, u"refs/heads/main"_s});
         },
         [&] {
             // The upstream resolves, but HEAD has no commit to count from, so a distance is
             // absent and not 0 0.
             return PorcelainListing{u"(initial)"_s,
                                     u"main"_s,
                                     u"origin/main"_s,
                                     std::nullopt,
                                     {changed(u"a.txt"_s, u'?', u'?'), changed(u"new dir/"_s, u'?', u'?')}};
         }},
        {"ahead and behind, from a subfolder",
         [&] {
             // Puts the unborn main on the fetched commit without touching the files, which gives
             // both sides a common base. From there "mine 1" and "mine 2" make 2 ahead, and the
             // "theirs" commit pushed from the seed makes 1 behind.
             repo.git({u"reset"_s, u"-q"_s, u"--soft"_s, u"origin/main"_s});
             repo.commit(u"mine 1"_s);
             repo.write(u"sub/deep/b.txt"_s, "b\n");
             repo.commit(u"mine 2"_s);
             GitRepoBuilder seed(home.path() + u"/seed"_s);
             seed.commit(u"theirs"_s);
             seed.git({u"push"_s, u"-q"_s, remote.path(), u"main"_s});
             repo.git({u"fetch"_s, u"-q"_s, u"origin"_s});
             repo.write(u"sub/deep/b.txt"_s, "changed\n");
             repo.write(u"sub/deep/c.txt"_s, "c\n");
         },
         [&] {
             // Although the command runs in sub/deep, the paths are expected from the root of the
             // repository.
             return PorcelainListing{
                 head(),
                 u"main"_s,
                 u"origin/main"_s,
                 PorcelainDistance{2, 1},
                 {changed(u"sub/deep/b.txt"_s, u' ', u'M'), changed(u"sub/deep/c.txt"_s, u'?', u'?')}};
         },
         u"sub/deep"_s},
        {"upstream gone",
         [&] {
             // Drops the remote-tracking ref only. The branch configuration still names the
             // upstream, so git reports its name without a distance.
             repo.git({u"update-ref"_s, u"-d"_s, u"refs/remotes/origin/main"_s});
         },
         [&] {
             return PorcelainListing{
                 head(),
                 u"main"_s,
                 u"origin/main"_s,
                 std::nullopt,
                 {changed(u"sub/deep/b.txt"_s, u' ', u'M'), changed(u"sub/deep/c.txt"_s, u'?', u'?')}};
         }},
        {"renamed, staged, deleted and odd names",
         [&] {
             repo.git({u"add"_s, u"-A"_s});
             repo.write(u"sp ace.txt"_s, "s\n");
             repo.write(u"gone.txt"_s, "g\n");
             repo.commit(u"more"_s);
             // git mv stages the move, which puts the R in the index column. The file below is
             // removed without telling git, so its D lands in the worktree column.
             repo.git({u"mv"_s, u"a.txt"_s, u"new é.txt"_s});
             repo.write(u"sp ace.txt"_s, "changed\n");
             QFile::remove(repo.path() + u"/gone.txt"_s);
             repo.write(oddName, "n\n");
             repo.write(u"staged.txt"_s, "s\n");
             repo.git({u"add"_s, u"staged.txt"_s});
         },
         [&] {
             return PorcelainListing{head(),
                                     u"main"_s,
                                     u"origin/main"_s,
                                     std::nullopt,
                                     {changed(u"gone.txt"_s, u' ', u'D'),
                                      changed(u"new é.txt"_s, u'R', u' ', u"a.txt"_s),
                                      changed(u"sp ace.txt"_s, u' ', u'M'),
                                      changed(u"staged.txt"_s, u'A', u' '), changed(oddName, u'?', u'?')}};
         }},
        {"conflicts among other changes, detached",
         [&] {
             repo.git({u"add"_s, u"-A"_s});
             repo.write(u"c.txt"_s, "base\n");
             // This commit becomes the common ancestor. c.txt exists in it and is changed on both
             // sides, giving UU; both.txt is created separately on each side, giving AA.
             const QString base = repo.commit(u"base"_s);
             repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"side"_s});
             repo.write(u"c.txt"_s, "side\n");
             repo.write(u"both.txt"_s, "side\n");
             repo.commit(u"side"_s);
             repo.git({u"checkout"_s, u"-q"_s, u"--detach"_s, base});
             repo.write(u"c.txt"_s, "mine\n");
             repo.write(u"both.txt"_s, "mine\n");
             repo.commit(u"mine"_s);
             // The merge is meant to stop on conflicts and exit with a failure, hence the extra
             // argument. The files written afterwards surround the conflicted paths in byte order,
             // so unmerged entries have to be sorted back between ordinary ones.
             repo.git({u"merge"_s, u"-q"_s, u"side"_s}, true);
             repo.write(u"a change.txt"_s, "a\n");
             repo.git({u"add"_s, u"a change.txt"_s});
             repo.write(u"sp ace.txt"_s, "again\n");
             repo.write(u"zz.txt"_s, "z\n");
         },
         [&] {
             return PorcelainListing{head(),
                                     u"(detached)"_s,
                                     std::nullopt,
                                     std::nullopt,
                                     {changed(u"a change.txt"_s, u'A', u' '),
                                      changed(u"both.txt"_s, u'A', u'A'), changed(u"c.txt"_s, u'U', u'U'),
                                      changed(u"sp ace.txt"_s, u' ', u'M'),
                                      changed(u"zz.txt"_s, u'?', u'?')}};
         }},
    };
    const QString git = *GitProcess::gitURL();
    for (const Case& c : cases) {
        c.step();
        const QString cwd = QDir(repo.path()).filePath(c.cwd);
        const GitProcess::Result v2 = GitProcess::run(git, GitPorcelainStatus::arguments(), cwd);
        // Ends the whole test, since the remaining rows build on this state.
        ASSERT_EQ(v2.code, 0) << c.name;
        const PorcelainListing listing = GitPorcelainStatus::parse(v2.out);
        EXPECT_EQ(listing, c.expected()) << c.name << "\n" << v2.out.toStdString();
        // The v1 format has other field layouts and goes through another parser, so an agreement
        // is not just parse repeating itself. Only the changes can be compared, as this command
        // asks for no branch header.
        const GitProcess::Result v1 = GitProcess::run(git, {u"status"_s, u"--porcelain=v1"_s, u"-z"_s}, cwd);
        EXPECT_EQ(listing.changes, GitWorkingTree::parseStatus(v1.out)) << c.name;
    }
}
