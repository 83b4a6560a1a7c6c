/*
 * Checks how stored CLI transcripts are located, listed, titled, judged damaged and moved to the
 * trash. Tests work in a temporary home, where TranscriptWriter puts records into the folder
 * derived from a project path, and then ask ClaudeSessionHistory about that folder. The listing
 * takes the project path as registered, the same path with links resolved, and the root that holds
 * the project folders. Several tests place a file just beyond what a quick look covers, so that
 * the listing's shortcuts and the full read are both exercised. Deletion is tested mainly through
 * what it must refuse.
 */
#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/projects/ProjectFolder.h>

#include "agent/TranscriptWriter.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Mixes slashes, a blank, an underscore, a dot and Hangul, the characters that the folder name has
// to replace.
const QString kHangulProject = QStringLiteral("/tmp/x/my proj_1.x/한글");

// Keeps the order of the list, so that one comparison checks both which sessions were found and
// how they were sorted.
QStringList ids(const QList<ResumableSession>& list)
{
    QStringList out;
    for (const auto& s : list)
        out << s.id;
    return out;
}

// Where transcripts lie when neither an account folder nor CLAUDE_CONFIG_DIR says otherwise.
QString defaultRoot(const TempHome& home)
{
    return home.path() + QStringLiteral("/.claude/projects");
}

} // namespace

TEST(TranscriptFolder, NamesFolderLikeTheCli)
{
    // ASCII letters, digits and hyphens stay, and the other characters in these paths become one
    // hyphen per UTF-16 unit. So "/한글" ends as three hyphens, one for the slash and two for the
    // syllables. The mapping cannot be reversed: "my.app" and "my-app" give the same name.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/Users/me/src/my.app"), QStringLiteral("-Users-me-src-my-app")},
        {kHangulProject, QStringLiteral("-tmp-x-my-proj-1-x---")},
        {QStringLiteral("/home/a/b-c/D9"), QStringLiteral("-home-a-b-c-D9")},
        // A character outside the BMP is two UTF-16 units, as the CLI counts it.
        {QStringLiteral("/p/😀"), QStringLiteral("-p---")},
    };
    for (const auto& [cwd, folder] : cases)
        EXPECT_EQ(ClaudeSessionHistory::projectFolderName(cwd), folder) << cwd.toStdString();
}

TEST(TranscriptFolder, RootFollowsTheAccountFolder)
{
    TempHome home;
    EXPECT_EQ(ClaudeSessionHistory::projectsRoot(), defaultRoot(home));
    // An empty account folder must mean the same as no argument, otherwise the root would become
    // "/projects".
    EXPECT_EQ(ClaudeSessionHistory::projectsRoot(QString()), defaultRoot(home));
    const QString account = home.path() + QStringLiteral("/.local/share/vorn/accounts/A1");
    EXPECT_EQ(ClaudeSessionHistory::projectsRoot(account), account + QStringLiteral("/projects"));
    // With no folder of its own the child inherits the application's CLAUDE_CONFIG_DIR.
    home.setEnv("CLAUDE_CONFIG_DIR", QByteArray("/opt/cfg"));
    EXPECT_EQ(ClaudeSessionHistory::projectsRoot(), QStringLiteral("/opt/cfg/projects"));
    // An explicit account folder still wins over the environment variable.
    EXPECT_EQ(ClaudeSessionHistory::projectsRoot(account), account + QStringLiteral("/projects"));
}

