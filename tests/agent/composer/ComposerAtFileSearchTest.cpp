// The @-file search over a real folder tree: what the walk collects and prunes, its bounds, links that
// must never be followed, the ranking, and the candidate source that runs the walk off the main thread.

#include <agent/composer/ComposerAtFileSearch.h>
#include <agent/composer/ComposerCandidateSource.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using ComposerAutocomplete::Trigger;

namespace {

// Writes the files below "proj" and returns that folder. It is created even for an empty list, so
// the walk has something to open.
QString makeProject(const TempHome& home, const QStringList& files)
{
    for (const QString& file : files)
        home.writeFile(u"proj/"_s + file, "x");
    QDir(home.path()).mkpath(u"proj"_s);
    return home.path() + u"/proj"_s;
}

// `count` files spread over folders of 100 files, named so their walk order is their number order.
QString makeLargeProject(const TempHome& home, int count)
{
    const QString root = home.path() + u"/big"_s;
    for (int i = 0; i < count; ++i) {
        // The zero padding makes name order equal number order: file 6150 is d061/f06150.txt.
        // Three digits for the folder keep this true up to 100000 files.
        const QString folder = root + u"/d%1"_s.arg(i / 100, 3, 10, QChar(u'0'));
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile f(folder + u"/f%1.txt"_s.arg(i, 5, 10, QChar(u'0')));
        // Opening for writing is enough to create the file; the search looks at names, not
        // content.
        f.open(QIODevice::WriteOnly);
    }
    return root;
}

} // namespace

TEST(ComposerAtFileSearch, RanksFileNamePrefixThenFileNameThenPathShortestFirst)
{
    TempHome home;
    const QString cwd = makeProject(home, {u"README.md"_s, u"docs/reader.txt"_s, u"src/thread.c"_s,
                                           u"build/read.o"_s, u"bread/x.txt"_s, u"other.txt"_s});
    // Two file names begin with the word, ignoring case, and the shorter path leads. Then comes
    // thread.c, which has it inside the name, and last the path with it only in the folder
    // "bread". The file in "build" matches as well but is missing, as that folder is pruned.
    EXPECT_EQ(ComposerAtFileSearch::search(u"read"_s, cwd, 8),
              (QStringList{u"README.md"_s, u"docs/reader.txt"_s, u"src/thread.c"_s, u"bread/x.txt"_s}));
    // The limit cuts the list after ranking, so the best two remain.
    EXPECT_EQ(ComposerAtFileSearch::search(u"read"_s, cwd, 2),
              (QStringList{u"README.md"_s, u"docs/reader.txt"_s}));
}

TEST(ComposerAtFileSearch, RankBreaksLengthTiesByTextAndEmptyQuerySortsAll)
{
    const QStringList paths{u"b/ab.txt"_s, u"a/ab.txt"_s, u"ab.txt"_s, u"zz/x"_s, u"c/xab"_s};
    // The paths a/ab.txt and b/ab.txt are both 8 characters long, so their text decides. c/xab is
    // the shortest of all at 5 characters and still comes last, because a name that begins with
    // the query outranks one that only contains it.
    EXPECT_EQ(ComposerAtFileSearch::rank(u"AB"_s, paths, 8),
              (QStringList{u"ab.txt"_s, u"a/ab.txt"_s, u"b/ab.txt"_s, u"c/xab"_s}));
    // With an empty query length plays no part: a/ab.txt goes before ab.txt because the slash
    // sorts before the letter b.
    EXPECT_EQ(ComposerAtFileSearch::rank(u""_s, paths, 3),
              (QStringList{u"a/ab.txt"_s, u"ab.txt"_s, u"b/ab.txt"_s}));
    EXPECT_TRUE(ComposerAtFileSearch::rank(u"q"_s, paths, 8).isEmpty());
}

TEST(ComposerAtFileSearch, WalkPrunesHiddenAndDependencyFoldersAndSkipsHiddenFiles)
{
    TempHome home;
    const QString cwd = makeProject(home, {
                                              u"app.js"_s,
                                              u".env"_s,
                                              u".github/workflows/ci.yml"_s,
                                              u".git/config"_s,
                                              u"node_modules/lib/index.js"_s,
                                              u"Vendor/kept.txt"_s,
                                              u"vendor/gone.txt"_s,
                                              u"src/__pycache__/m.pyc"_s,
                                              u"src/main.py"_s,
                                          });
    // Folder names are compared with their case, so Vendor stays while vendor is pruned. The
    // result is sorted by character code, which puts the capital V before the small a.
    EXPECT_EQ(ComposerAtFileSearch::collect(cwd),
              (QStringList{u"Vendor/kept.txt"_s, u"app.js"_s, u"src/main.py"_s}));
    // Pins the size of the list, so a change to the pruned folders has to be made here too.
    EXPECT_EQ(ComposerAtFileSearch::skipDirs().size(), 17);
}

