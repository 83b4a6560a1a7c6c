/*
 * Checks how AttachmentCache prunes old attachments and how it turns clipboard data into files to
 * attach. The plan test runs prunePlan on made-up file lists with no disk involved, and the launch
 * test then runs the real pruning over a temporary home. The paste tests feed QMimeData to
 * savePastedImage and attachablePaths and look at the names, bytes and modes that result. Tests
 * that depend on the time install a ManualClock through the shared Clock instance and set it back
 * to null before that clock leaves scope.
 */
#include <core/process/Clock.h>
#include <core/storage/AttachmentCache.h>

#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using AttachmentCache::CachedFile;

namespace {

// The fixed present from which the pruning tests count ages back, so their results do not depend
// on the day they run.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Encodes a small red image in memory. The uneven 4 by 3 size lets a later check tell that width
// and height survived a conversion.
QByteArray imageBytes(const char* format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Sets an entry's modification time without following a symbolic link.
void setModified(const QString& path, const QDateTime& when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    // The first entry is the access time and the second the modification time. Both are whole
    // seconds with no microseconds, which loses nothing for times counted from kNow.
    struct timeval times[2] = {{static_cast<time_t>(ms / 1000), 0}, {static_cast<time_t>(ms / 1000), 0}};
    ::lutimes(QFile::encodeName(path).constData(), times);
}

} // namespace

TEST(AttachmentCache, PrunePlanBoundaries)
{
    // Sizes in the table are written relative to the limit, so the cases still hold if the limit
    // changes.
    const qint64 limit = AttachmentCache::maxTotalBytes;
    auto at = [](qint64 secondsAgo) { return kNow.addSecs(-secondsAgo); };
    struct Case {
        const char* name;
        QList<CachedFile> files;
        QStringList plan;
    };
    // Seven days are 7 × 86,400 = 604,800 seconds, hence the pair on either side of that age. In
    // the case with "mid", the total is limit + 10: dropping "oldest" leaves limit + 5, still too
    // much, so "mid" goes as well and 5 bytes remain. In the last case the stale pair is set aside
    // first. What is left is limit + 1, so "older", at six seconds, goes before "big", at five.
    const QList<Case> cases = {
        {"exactly seven days old is kept, a second more is stale",
         {{"a", at(604'800), 1}, {"b", at(604'801), 1}, {"c", at(0), 1}},
         {"b"}},
        {"exactly the size limit is kept", {{"a", at(30), limit - 10}, {"b", at(20), 10}}, {}},
        {"one byte over: the oldest goes", {{"new", at(10), 10}, {"old", at(30), limit - 9}}, {"old"}},
        {"an oldest file smaller than the excess takes the next with it",
         {{"mid", at(20), limit}, {"oldest", at(30), 5}, {"newest", at(10), 5}},
         {"oldest", "mid"}},
        {"stale files do not count towards the size",
         {{"stale", at(700'000), limit}, {"fresh", at(10), limit}},
         {"stale"}},
        {"equal times keep their listed order",
         {{"x", at(50), limit}, {"y", at(50), limit}, {"z", at(50), 1}},
         {"x", "y"}},
        {"stale paths first, then size, oldest first",
         {{"s2", at(900'000), 1}, {"big", at(5), limit}, {"s1", at(800'000), 1}, {"older", at(6), 1}},
         {"s2", "s1", "older"}},
    };
    // The lists are compared in order, so a plan with the right paths in the wrong sequence fails
    // too.
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentCache::prunePlan(c.files, kNow), c.plan) << c.name;
}

TEST(AttachmentCache, PruneAtLaunchDeletesOnlyWhatThePlanNames)
{
    TempHome home;
    ManualClock clock(kNow);
    Clock::setInstance(&clock);
    const QString dir = AttachmentCache::directory();
    // The files below are written with paths relative to the home. This check ties those paths to
    // the folder that the pruning will visit.
    EXPECT_EQ(dir, home.cacheHome() + QStringLiteral("/vorn/attachments"));
    // Eight days is one day past the age limit, so age alone would condemn each entry given this
    // time.
    const QDateTime old = kNow.addDays(-8);

    const QString stale = home.writeFile(QStringLiteral(".cache/vorn/attachments/stale.png"), "x");
    const QString fresh = home.writeFile(QStringLiteral(".cache/vorn/attachments/fresh.png"), "x");
    const QString hidden = home.writeFile(QStringLiteral(".cache/vorn/attachments/.hidden"), "x");
    home.writeFile(QStringLiteral(".cache/vorn/attachments/oldfolder/inner.png"), "x");
    const QString outside = home.writeFile(QStringLiteral("keep/precious.txt"), "x");
    // Links to a folder outside the cache. Following the link while deleting would destroy
    // precious.txt.
    QFile::link(home.path() + QStringLiteral("/keep"), dir + QStringLiteral("/link-to-folder"));
    QFile::link(home.path() + QStringLiteral("/nowhere"), dir + QStringLiteral("/broken-link"));
    // Times are set after the entries exist, because creating a file inside a folder renews that
    // folder's own modification time. The link's target is made old as well, so the link counts as
    // stale whether its own time or the target's is read.
    for (const QString& path :
         {stale, hidden, dir + QStringLiteral("/oldfolder/inner.png"), dir + QStringLiteral("/oldfolder"),
          home.path() + QStringLiteral("/keep"), dir + QStringLiteral("/link-to-folder"),
          dir + QStringLiteral("/broken-link")})
        setModified(path, old);
    setModified(fresh, kNow.addSecs(-60));

    {
        // The pruning runs on a pool thread at low priority and gives that thread back as it found it,
        // without a word on the log.
        const LogCapture log;
        // Waiting for the future is needed before the log and the folder are examined, as the
        // deletion happens on another thread.
        AttachmentCache::pruneAtLaunch().waitForFinished();
        EXPECT_EQ(log.lines(), QStringList());
    }
    // The clock is a local object, so the shared pointer to it is dropped before the test ends.
    Clock::setInstance(nullptr);

    // Hidden brings in the dot file, and System is needed for QDir to list a link whose target
    // does not exist.
    const QStringList left = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The hidden file and the broken link stay although both are eight days old, while the old
    // folder goes together with its contents.
    EXPECT_EQ(left, (QStringList{QStringLiteral(".hidden"), QStringLiteral("broken-link"),
                                 QStringLiteral("fresh.png")}));
    EXPECT_TRUE(QFile::exists(outside)); // the link went, not what it pointed at
}

TEST(AttachmentCache, PastedImagesBecomeOwnerOnlyPngFiles)
{
    TempHome home;
    // Local time, because the stamp in the file name is local: 9:05:07 must appear as 090507 in
    // whatever zone the test runs.
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7), Qt::LocalTime));
    Clock::setInstance(&clock);
    // The folder is not created here, so the first save has to make it.
    const QString folder = home.path() + QStringLiteral("/att");