TEST(TranscriptListing, NewestFirstOnlyVisibleRegularTranscripts)
{
    TempHome home;
    const QString cwd = QStringLiteral("/work/app");
    const QString root = defaultRoot(home);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TranscriptWriter b(root, cwd, QStringLiteral("b"));
    // The older file is written first and is given yesterday's time, so the expected order a, b
    // cannot come from the order of creation.
    b.user(QStringLiteral("older")).setModified(now.addDays(-1));
    TranscriptWriter a(root, cwd, QStringLiteral("a"));
    a.user(QStringLiteral("newer")).setModified(now);
    TranscriptWriter hidden(root, cwd, QStringLiteral(".x"));
    hidden.user(QStringLiteral("hidden"));
    // Taken from the writer's own path, so the decoys below land in the very folder that is
    // listed.
    const QString folder = QFileInfo(a.path()).absolutePath();
    // The path is made relative to the home, the form in which writeFile is given its target
    // throughout these tests.
    home.writeFile(QDir(home.path()).relativeFilePath(folder + QStringLiteral("/notes.txt")), "{}\n");
    // The next three entries carry the right suffix but are not regular files: a directory, a
    // symbolic link and a named pipe. Opening a pipe for reading blocks until a writer appears, so
    // a listing that tried to read it could hang the test instead of failing it.
    QDir().mkpath(folder + QStringLiteral("/dir.jsonl"));
    QFile::link(a.path(), folder + QStringLiteral("/link.jsonl"));
    ::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.jsonl")).constData(), 0600);

    // The project path is passed twice because no link is involved, so the registered and the
    // resolved path are the same.
    const auto list = ClaudeSessionHistory::sessions(QStringLiteral("app"), cwd, cwd, root);
    ASSERT_EQ(ids(list), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(list[0].title, QStringLiteral("newer"));
    EXPECT_EQ(list[0].alias, QStringLiteral("app"));
    EXPECT_EQ(list[0].cwd, cwd);
    EXPECT_EQ(list[0].path, a.path());
    // Compared in whole seconds, so that a file time stored with less precision than the clock
    // does not fail the test.
    EXPECT_EQ(list[0].lastModified.toSecsSinceEpoch(), now.toSecsSinceEpoch());
}

TEST(TranscriptListing, MissingFolderGivesNothing)
{
    TempHome home;
    EXPECT_TRUE(ClaudeSessionHistory::sessions(QStringLiteral("a"), QStringLiteral("/nowhere"),
                                               QStringLiteral("/nowhere"), defaultRoot(home))
                    .isEmpty());
}

// A project registered through a link (here a link to a link): the CLI files its transcripts under the folder
// it works in, with the links resolved. Those are listed, and so are copies kept under the link's own name
// before, a session found in both once, from the resolved folder; the path of one session is found the same
// way.
TEST(TranscriptListing, AProjectAddedThroughALinkListsWhatTheCliFiledUnderTheResolvedFolder)
{
    TempHome home;
    // The layout makes two hops: code/app points to hop/app, and hop itself points to proj/real,
    // so the path ends at proj/real/app. Resolving just the last component would stop at hop/app
    // and give a wrong folder name.
    const QString real = home.path() + QStringLiteral("/proj/real/app");
    QDir().mkpath(real);
    const QString hop = home.path() + QStringLiteral("/hop");
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/proj/real"), hop));
    QDir().mkpath(home.path() + QStringLiteral("/code"));
    const QString link = home.path() + QStringLiteral("/code/app");
    ASSERT_TRUE(QFile::link(hop + QStringLiteral("/app"), link));
    const QString root = defaultRoot(home);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // The link resolved as on the folder's lane; the names are made from it without a call into the folder.
    const QString resolved = ProjectFolder::realPath(link);
    // The rest of the test relies on this equality, so it is an assertion that stops the test. It
    // also needs the temporary home's own path to be free of links.
    ASSERT_EQ(resolved, real);
    // The order matters: the resolved folder comes first, which is the one preferred below when a
    // session lies in both.
    EXPECT_EQ(ClaudeSessionHistory::projectFolderNames(link, resolved),
              (QStringList{ClaudeSessionHistory::projectFolderName(real),
                           ClaudeSessionHistory::projectFolderName(link)}));
    // When the project is not a link both names are equal and must appear once, or its folder
    // would be read twice.
    EXPECT_EQ(ClaudeSessionHistory::projectFolderNames(real, ProjectFolder::realPath(real)),
              QStringList{ClaudeSessionHistory::projectFolderName(real)});
    // A project folder that no longer exists still yields its one name, so the transcripts filed
    // under it can be found.
    const QString gone = home.path() + QStringLiteral("/gone");
    EXPECT_EQ(ClaudeSessionHistory::projectFolderNames(gone, ProjectFolder::realPath(gone)),
              QStringList{ClaudeSessionHistory::projectFolderName(gone)});

    TranscriptWriter fresh(root, real, QStringLiteral("fresh"));
    fresh.user(QStringLiteral("after the link")).setModified(now);
    TranscriptWriter before(root, link, QStringLiteral("before"));
    before.user(QStringLiteral("kept under the link")).setModified(now.addDays(-2));
    // The same session id is written under both folders, with different text and times, so the
    // assertions can tell which copy was taken.
    TranscriptWriter twinReal(root, real, QStringLiteral("twin"));
    twinReal.user(QStringLiteral("the CLI's copy")).setModified(now.addDays(-1));
    TranscriptWriter twinLink(root, link, QStringLiteral("twin"));
    twinLink.user(QStringLiteral("an old copy")).setModified(now.addDays(-3));

    const auto list =
        ClaudeSessionHistory::sessions(QStringLiteral("app"), link, ProjectFolder::realPath(link), root);
    // The two folders are merged into one order by time: fresh is from now, twin from one day ago,
    // before from two days ago. The linked copy of twin, three days old, must not appear as a
    // fourth entry.
    ASSERT_EQ(ids(list),
              (QStringList{QStringLiteral("fresh"), QStringLiteral("twin"), QStringLiteral("before")}));
    EXPECT_EQ(list[0].path, fresh.path());
    EXPECT_EQ(list[1].path, twinReal.path());
    EXPECT_EQ(list[1].title, QStringLiteral("the CLI's copy"));
    EXPECT_EQ(list[2].path, before.path());
    EXPECT_EQ(list[0].cwd, link) << "the project as registered";

    // The lookup of a single session must agree with the listing above: fresh exists only under
    // the resolved folder, before only under the link's name, and twin comes from the resolved
    // one. If they disagreed, a listed session could open a different file.
    EXPECT_EQ(ClaudeSessionHistory::transcriptPath(root, link, resolved, QStringLiteral("fresh")),
              fresh.path());
    EXPECT_EQ(ClaudeSessionHistory::transcriptPath(root, link, resolved, QStringLiteral("before")),
              before.path());
    EXPECT_EQ(ClaudeSessionHistory::transcriptPath(root, link, resolved, QStringLiteral("twin")),
              twinReal.path());
    EXPECT_EQ(ClaudeSessionHistory::transcriptPath(root, link, resolved, QStringLiteral("new")),
              root + u'/' + ClaudeSessionHistory::projectFolderName(real) + QStringLiteral("/new.jsonl"))
        << "one not written yet: where the CLI will write it";
}

TEST(TranscriptListing, ProjectWithSpaceUnderscoreAndHangulUnderAccountFolder)
{
    TempHome home;
    const QString accountRoot =
        ClaudeSessionHistory::projectsRoot(home.path() + QStringLiteral("/.local/share/vorn/accounts/A1"));
    TranscriptWriter t(accountRoot, kHangulProject, QStringLiteral("5e20f1c3-f46c-4cac-ba02-93e6ff36fa88"));
    t.snapshot().user(QStringLiteral("빌드 고쳐줘"));
    // The writer must file under the name that projectFolderName is expected to give, otherwise
    // the listing below would be looking in another folder.
    EXPECT_EQ(QFileInfo(t.path()).dir().dirName(), QStringLiteral("-tmp-x-my-proj-1-x---"));

    // The root passed in decides which account is searched. The same project queried with the
    // default root must come back empty, so sessions of different accounts do not mix.
    const auto list =
        ClaudeSessionHistory::sessions(QStringLiteral("한글"), kHangulProject, kHangulProject, accountRoot);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, t.sessionId());
    EXPECT_EQ(list[0].title, QStringLiteral("빌드 고쳐줘"));
    // The login user's folder holds nothing for this account.
    EXPECT_TRUE(ClaudeSessionHistory::sessions(QStringLiteral("한글"), kHangulProject, kHangulProject,
                                               defaultRoot(home))
                    .isEmpty());
}

