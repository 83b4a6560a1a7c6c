/*
 * Runs the Markdown file writer on real files in a temporary home, then checks the path and text
 * helpers of DocumentPaths. A path first goes through target(), which follows links and gives a
 * resolved path or an unresolved result; write() then saves to a path, either atomically or in
 * place. The checks look past the saved text, at permissions, link counts, leftover files and the
 * links themselves. Expected paths start from the canonical form of the home folder, because the
 * home may itself lie behind a link.
 */
#include "support/TempHome.h"

#include <markdown/DocumentPaths.h>
#include <markdown/MarkdownFileWriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Target = MarkdownFileWriter::Target;
using MarkdownFileWriter::WriteMode;

namespace {

void PrintTarget(const Target& t, std::ostream* os)
{
    *os << (t.kind == Target::Kind::resolved ? "resolved " : "unresolved ") << t.url.toStdString() << ' '
        << t.hops;
}

// A chain of `length` links ending at a regular file: link1 -> link2 -> ... -> file.md.
QString chain(const TempHome& home, int length)
{
    // Links are made from the far end back. For a length of 2, link2 points at file.md, link1
    // points at link2, and link1 is returned.
    const QString file = home.writeFile(u"chain/file.md"_s, "x");
    QString next = file;
    for (int i = length; i >= 1; --i) {
        const QString link = home.path() + u"/chain/link%1"_s.arg(i);
        QFile::link(next, link);
        next = link;
    }
    return next;
}

mode_t modeOf(const QString& path)
{
    // Zeroed so that a failed stat yields mode 0, which matches no mode expected here.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Drops the file type bits, so a regular file's 0100640 compares as 0640.
    return st.st_mode & 07777;
}

} // namespace

void PrintTo(const Target& t, std::ostream* os)
{
    PrintTarget(t, os);
}

TEST(MarkdownFileWriter, LinkChainsResolveToTheFileWithinEightHops)
{
    TempHome home;
    // canonicalFilePath() returns an empty string for a missing path, so it is asked about the
    // home folder and the rest is appended.
    const QString file = QFileInfo(home.path()).canonicalFilePath() + u"/chain/file.md"_s;
    EXPECT_EQ(MarkdownFileWriter::target(chain(home, 2)), Target::resolved(file));
    // QFile::link does not overwrite. If link2 still pointed at file.md, the next chain would
    // again be 2 hops long instead of 8.
    QDir(home.path() + u"/chain"_s).removeRecursively();
    EXPECT_EQ(MarkdownFileWriter::target(chain(home, 8)), Target::resolved(file));
    QDir(home.path() + u"/chain"_s).removeRecursively();
    // The ninth link is one too many; the result carries the 8 hops that were followed.
    EXPECT_EQ(MarkdownFileWriter::target(chain(home, 9)), Target::unresolved(8));
}

TEST(MarkdownFileWriter, RelativeLinkIsReadFromTheLinksOwnFolder)
{
    TempHome home;
    home.writeFile(u"docs/real.md"_s, "x");
    home.writeFile(u"real.md"_s, "decoy in the current folder");
    // Makes the decoy the file that a bare "real.md" would open, so reading the link from the
    // current folder gives a wrong path.
    QDir::setCurrent(home.path());
    QFile::link(u"real.md"_s, home.path() + u"/docs/alias.md"_s);
    const QString canonical = QFileInfo(home.path()).canonicalFilePath();
    EXPECT_EQ(MarkdownFileWriter::target(home.path() + u"/docs/alias.md"_s),
              Target::resolved(canonical + u"/docs/real.md"_s));
}

