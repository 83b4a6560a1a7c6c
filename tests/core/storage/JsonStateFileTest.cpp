/*
 * Checks how JsonStateFile encodes, writes and reads JSON files, and what it reports when a step
 * fails. Most tests write into a temporary home and then compare the bytes, the permissions or the
 * files left in the folder. Failures are real where possible: a folder in the way, a file used as
 * a folder, or a process limit on file size. Two seams cover the rest, a device that refuses data
 * past a limit and a write function that looks at the system in the middle of a commit.
 */
#include <core/storage/JsonStateFile.h>

#include "support/TempHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A device that accepts `limit` bytes and then fails.
class FailingDevice : public QBuffer {
public:
    // Opens itself, so a test can hand the device straight to serialise.
    explicit FailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        // A chunk that would cross the limit is refused whole, not cut short. With a limit of 10,
        // a first chunk of 11 bytes stores nothing and returns -1.
        if (pos() + len > m_limit) {
            // This text is what serialise is expected to pass on in its error.
            setErrorString(QStringLiteral("disk full"));
            return -1;
        }
        return QBuffer::writeData(data, len);
    }

private:
    qint64 m_limit;
};

// Writes 4 KiB under a file-size limit of 64 bytes, which makes the write fail part-way, even for root.
std::expected<void, JsonStateFile::WriteError> writeOverSizeLimit(const QString& path)
{
    // Passing the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error instead.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Copying the old limits and lowering just the soft one leaves the hard limit alone, so an
    // unprivileged process can raise the soft limit again afterwards.
    rlimit small = previous;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is held until the limit and the handler are restored. Both apply to the whole
    // process, so assertions in the caller must not run under them.
    auto result =
        JsonStateFile::write(path, QJsonObject{{QStringLiteral("new"), QString(4096, QLatin1Char('n'))}});
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

} // namespace

TEST(JsonStateFile, WritesPrettySortedKeys)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/state/a.json");
    // The keys are given out of order on purpose: the file has to list them as alpha, mid, zeta.
    QJsonObject obj{{QStringLiteral("zeta"), 1},
                    {QStringLiteral("alpha"), QJsonArray{1, 2}},
                    {QStringLiteral("mid"), true}};
    ASSERT_TRUE(JsonStateFile::write(path, obj));
    // The whole file as written by hand: four-space indents, one member per line, a final line feed.
    EXPECT_EQ(TempHome::readFile(path), QByteArray("{\n"
                                                   "    \"alpha\": [\n"
                                                   "        1,\n"
                                                   "        2\n"
                                                   "    ],\n"
                                                   "    \"mid\": true,\n"
                                                   "    \"zeta\": 1\n"
                                                   "}\n"));
    // Reading the file back must give an equal object, so the layout loses no value.
    auto back = JsonStateFile::read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->object(), obj);
}

// A file that holds a bare value (a list, a string, a number) is written the same way, each ending in one
// line feed.
TEST(JsonStateFile, EncodesEveryKindOfValueAsTheFileHoldsIt)
{
    // The empty object still puts its braces on separate lines, a case that a shortcut for empty
    // values would change.
    const struct {
        QJsonValue value;
        QByteArray text;
    } cases[] = {
        {QJsonArray{QStringLiteral("b"), QStringLiteral("a")}, "[\n    \"b\",\n    \"a\"\n]\n"},
        {QJsonObject{}, "{\n}\n"},
        {QJsonValue(QStringLiteral("x")), "\"x\"\n"},
        {QJsonValue(7), "7\n"},
        {QJsonValue(false), "false\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(JsonStateFile::encode(c.value), c.text);
    }
}

TEST(JsonStateFile, PrivateFileIsOwnerOnlyEvenWhenReplacingAWiderOne)
{
    TempHome home;
    // Starts from a file that others can read. Simply keeping the mode of the replaced file would
    // leave the token readable at 0644.
    const QString path = home.writeFile(QStringLiteral("secret.json"), "{}");
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ASSERT_TRUE(JsonStateFile::write(path, QJsonObject{{QStringLiteral("token"), QStringLiteral("x")}},
                                     JsonStateFile::Privacy::Private));
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask strips the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files).size(), 1);
}