TEST(TranscriptListing, QuickTitles)
{
    TempHome home;
    const QString cwd = QStringLiteral("/w");
    const QString root = defaultRoot(home);
    // Longer than the 60 characters a title may have, so the cut can be seen: 80 go in and 60 are
    // expected back.
    const QString long80 = QString(80, u'가');
    struct Case {
        const char* name;
        std::function<void(TranscriptWriter&)> write;
        QString title;
    };
    // The rows fix an order of preference: a generated title that is not blank, then the first
    // words the user typed, then a placeholder. Titles are trimmed and their line breaks become
    // blanks, so "  Fix\nthe build \n" reads "Fix the build".
    const QList<Case> cases = {
        {"aiTitleCutTo60", [&](TranscriptWriter& t) { t.aiTitle(long80).user(QStringLiteral("hello")); },
         QString(60, u'가')},
        {"blankAiTitleIgnored",
         [](TranscriptWriter& t) { t.aiTitle(QStringLiteral("   \t")).user(QStringLiteral("first words")); },
         QStringLiteral("first words")},
        {"aiTitleLaterInHeadWins",
         [](TranscriptWriter& t) { t.user(QStringLiteral("typed")).aiTitle(QStringLiteral("Generated")); },
         QStringLiteral("Generated")},
        {"lineBreakBecomesBlank", [](TranscriptWriter& t) { t.user(QStringLiteral("  Fix\nthe build \n")); },
         QStringLiteral("Fix the build")},
        {"metaRecordSkipped",
         [](TranscriptWriter& t) {
             // The meta record comes before the real question and would become the title if it
             // were taken for typed text.
             t.snapshot()
                 .meta(QStringLiteral("Base directory for this skill: /x"))
                 .user(QStringLiteral("real ask"));
         },
         QStringLiteral("real ask")},
        {"textBlocksJoined",
         [](TranscriptWriter& t) {
             // The image block between the two texts has no words of its own. It is left out and
             // the texts are joined with a single blank.
             t.userBlocks({TranscriptWriter::text(QStringLiteral("one")),
                           QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}},
                           TranscriptWriter::text(QStringLiteral("two"))});
         },
         QStringLiteral("one two")},
        {"toolResultIsNotUserText",
         [](TranscriptWriter& t) {
             // The output of a tool precedes the question here and must not be mistaken for
             // something the user said.
             t.toolResult(QStringLiteral("toolu_1"), QStringLiteral("output")).user(QStringLiteral("asked"));
         },
         QStringLiteral("asked")},
        {"nothingGivesPlaceholder",
         [](TranscriptWriter& t) {
             // Neither the assistant's reply nor a meta record may serve as a title, so the
             // placeholder remains.
             t.snapshot().assistant({TranscriptWriter::text(QStringLiteral("hi"))}).meta(QStringLiteral("m"));
         },
         QStringLiteral("(제목 없음)")},
        {"garbageLinesSkipped",
         [](TranscriptWriter& t) { t.raw("not json").raw("[1,2]").user(QStringLiteral("after garbage")); },
         QStringLiteral("after garbage")},
    };
    for (const Case& c : cases) {
        // The case name is also the session id. The files of earlier cases stay in the folder, so
        // the listing grows with each round and the entry has to be looked up by id rather than
        // taken from the front.
        TranscriptWriter t(root, cwd, QString::fromLatin1(c.name));
        c.write(t);
        const auto list = ClaudeSessionHistory::sessions(QStringLiteral("w"), cwd, cwd, root);
        const auto it = std::find_if(list.begin(), list.end(), [&](const ResumableSession& s) {
            return s.id == QLatin1String(c.name);
        });
        // Stops before the iterator is dereferenced if the session was not listed.
        ASSERT_NE(it, list.end()) << c.name;
        EXPECT_EQ(it->title, c.title) << c.name;
    }
}