// docs is a link to a folder elsewhere, and docs/a.md a relative link "../shared/a.md": the kernel reads the
// shared/a.md beside the real docs folder, never the one beside the link.
TEST(MarkdownFileWriter, DotDotAfterALinkedFolderClimbsOutOfTheLinksDestination)
{
    TempHome home;
    const QString read = home.writeFile(u"real/sub/shared/a.md"_s, "the file that was read");
    const QString beside = home.writeFile(u"p/shared/a.md"_s, "an unrelated file");
    QDir().mkpath(home.path() + u"/real/sub/docs"_s);
    QFile::link(u"../shared/a.md"_s, home.path() + u"/real/sub/docs/a.md"_s);
    // Shortening p/docs/../shared/a.md as text would give p/shared/a.md, the unrelated file.
    // Following the link first leads to real/sub/docs, and ".." from there to real/sub.
    QFile::link(home.path() + u"/real/sub/docs"_s, home.path() + u"/p/docs"_s);
    const QString expected = QFileInfo(read).canonicalFilePath();
    for (const QString& path : {home.path() + u"/p/docs/a.md"_s, home.path() + u"/p/docs/../shared/a.md"_s}) {
        // The first round leaves "saved" in this file, so the text is put back before the second
        // path is tried.
        home.writeFile(u"real/sub/shared/a.md"_s, "the file that was read");
        ASSERT_EQ(TempHome::readFile(path), "the file that was read");
        const Target target = MarkdownFileWriter::target(path);
        EXPECT_EQ(target, Target::resolved(expected)) << path.toStdString();
        ASSERT_TRUE(MarkdownFileWriter::write(target.url, "saved", WriteMode::atomic));
        EXPECT_EQ(TempHome::readFile(path), "saved");
    }
    EXPECT_EQ(TempHome::readFile(beside), "an unrelated file");
    // An atomic save replaces a directory entry. Done on the link's own path it would turn the
    // link into a regular file, which is why write() is given the resolved path.
    EXPECT_TRUE(QFileInfo(home.path() + u"/real/sub/docs/a.md"_s).isSymLink());
}

TEST(MarkdownFileWriter, LoopsAreUnresolvedAndDanglingLinksResolveToTheirDestination)
{
    TempHome home;
    const QString a = home.path() + u"/a.md"_s;
    const QString b = home.path() + u"/b.md"_s;
    QFile::link(b, a);
    QFile::link(a, b);
    // A loop has no end to reach, so it gives the same result as a chain that is too long.
    EXPECT_EQ(MarkdownFileWriter::target(a), Target::unresolved(8));
    QFile::link(home.path() + u"/gone.md"_s, home.path() + u"/dangling.md"_s);
    const QString canonical = QFileInfo(home.path()).canonicalFilePath();
    EXPECT_EQ(MarkdownFileWriter::target(home.path() + u"/dangling.md"_s),
              Target::resolved(canonical + u"/gone.md"_s));
    // A path with nothing there yet is written where it is.
    EXPECT_EQ(MarkdownFileWriter::target(home.path() + u"/new.md"_s),
              Target::resolved(canonical + u"/new.md"_s));
}

TEST(MarkdownFileWriter, AtomicWriteKeepsPermissionsAndLeavesNoTemporaryFile)
{
    TempHome home;
    const QString file = home.writeFile(u"notes/a.md"_s, "old");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    ASSERT_TRUE(MarkdownFileWriter::write(file, "new\r\ntext", WriteMode::atomic));
    EXPECT_EQ(TempHome::readFile(file), "new\r\ntext");
    EXPECT_EQ(modeOf(file), mode_t(0640));
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // also fail this.
    EXPECT_EQ(QDir(home.path() + u"/notes"_s).entryList(QDir::Files | QDir::Hidden), QStringList{u"a.md"_s});
}