TEST(JsonStateFile, SharedFileFollowsTheUmaskAndKeepsTheOldPermissions)
{
    TempHome home;
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    };
    // The umask belongs to the whole process, so it is put back right after the write and before
    // the assertion, which can leave the test early. With 077 all group and other bits are
    // cleared, so a new file ends up at 0600.
    const mode_t previous = ::umask(077);
    const QString fresh = home.path() + QStringLiteral("/fresh.json");
    const auto written = JsonStateFile::write(fresh, QJsonObject{});
    ::umask(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(fresh), 0600u);

    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so the mode
    // must have come from the file being replaced.
    const QString kept = home.writeFile(QStringLiteral("kept.json"), "{}");
    ::chmod(QFile::encodeName(kept).constData(), 0640);
    ASSERT_TRUE(JsonStateFile::write(kept, QJsonObject{{QStringLiteral("k"), 1}}));
    EXPECT_EQ(modeOf(kept), 0640u);
}

TEST(JsonStateFile, FailedWriteLeavesTheOldFileWhole)
{
    TempHome home;
    const QString path = home.writeFile(QStringLiteral("a.json"), "{\"old\": true}\n");
    // The old content is shorter than the 64-byte limit and the new one far longer, so the write
    // breaks off midway. Had it gone to the file itself, the old text would be lost.
    const auto result = writeOverSizeLimit(path);

    EXPECT_FALSE(result);
    EXPECT_EQ(TempHome::readFile(path), QByteArray("{\"old\": true}\n"));
    // The listing also shows that the failed attempt left no second file beside the first.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.json")});
}

TEST(JsonStateFile, SerialiseReportsTheDeviceError)
{
    // By the layout above this text is 116 bytes: 12 up to the opening quote of the value, 100 for
    // the value and 4 to close.
    const QByteArray bytes =
        JsonStateFile::encode(QJsonObject{{QStringLiteral("k"), QString(100, QLatin1Char('v'))}});
    struct Case {
        qint64 limit;
        bool ok;
    };
    // The limits sit on both sides of the exact fit: at 115 the last byte does not fit and the
    // write fails, at 116 it succeeds.
    for (const Case c :
         {Case{0, false}, Case{10, false}, Case{bytes.size() - 1, false}, Case{bytes.size(), true}}) {
        FailingDevice device(c.limit);
        const auto result = JsonStateFile::serialise(device, bytes);
        EXPECT_EQ(bool(result), c.ok) << c.limit;
        if (!result) {
            EXPECT_EQ(result.error().message, QStringLiteral("disk full"));
        }
    }
}

TEST(JsonStateFile, ReadTellsMissingFromMalformed)
{
    TempHome home;
    // The two errors are kept apart so that a caller can treat a file that does not exist yet
    // differently from a damaged one.
    EXPECT_EQ(JsonStateFile::read(home.path() + QStringLiteral("/none.json")).error(),
              JsonStateFile::ReadError::Missing);
    const QString bad = home.writeFile(QStringLiteral("bad.json"), "{not json");
    EXPECT_EQ(JsonStateFile::read(bad).error(), JsonStateFile::ReadError::Malformed);
    // A list at the top level is valid content, so it reads without error.
    const QString scalar = home.writeFile(QStringLiteral("arr.json"), "[1,2]");
    EXPECT_TRUE(JsonStateFile::read(scalar)->isArray());
    // The copy keeps the damaged bytes exactly as they were, without needing them to parse.
    const auto copy = JsonStateFile::preserveCopy(bad);
    ASSERT_TRUE(copy);
    EXPECT_EQ(TempHome::readFile(*copy), QByteArray("{not json"));
}