    QMimeData png;
    const QByteArray pngBytes = imageBytes("PNG");
    png.setData(QStringLiteral("image/png"), pngBytes);
    // The result has two layers: the outer one holds an error when saving failed, the inner one is
    // empty when the data has no image. Both cases record a test failure and come back as an empty
    // path.
    const auto saved = [&](const QMimeData& data, const QString& prefix) {
        const auto result = AttachmentCache::savePastedImage(data, folder, prefix);
        EXPECT_TRUE(result && *result) << (result ? "no image" : result.error().toStdString());
        return result && *result ? **result : QString();
    };
    const QString first = saved(png, QStringLiteral("pasted"));
    const QString second = saved(png, QStringLiteral("pasted"));
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    EXPECT_NE(first, second); // the same second never reuses a name
    EXPECT_EQ(TempHome::readFile(second), pngBytes);
    const QRegularExpression pattern(QStringLiteral("^pasted-20260310-090507-[0-9A-F]{4}\\.png$"));
    EXPECT_TRUE(pattern.match(QFileInfo(first).fileName()).hasMatch()) << first.toStdString();
    // Data that is already PNG is stored byte for byte, not decoded and encoded again.
    EXPECT_EQ(TempHome::readFile(first), pngBytes);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QMimeData bmp;
    bmp.setData(QStringLiteral("image/bmp"), imageBytes("BMP"));
    // A prefix with no usable character falls back to "attach", and the BMP data is converted, as
    // the PNG signature and the unchanged size show.
    const QString converted = saved(bmp, QStringLiteral("!!!"));
    EXPECT_TRUE(QFileInfo(converted).fileName().startsWith(QStringLiteral("attach-20260310-090507-")));
    EXPECT_TRUE(TempHome::readFile(converted).startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(QImage(converted).size(), QSize(4, 3));

    QMimeData qimage;
    // An image object without encoded bytes. Its pixels are left unset, so the check asks just for
    // a saved path.
    qimage.setImageData(QImage(2, 2, QImage::Format_ARGB32));
    EXPECT_FALSE(saved(qimage, QStringLiteral("pasted")).isEmpty());

    QMimeData text;
    text.setText(QStringLiteral("no image"));
    // Having no image is a success that holds nothing, not an error.
    EXPECT_EQ(AttachmentCache::savePastedImage(text, folder, QStringLiteral("pasted")), std::nullopt);
    Clock::setInstance(nullptr);
}

TEST(AttachmentCache, APastedImageNeverReplacesAFileOfTheSameName)
{
    TempHome home;
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7), Qt::LocalTime));
    Clock::setInstance(&clock);
    // Every name this second can take already exists, empty.
    const QString folder = home.path() + QStringLiteral("/att");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray stem = QFile::encodeName(folder) + "/pasted-20260310-090507-";
    // The name ends in four upper-case hex digits, so ids 0 to 0xFFFF cover all 65,536 names; id
    // 10, for example, becomes 000A.
    for (int id = 0; id <= 0xFFFF; ++id) {
        const int fd = ::open(stem + QByteArray::number(id, 16).rightJustified(4, '0').toUpper() + ".png",
                              O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    QMimeData png;
    png.setData(QStringLiteral("image/png"), imageBytes("PNG"));
    // With no free name the outer result is an error, unlike the empty success for data without an
    // image.
    EXPECT_FALSE(AttachmentCache::savePastedImage(png, folder, QStringLiteral("pasted")));
    Clock::setInstance(nullptr);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    // The count shows that no file was added or lost, and the zero sizes that none was
    // overwritten. The count also matters because the size check would pass on an empty list.
    EXPECT_EQ(files.size(), 0x10000);
    EXPECT_TRUE(std::all_of(files.begin(), files.end(), [](const QFileInfo& f) { return f.size() == 0; }));
}

TEST(AttachmentCache, AttachablePaths)
{
    TempHome home;
    const QString folder = home.path() + QStringLiteral("/att");
    const QString a = home.writeFile(QStringLiteral("docs/a.txt"), "a");
    const QString b = home.writeFile(QStringLiteral("docs/b.txt"), "b");
    const QString docs = home.path() + QStringLiteral("/docs");

    QMimeData filesAndImage;
    // Of these five, the folder, the missing file and the web address are dropped, and the two
    // existing files keep their order.
    filesAndImage.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(docs),
                           QUrl::fromLocalFile(home.path() + QStringLiteral("/gone.txt")),
                           QUrl::fromLocalFile(b), QUrl(QStringLiteral("https://example.org/x.png"))});
    filesAndImage.setData(QStringLiteral("image/png"), imageBytes("PNG"));
    EXPECT_EQ(AttachmentCache::attachablePaths(filesAndImage, folder), (QStringList{a, b}));
    // The image that came along must not be saved when there are files to attach.
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).isEmpty());

    QMimeData onlyFolder;
    onlyFolder.setUrls({QUrl::fromLocalFile(docs)});
    onlyFolder.setData(QStringLiteral("image/png"), imageBytes("PNG"));
    // A folder alone yields nothing, and the image beside it is not used as a substitute.
    EXPECT_EQ(AttachmentCache::attachablePaths(onlyFolder, folder), std::nullopt);

    QMimeData image;
    image.setData(QStringLiteral("image/png"), imageBytes("PNG"));
    const auto saved = AttachmentCache::attachablePaths(image, folder);
    ASSERT_TRUE(saved && saved->size() == 1);
    // With no URLs at all, the image is saved into the folder and its new path is returned.
    EXPECT_TRUE(saved->at(0).startsWith(folder + QStringLiteral("/pasted-")));

    QMimeData nothing;
    nothing.setText(QStringLiteral("plain"));
    EXPECT_EQ(AttachmentCache::attachablePaths(nothing, folder), std::nullopt);
}