// A name of 254 bytes leaves no room to add a temporary suffix to it.
TEST(MarkdownFileWriter, AFileWithTheLongestNameCanStillBeReplacedAtomically)
{
    TempHome home;
    // 84 syllables of three UTF-8 bytes are 252 bytes, and ".md" brings the name to 255, the usual
    // limit for one file name.
    const QString name = QString(84, u'가') + u".md"_s;
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    const QString file = home.writeFile(u"notes/"_s + name, "old");
    ASSERT_EQ(TempHome::readFile(file), "old");
    const auto written = MarkdownFileWriter::write(file, "new", WriteMode::atomic);
    ASSERT_TRUE(written) << written.error().message.toStdString();
    EXPECT_EQ(TempHome::readFile(file), "new");
    EXPECT_EQ(QDir(home.path() + u"/notes"_s).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST(MarkdownFileWriter, InPlaceWriteKeepsEveryHardLinkShowingTheNewText)
{
    TempHome home;
    // The old text is 22 bytes and the new one 5, so a write that did not shorten the file would
    // leave the old tail behind.
    const QString file = home.writeFile(u"a.md"_s, "a much longer old text");
    const QString other = home.path() + u"/b.md"_s;
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(MarkdownFileWriter::hardLinkCount(file), 2);
    // Replacing the file would give a.md new contents under a new inode and leave b.md with the
    // old text, so a count of 2 calls for writing in place.
    ASSERT_EQ(MarkdownFileWriter::modeFor(2), WriteMode::inPlace);
    ASSERT_TRUE(MarkdownFileWriter::write(file, "short", WriteMode::inPlace));
    EXPECT_EQ(TempHome::readFile(other), "short");
    EXPECT_EQ(MarkdownFileWriter::hardLinkCount(file), 2);
    // A missing file counts as 1, the same as a file with a single name.
    EXPECT_EQ(MarkdownFileWriter::hardLinkCount(home.path() + u"/absent.md"_s), 1);
}

TEST(MarkdownFileWriter, WriteIntoAMissingFolderFailsWithAKoreanReasonAndCreatesNothing)
{
    TempHome home;
    const QString file = home.path() + u"/gone/a.md"_s;
    const auto written = MarkdownFileWriter::write(file, "x", WriteMode::atomic);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, u"파일이나 폴더가 없습니다"_s);
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/gone"_s));
}

TEST(MarkdownFileWriter, NewFileNeverReplacesWhatIsThere)
{
    TempHome home;
    const QString taken = home.writeFile(u"side.unsaved"_s, "earlier");
    EXPECT_FALSE(MarkdownFileWriter::writeNew(taken, "later", 0600));
    EXPECT_EQ(TempHome::readFile(taken), "earlier");
    const QString fresh = home.path() + u"/fresh.unsaved"_s;
    ASSERT_TRUE(MarkdownFileWriter::writeNew(fresh, "later", 0640));
    EXPECT_EQ(TempHome::readFile(fresh), "later");
    // A count of 1 shows that no second name for the new file was left behind.
    EXPECT_EQ(MarkdownFileWriter::hardLinkCount(fresh), 1);
    EXPECT_EQ(modeOf(fresh), mode_t(0640));
}

TEST(MarkdownFileWriter, AHeadEndsAtTheLastWholeLineWithinItsBudgetAndKnowsTheFilesSize)
{
    TempHome home;
    const struct {
        const char* name;
        QByteArray bytes;
        // A file of up to this many bytes is read whole, whatever headBytes says: 6 bytes with a
        // budget of 6 come back complete although headBytes is 2.
        qint64 budget;
        // Bytes taken from a file over the budget. In "cut inside a line", 12 of 19 bytes end
        // within the second line, so only the first line's 8 bytes are kept.
        qint64 headBytes;
        QString text;
        qint64 totalBytes;
    } cases[] = {
        {"fits", "가\nb\n", 16, 16, u"가\nb\n"_s, 6},
        {"fills the budget exactly", "ab\ncd\n", 6, 2, u"ab\ncd\n"_s, 6},
        {"one byte over", "ab\ncd\ne", 6, 6, u"ab\ncd\n"_s, 7},
        {"cut inside a line", "첫 줄\n둘째 줄\n", 12, 12, u"첫 줄\n"_s, 19},
        // One long line: the character whose bytes were cut off is dropped, not decoded as garbage.
        {"one long line cut inside a character", "가나다라", 7, 7, u"가나"_s, 12},
        // Larger than the budget: only the smaller head is read.
        {"over the budget, only the head", "ab\ncd\nef\ngh\n", 8, 4, u"ab\n"_s, 12},
        {"empty", "", 8, 8, QString(), 0},
    };
    for (const auto& c : cases) {
        const QString path = home.writeFile(u"head.md"_s, c.bytes);
        const auto head = MarkdownFileWriter::readUtf8Head(path, c.budget, c.headBytes);
        ASSERT_TRUE(head) << c.name;
        EXPECT_EQ(head->text, c.text) << c.name;
        // readBytes counts the bytes of the text that was kept, not those fetched: 6 rather than 7
        // for the long line cut inside a character.
        EXPECT_EQ(head->readBytes, c.text.toUtf8().size()) << c.name;
        EXPECT_EQ(head->totalBytes, c.totalBytes) << c.name;
        EXPECT_EQ(head->isCut(), c.totalBytes > head->readBytes) << c.name;
    }

    // Bytes that are not UTF-8 inside the head fail the read and say so in Korean.
    const QString junk = home.writeFile(u"junk.md"_s, QByteArray("ok\n\xff\xfe\x80 board\n"));
    const auto bad = MarkdownFileWriter::readUtf8Head(junk, 1024);
    ASSERT_FALSE(bad);
    EXPECT_EQ(MarkdownFileWriter::readFailureText(bad.error()), u"UTF-8 텍스트가 아닙니다"_s);
    const auto missing = MarkdownFileWriter::readUtf8Head(home.path() + u"/absent.md"_s, 1024);
    ASSERT_FALSE(missing);
    EXPECT_EQ(MarkdownFileWriter::readFailureText(missing.error()), u"파일이 없습니다"_s);
}

TEST(DocumentPaths, FingerprintFolderPartsAndDistances)
{
    // Fixed values pin the algorithm: a change to it would give the same path a different
    // fingerprint.
    EXPECT_EQ(DocumentPaths::pathFingerprint(u"abc"_s), u"e71fa219"_s);
    EXPECT_EQ(DocumentPaths::pathFingerprint(QString()), u"cbf29ce4"_s);
    EXPECT_EQ(DocumentPaths::pathFingerprint(u"/p/docs/issues/a.md"_s), u"a8595507"_s);
    // A bare name has an empty folder, which is distinct from the root, and a trailing slash does
    // not count as a level of its own.
    const std::pair<QString, QString> folders[] = {{u"/a/b.md"_s, u"/a"_s},
                                                   {u"/b.md"_s, u"/"_s},
                                                   {u"b.md"_s, u""_s},
                                                   {u"/"_s, u"/"_s},
                                                   {u"/a/b/"_s, u"/a"_s}};
    for (const auto& [path, folder] : folders)
        EXPECT_EQ(DocumentPaths::folderPart(path), folder) << path.toStdString();
    // Counts the steps up from the first path. An unrelated folder yields the distance to the
    // root, so the number alone does not prove an ancestor.
    EXPECT_EQ(DocumentPaths::ancestorDistance(u"/a/b/c"_s, u"/a"_s), 2);
    EXPECT_EQ(DocumentPaths::ancestorDistance(u"/a/b/c"_s, u"/a/b/c"_s), 0);
    EXPECT_EQ(DocumentPaths::ancestorDistance(u"/a/b"_s, u"/x"_s), 2); // the root, never met
    EXPECT_EQ(DocumentPaths::describeErrno(ENOENT), u"errno 2 No such file or directory"_s);
    EXPECT_EQ(DocumentPaths::describeErrno(99999), u"errno 99999 알 수 없는 오류"_s);
    // Counts what a reader sees as characters: the accent joins its "e" and the skin tone its
    // thumb, so 8 UTF-16 units make 4.
    EXPECT_EQ(DocumentPaths::characterCount(u"한글e\u0301👍🏽"_s), 4);
    // Canonical equivalence wherever the texts differ, next to the ASCII that bounds the compared stretch.
    const QString pad = QString(300, u'x') + u"\n- "_s;
    const struct {
        QString a;
        QString b;
        bool same;
    } texts[] = {
        {u"e\u0301"_s, u"\u00e9"_s, true},
        {pad + u"caf\u00e9 "_s + pad, pad + u"cafe\u0301 "_s + pad, true},
        {pad + u"e"_s, pad + u"e\u0301"_s, false},
        {pad + u"e\u0301"_s + pad, pad + u"e\u0302"_s + pad, false},
        {u"한글 "_s + pad, u"\u1112\u1161\u11ab글 "_s + pad, true},
        {pad + u"한"_s, pad + u"하"_s, false},
        {pad, pad + u"a"_s, false},
    };
    for (const auto& t : texts) {
        // Both orders are checked, since either text may be the longer or the decomposed one. The
        // message shows the last 8 characters to leave out most of the padding.
        EXPECT_EQ(DocumentPaths::sameText(t.a, t.b), t.same) << t.a.right(8).toStdString();
        EXPECT_EQ(DocumentPaths::sameText(t.b, t.a), t.same) << t.b.right(8).toStdString();
    }
}