TEST(ComposerAtFileSearch, MissingOrNonFolderProjectGivesNothing)
{
    TempHome home;
    const QString file = home.writeFile(u"plain.txt"_s, "x");
    // The empty query would match any file, so an empty answer means that nothing was walked. The
    // null path must not be read as the current folder of the process.
    for (const QString& cwd : {file, home.path() + u"/missing"_s, QString()})
        EXPECT_TRUE(ComposerAtFileSearch::search(u""_s, cwd, 8).isEmpty()) << cwd.toStdString();
}

TEST(ComposerAtFileSearch, LinksAreNeverFollowedSoALoopOrAnOutsideFolderIsInert)
{
    TempHome home;
    const QString cwd = makeProject(home, {u"a/inside.txt"_s});
    home.writeFile(u"outside/secret.txt"_s, "x");
    // The target is relative to the folder "a" that holds the link, so it leads back to the
    // project itself and following it would never end.
    ASSERT_EQ(::symlink("..", (cwd + u"/a/loop"_s).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink((home.path() + u"/outside"_s).toLocal8Bit().constData(),
                        (cwd + u"/out"_s).toLocal8Bit().constData()),
              0);
    // A link to a single file is left out too, not only links to folders.
    ASSERT_EQ(::symlink((home.path() + u"/outside/secret.txt"_s).toLocal8Bit().constData(),
                        (cwd + u"/secret-link.txt"_s).toLocal8Bit().constData()),
              0);
    // A named pipe is neither a regular file nor a folder, so it must not be listed.
    ASSERT_EQ(::mkfifo((cwd + u"/pipe"_s).toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(ComposerAtFileSearch::collect(cwd), (QStringList{u"a/inside.txt"_s}));
}

TEST(ComposerAtFileSearch, ALargeTreeStopsAtSixThousandFiles)
{
    TempHome home;
    // This is 200 files more than the limit allows. Numbering starts at 0, so the 6000th file is
    // f05999 in folder d059.
    const QString cwd = makeLargeProject(home, 6200);
    // Only the count may end this walk: a loaded machine must not stop it by the clock first.
    ComposerAtFileSearch::Limits untimed;
    untimed.maxMillis = 600000;
    ASSERT_EQ(untimed.maxFiles, 6000);
    const QStringList found = ComposerAtFileSearch::collect(cwd, untimed);
    ASSERT_EQ(found.size(), 6000);
    EXPECT_EQ(found.last(), u"d059/f05999.txt"_s);
    // A file walked after the 6000th is never a candidate, however well it matches.
    EXPECT_TRUE(ComposerAtFileSearch::search(u"f06100"_s, cwd, 8, untimed).isEmpty());
    // The last file inside the limit is still found, so the empty answer above comes from the
    // limit and not from the query.
    EXPECT_EQ(ComposerAtFileSearch::search(u"f05999"_s, cwd, 8, untimed),
              (QStringList{u"d059/f05999.txt"_s}));
}

TEST(ComposerAtFileSearch, DepthTimeAndCancellationEndTheWalk)
{
    TempHome home;
    QString deep;
    // Puts bottom.txt 30 folders down, beyond both the small limit set below and the default one.
    for (int i = 0; i < 30; ++i)
        deep += u"n/"_s;
    const QString cwd = makeProject(home, {u"top.txt"_s, u"n/one.txt"_s, deep + u"bottom.txt"_s});
    ComposerAtFileSearch::Limits shallow;
    shallow.maxDepth = 2;
    EXPECT_EQ(ComposerAtFileSearch::collect(cwd, shallow), (QStringList{u"n/one.txt"_s, u"top.txt"_s}));
    EXPECT_EQ(ComposerAtFileSearch::collect(cwd).size(), 2) << "the default depth stops before 31 levels";

    int asked = 0;
    // The callback says stop the first time it is asked, and the empty result shows that it is
    // asked before any file is collected.
    EXPECT_TRUE(ComposerAtFileSearch::collect(cwd, {}, [&] { return ++asked > 0; }).isEmpty());
    ComposerAtFileSearch::Limits outOfTime;
    // A negative limit has already passed at the first look at the clock, however fast the machine
    // is.
    outOfTime.maxMillis = -1;
    EXPECT_TRUE(ComposerAtFileSearch::collect(cwd, outOfTime).isEmpty());
}

TEST(ComposerCandidateSource, SlashAnswersAtOnceFromTheSessionsCommands)
{
    QStringList commands{u"review"_s, u"compact"_s};
    // The commands are read through the callback on each request, so the one appended below
    // appears without the source being told.
    ComposerCandidateSource source([&] { return commands; }, QString());
    EXPECT_EQ(source.candidates(Trigger::slash, u"c"_s), (QStringList{u"compact"_s}));
    commands.append(u"cost"_s);
    EXPECT_EQ(source.candidates(Trigger::slash, u"co"_s), (QStringList{u"compact"_s, u"cost"_s}));
    // A source without a callback offers no commands instead of failing.
    ComposerCandidateSource none({}, QString());
    EXPECT_TRUE(none.candidates(Trigger::slash, u""_s).isEmpty());
}

TEST(ComposerCandidateSource, FilesArriveLaterAndOnlyForTheNewestQuery)
{
    TempHome home;
    const QString cwd = makeLargeProject(home, 3000);
    home.writeFile(u"big/zeta.md"_s, "x");
    ComposerCandidateSource source({}, cwd);
    // What is delivered, not how far a walk gets in its time: a busy machine walks less of the tree in it.
    source.limits.maxMillis = 60000;
    QSignalSpy ready(&source, &ComposerCandidateSource::filesReady);

    // The third argument is what the list shows at present. It comes back unchanged while the walk
    // runs, so the list does not go blank between keystrokes; without it the answer is empty, as
    // in the next call.
    EXPECT_EQ(source.candidates(Trigger::at, u"f0"_s, {u"shown"_s}), (QStringList{u"shown"_s}));
    // A newer query before the first walk answered: only its result is ever delivered.
    EXPECT_TRUE(source.candidates(Trigger::at, u"zet"_s).isEmpty());
    ASSERT_TRUE(TestWait::until([&] { return !ready.isEmpty(); }));
    // The older walk, had it been answered, has answered once the lanes are idle.
    ASSERT_TRUE(TestWait::lanesIdle());
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.first().first().toString(), u"zet"_s);
    // This call takes the finished result, so it neither returns the placeholder nor starts
    // another walk.
    EXPECT_EQ(source.candidates(Trigger::at, u"zet"_s), (QStringList{u"zeta.md"_s}));
    EXPECT_EQ(ready.count(), 1) << "asking again for the answered query starts no walk";
}

TEST(ComposerCandidateSource, RepeatedQueryListsTheFolderAsItIsNow)
{
    TempHome home;
    const QString cwd = makeProject(home, {u"README.md"_s, u"docs/reader.txt"_s});
    ComposerCandidateSource source({}, cwd);
    QSignalSpy ready(&source, &ComposerCandidateSource::filesReady);
    // Asks twice: the first call starts a walk and the second, after the signal, takes its result.
    // The count is read before the first call so that only a new signal ends the wait.
    const auto answered = [&](const QString& query) {
        const qsizetype before = ready.count();
        source.candidates(Trigger::at, query, {u"shown"_s});
        EXPECT_TRUE(TestWait::until([&] { return ready.count() > before; }));
        return source.candidates(Trigger::at, query);
    };

    EXPECT_EQ(answered(u"rea"_s), (QStringList{u"README.md"_s, u"docs/reader.txt"_s}));
    // Files change between two keystrokes that ask for the same word.
    home.writeFile(u"proj/ready.sh"_s, "x");
    QFile::remove(cwd + u"/docs/reader.txt"_s);
    // The result was used up by the call inside answered(), so the same word starts a new walk and
    // gets the placeholder in the meantime.
    EXPECT_EQ(source.candidates(Trigger::at, u"rea"_s, {u"shown"_s}), (QStringList{u"shown"_s}))
        << "the earlier result is not offered again";
    ASSERT_TRUE(TestWait::until([&] { return ready.count() == 2; }));
    // The new file leads because its path has 8 characters against 9 for README.md, and the
    // removed one is gone.
    EXPECT_EQ(source.candidates(Trigger::at, u"rea"_s), (QStringList{u"ready.sh"_s, u"README.md"_s}));
}