TEST(TranscriptListing, UserTextBeyondQuickReachComesFromFullRead)
{
    TempHome home;
    const QString root = defaultRoot(home);
    TranscriptWriter t(root, QStringLiteral("/w"), QStringLiteral("s"));
    // Puts 650 assistant records before the first user text, which the quick look at the start
    // does not reach. The title must then come from reading further, and must equal what
    // firstUserMessage returns.
    for (int i = 0; i < 650; ++i)
        t.assistant({TranscriptWriter::text(QStringLiteral("step %1").arg(i))});
    t.user(QStringLiteral("late question"));
    const auto list =
        ClaudeSessionHistory::sessions(QStringLiteral("w"), QStringLiteral("/w"), QStringLiteral("/w"), root);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].title, QStringLiteral("late question"));
    EXPECT_EQ(ClaudeSessionHistory::firstUserMessage(t.path()), QStringLiteral("late question"));
}

TEST(TranscriptListing, GeneratedTitleAppendedAtTheEndOfALongTranscript)
{
    TempHome home;
    const QString root = defaultRoot(home);
    TranscriptWriter t(root, QStringLiteral("/w"), QStringLiteral("s"));
    t.user(QStringLiteral("start here"));
    // 400 results of 2000 characters make 800,000 characters of output alone, so the title written
    // after them is far from the start of the file.
    const QString bulk(2000, u'x');
    for (int i = 0; i < 400; ++i) // about 1 MB between head and tail
        t.toolResult(QStringLiteral("toolu_%1").arg(i), bulk);
    // The generated title is not the very last record: a reply follows it, so looking at the final
    // line alone would miss it. It must also win over "start here", which the start of the file
    // offers.
    t.aiTitle(QStringLiteral("Refactor the parser"));
    t.assistant({TranscriptWriter::text(QStringLiteral("done"))});
    const auto list =
        ClaudeSessionHistory::sessions(QStringLiteral("w"), QStringLiteral("/w"), QStringLiteral("/w"), root);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].title, QStringLiteral("Refactor the parser"));
}