// Why a file cannot be read or written is said in Korean, with the step that failed and the system's
// reason as a sentence of its own, never in the words of the machine's language.
TEST(JsonStateFile, FailuresSayWhyInKorean)
{
    TempHome home;
    // A regular file used as a folder: any path beneath it fails because one of its parts is not a
    // directory.
    home.writeFile(QStringLiteral("blocker"), "a file, not a folder");
    const QString folder = home.path() + QStringLiteral("/folder.json");
    QDir().mkpath(folder);
    // A null byte array means that no file is created for the case. The last text breaks off after
    // two line feeds, so the reported line is the third.
    const struct {
        QString path;
        QByteArray bytes;
        QString reason;
    } reads[] = {
        {folder, {}, QStringLiteral("읽을 수 없습니다 — 파일이 아니라 폴더입니다")},
        {home.path() + QStringLiteral("/blocker/a.json"),
         {},
         QStringLiteral("열 수 없습니다 — 경로 중간에 폴더가 아닌 것이 있습니다")},
        {home.path() + QStringLiteral("/empty.json"), "  \n", QStringLiteral("파일이 비어 있습니다")},
        {home.path() + QStringLiteral("/cut.json"),
         "[\n  {\"alias\": \"web\",\n  \"path\": ", QStringLiteral("JSON 문법이 맞지 않습니다(3번째 줄)")},
    };
    for (const auto& c : reads) {
        // Null and not merely empty is what counts here. The first two paths cannot be opened for
        // writing, so preparing them as files would fail the test.
        if (!c.bytes.isNull()) {
            QFile file(c.path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        const auto read = JsonStateFile::readExplained(c.path);
        ASSERT_FALSE(read) << c.path.toStdString();
        EXPECT_EQ(read.error().reason, c.reason) << c.path.toStdString();
    }

    // The message names the step that failed. Here the temporary file cannot even be created,
    // since its parent is not a folder.
    const auto intoFile =
        JsonStateFile::write(home.path() + QStringLiteral("/blocker/a.json"), QJsonObject{});
    ASSERT_FALSE(intoFile);
    EXPECT_EQ(intoFile.error().message,
              QStringLiteral("임시 파일을 만들지 못했습니다 — 경로 중간에 폴더가 아닌 것이 있습니다"));
    // Here the temporary file can be written, and the failure comes at the last step, when it
    // should take the place of a folder.
    const auto overFolder = JsonStateFile::write(folder, QJsonObject{});
    ASSERT_FALSE(overFolder);
    EXPECT_EQ(overFolder.error().message,
              QStringLiteral("새 내용으로 바꾸지 못했습니다 — 파일이 아니라 폴더입니다"));

    // A file-size limit stops the write itself.
    const auto tooBig = writeOverSizeLimit(home.path() + QStringLiteral("/big.json"));
    ASSERT_FALSE(tooBig);
    EXPECT_EQ(tooBig.error().message,
              QStringLiteral("파일에 쓰지 못했습니다 — 파일이 허용된 크기를 넘습니다"));
}

// A state file is written on a worker while the window starts children (the CLI of a session): a child
// started in the middle of the write inherits no descriptor of the temporary file that becomes, say, the
// secrets file, and so cannot hold it for its whole life.
TEST(JsonStateFile, AChildStartedDuringAWriteHoldsNothingOfTheTemporaryFile)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/state/secrets.env");
    QStringList held;
    bool looked = false;
    // Stands in for the system write during the commit, which gives the test a moment when the
    // temporary file is certainly open.
    const JsonStateFile::WriteFunction write = [&](int fd, const void* data, size_t size) {
        // The write function may be called again for remaining bytes, so the child is started on
        // the first call alone. The flag also proves later that this function ran.
        if (!looked) {
            looked = true;
            pid_t child = 0;
            char program[] = "/bin/sleep";
            char seconds[] = "60";
            char* argv[] = {program, seconds, nullptr};
            // No file actions or attributes are passed, so the spawn itself closes nothing. A
            // descriptor stays out of the child just when it is marked close-on-exec.
            if (::posix_spawn(&child, program, nullptr, nullptr, argv, environ) == 0) {
                // This link names the program the child is running. Descriptors marked
                // close-on-exec disappear when that program starts, so looking earlier could
                // report one that is about to go. The wait is bounded at 2000 × 5 ms, about ten
                // seconds.
                const QString exe = QStringLiteral("/proc/%1/exe").arg(child);
                // Once it runs its program, what it inherits is what it keeps.
                for (int i = 0; i < 2000 && !QFileInfo(exe).symLinkTarget().endsWith(QStringLiteral("sleep"));
                     ++i)
                    ::usleep(5000);
                // Each entry here is a link from a descriptor number to what it has open, so a
                // held temporary file shows up by its name.
                const QDir fds(QStringLiteral("/proc/%1/fd").arg(child));
                for (const QFileInfo& entry : fds.entryInfoList(QDir::Files | QDir::System))
                    if (entry.symLinkTarget().contains(QStringLiteral(".tmp-")))
                        held.append(entry.symLinkTarget());
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        }
        // The bytes still go to the real descriptor, so the commit can finish and its content can
        // be checked.
        return ::write(fd, data, size);
    };
    // The callback that always answers true lets the commit go through to replacing the file.
    const auto committed = JsonStateFile::commitIfWanted(
        path, "TOKEN=x\n", JsonStateFile::Privacy::Private, [] { return true; }, write);
    ASSERT_TRUE(committed.has_value()) << committed.error().message.toStdString();
    EXPECT_TRUE(looked);
    EXPECT_TRUE(held.isEmpty()) << held.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(TempHome::readFile(path), QByteArray("TOKEN=x\n"));
}