TEST(TranscriptListing, OversizedTranscriptListedByItsHead)
{
    TempHome home;
    const QString root = defaultRoot(home);
    TranscriptWriter big(root, QStringLiteral("/w"), QStringLiteral("big"));
    big.user(QStringLiteral("head question"));
    const QString bulk(4000, u'y');
    // A new QFileInfo is made on each pass because the class caches the size, and a reused object
    // could keep the loop running. The loop ends once the file is larger than 9 MiB, after roughly
    // two thousand records.
    while (QFileInfo(big.path()).size() <= 9 * 1024 * 1024)
        big.toolResult(QStringLiteral("toolu"), bulk);
    const auto list =
        ClaudeSessionHistory::sessions(QStringLiteral("w"), QStringLiteral("/w"), QStringLiteral("/w"), root);
    ASSERT_EQ(list.size(), 1);
    // The two calls differ on purpose: the listing still takes a title from the start of the file,
    // while firstUserMessage refuses a file of this size, although its first line holds the
    // answer.
    EXPECT_EQ(list[0].title, QStringLiteral("head question"));
    EXPECT_EQ(ClaudeSessionHistory::firstUserMessage(big.path()), std::nullopt);
}

TEST(TranscriptListing, HugeFileWithoutALineFeedIsListedWithoutReadingItAll)
{
    TempHome home;
    const QString root = defaultRoot(home);
    TranscriptWriter normal(root, QStringLiteral("/w"), QStringLiteral("normal"));
    normal.user(QStringLiteral("ordinary"));
    // A sparse gigabyte of zero bytes: one endless unfinished line, as a binary file or a damaged
    // transcript can be.
    QFile binary(QFileInfo(normal.path()).absolutePath() + QStringLiteral("/binary.jsonl"));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // Resizing an empty file leaves a hole where the file system supports it, so the gigabyte
    // takes hardly any disk space. Reading up to the next line feed would pull the whole gigabyte
    // into memory.
    ASSERT_TRUE(binary.resize(qint64(1) << 30));
    binary.close();

    const auto list =
        ClaudeSessionHistory::sessions(QStringLiteral("w"), QStringLiteral("/w"), QStringLiteral("/w"), root);
    // The binary file is still listed, with the placeholder title, and it must not spoil the
    // ordinary session beside it.
    ASSERT_EQ(list.size(), 2);
    for (const ResumableSession& s : list)
        EXPECT_EQ(s.title, s.id == QLatin1String("normal") ? QStringLiteral("ordinary")
                                                           : QStringLiteral("(제목 없음)"));
}

// The CLI resumes a transcript only from a user, assistant or system record; a file without one is listed
// as damaged, whatever its title, and one with one anywhere (the last line included) is not.
TEST(TranscriptListing, AFileWithoutARecordToResumeFromIsDamaged)
{
    TempHome home;
    const QString cwd = QStringLiteral("/w");
    const QString root = defaultRoot(home);
    // The bytes are computed rather than random, so each run sees the same junk. They range from 0
    // to 250: index 0 gives 13 and index 1 gives 7932 % 251 = 151. Line feeds occur among them, so
    // the junk falls into several lines.
    QByteArray junk(4096, Qt::Uninitialized);
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) % 251);
    // 650 summary lines push the one user record beyond the quick look. A verdict based on the
    // start alone would wrongly call this file damaged.
    QByteArray lateUser;
    for (int i = 0; i < 650; ++i)
        lateUser += "{\"type\":\"summary\",\"summary\":\"s\"}\n";
    lateUser += "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"late\"}}\n";
    // The right type is not enough: a user record without a message, or an assistant record whose
    // message is a plain string, does not count. Junk before a good record does no harm, and a
    // last line without a line feed counts too. In junkThenUser the line feeds are replaced by
    // blanks, so the junk is exactly one line.
    const struct {
        const char* name;
        QByteArray bytes;
        bool damaged;
    } cases[] = {
        {"junk", junk, true},
        {"empty", {}, true},
        {"summaryOnly", "{\"type\":\"summary\",\"summary\":\"x\",\"leafUuid\":\"z\"}\n", true},
        {"titleOnly", "{\"type\":\"ai-title\",\"aiTitle\":\"Fix it\"}\n", true},
        {"userWithoutMessage", "{\"type\":\"user\"}\n{\"type\":\"assistant\",\"message\":\"x\"}\n", true},
        {"junkThenUser",
         junk.left(300).replace('\n', ' ') + "\n" +
             "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"hi\"}}\n",
         false},
        {"assistantOnly",
         "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"yo\"}]}}\n", false},
        {"lastLineWithoutLineFeed", "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"hi\"}}",
         false},
        {"userBeyondQuickReach", lateUser, false},
    };
    for (const auto& c : cases) {
        // The writer serves only to provide the path in the right folder. Opening with WriteOnly
        // truncates the file, so its content is exactly the bytes of the case.
        TranscriptWriter t(root, cwd, QString::fromLatin1(c.name));
        QFile file(t.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
        file.write(c.bytes);
        file.close();
    }
    // A file made by the writer itself serves as a control. It has no row in the table, so the
    // expected value stays false for it below.
    TranscriptWriter written(root, cwd, QStringLiteral("written"));
    written.snapshot().user(QStringLiteral("as the CLI writes it"));

    const auto list = ClaudeSessionHistory::sessions(QStringLiteral("w"), cwd, cwd, root);
    // Damaged files are marked, not hidden: the nine cases and the control must give ten entries.
    ASSERT_EQ(list.size(), qsizetype(std::size(cases)) + 1);
    for (const ResumableSession& s : list) {
        bool expected = false;
        for (const auto& c : cases)
            if (s.id == QLatin1String(c.name))
                expected = c.damaged;
        EXPECT_EQ(s.damaged, expected) << s.id.toStdString();
    }
}

TEST(TranscriptFirstUserMessage, UnreadableOrInvalidGivesNothing)
{
    TempHome home;
    EXPECT_EQ(ClaudeSessionHistory::firstUserMessage(home.path() + QStringLiteral("/missing.jsonl")),
              std::nullopt);
    // The first line is good, but the second holds the bytes FF FE, which cannot occur in UTF-8.
    // The file is refused as a whole instead of yielding "ok".
    const QString bad = home.writeFile(QStringLiteral("bad.jsonl"),
                                       "{\"type\":\"user\",\"message\":{\"content\":\"ok\"}}\n\xff\xfe\n");
    EXPECT_EQ(ClaudeSessionHistory::firstUserMessage(bad), std::nullopt);
    // The first record is marked as meta and is passed over. The second gives its content as a
    // list of blocks instead of a string, and both forms must be understood.
    const QString meta = home.writeFile(
        QStringLiteral("meta.jsonl"),
        "{\"type\":\"user\",\"isMeta\":true,\"message\":{\"content\":\"skill text\"}}\n"
        "{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"mine\"}]}}\n");
    EXPECT_EQ(ClaudeSessionHistory::firstUserMessage(meta), QStringLiteral("mine"));
}

TEST(TranscriptDelete, MovesTranscriptToTheTrash)
{
    TempHome home;
    const QString root = defaultRoot(home);
    TranscriptWriter t(root, kHangulProject, QStringLiteral("s1"));
    t.user(QStringLiteral("bye"));
    // The check on its own must agree with deleteFile for the same path and root.
    ASSERT_TRUE(ClaudeSessionHistory::isDeletableSessionFile(t.path(), root));
    ASSERT_TRUE(ClaudeSessionHistory::deleteFile(t.path(), root));
    EXPECT_FALSE(QFileInfo::exists(t.path()));
    // The file is moved, not erased: it keeps its name in the files folder of the trash under the
    // data home, so the user can bring it back.
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/s1.jsonl")));
}

TEST(TranscriptDelete, RefusesWhatIsNotATranscriptInsideTheRoot)
{
    TempHome home;
    const QString root = defaultRoot(home);
    TranscriptWriter t(root, QStringLiteral("/w"), QStringLiteral("keep"));
    t.user(QStringLiteral("x"));
    const QString folder = QFileInfo(t.path()).absolutePath();
    // A real .jsonl file, but outside the root. It is the target of both linkOut and the dotted
    // path below.
    const QString outside = home.writeFile(QStringLiteral("elsewhere/out.jsonl"), "{}\n");
    const QString link = folder + QStringLiteral("/link.jsonl");
    // This link points to a valid transcript inside the root and is refused all the same, because
    // the entry itself is not a regular file.
    QFile::link(t.path(), link);
    const QString linkOut = folder + QStringLiteral("/linkout.jsonl");
    QFile::link(outside, linkOut);
    const QString dir = folder + QStringLiteral("/x.jsonl");
    QDir().mkpath(dir);
    const QString text =
        home.writeFile(QDir(home.path()).relativeFilePath(folder + QStringLiteral("/notes.txt")), "{}\n");
    // The text of this path begins with the root, yet the three steps up lead from the project
    // folder through projects and .claude to the home, and on to the outside file. Comparing the
    // beginning of the path alone would let it through.
    const QString dotted = folder + QStringLiteral("/../../../elsewhere/out.jsonl");
    // The last two rows are a file that does not exist and an empty path, and both must simply
    // return false.
    const QString cases[] = {
        outside, link, linkOut, dir, text, dotted, folder + QStringLiteral("/none.jsonl"), QString()};
    for (const QString& path : cases) {
        EXPECT_FALSE(ClaudeSessionHistory::deleteFile(path, root)) << path.toStdString();
    }
    // Even a genuine transcript is refused when the root it is checked against does not exist.
    EXPECT_FALSE(ClaudeSessionHistory::deleteFile(t.path(), home.path() + QStringLiteral("/no-such-root")));
    // QFileInfo::exists follows links and is false for a broken one, so isSymLink is asked as
    // well. A link then counts as kept whatever became of its target.
    for (const QString& path : {outside, link, linkOut, dir, text, t.path()})
        EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
    // The trash folder may be missing or may exist empty. It fails the test only when there is
    // something in it.
    EXPECT_FALSE(QDir(home.dataHome() + QStringLiteral("/Trash/files")).exists() &&
                 !QDir(home.dataHome() + QStringLiteral("/Trash/files")).isEmpty());
}
