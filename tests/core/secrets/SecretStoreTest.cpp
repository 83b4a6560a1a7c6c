/*
 * Covers reading and rewriting KEY=value files with EnvFileSecretStore, and looking a key up
 * through several of them with CompositeSecretStore. Most tests write exact bytes, run one read or
 * upsert, and compare the value, the resulting bytes, the file mode and the folder's contents. An
 * upsert answers in two steps: its return value says whether the change was accepted, and a
 * callback later says whether it was written, so upserted() joins the two for tests that look at
 * the file. Some tests pass their own write function to observe or fail the write.
 */
#include <core/secrets/CompositeSecretStore.h>
#include <core/secrets/EnvFileSecretStore.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the permission bits are kept. The struct starts zeroed, so a file that cannot be looked up
// gives 0, which no expected mode matches.
mode_t fileMode(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Hidden files are listed too, so a temporary file left beside the target shows up even if its
// name starts with a dot.
QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Sets the process umask for one test; a permissive umask shows whether a file's mode is set explicitly.
class UmaskScope {
public:
    // umask returns the mask it replaces, and that is the only way to learn the old value for the
    // destructor to restore. The mask belongs to the whole process, so it must not outlive the
    // test.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

// Sets `key` and waits until the file holds it: whether the change was taken and written. The store writes
// off the calling thread.
bool upserted(const EnvFileSecretStore& store, const QString& key, const std::optional<QString>& value)
{
    // Three states: the outer optional is empty until the callback runs, then the inner one is
    // empty for success or holds the error text. It is shared because the callback may still
    // arrive after the wait has given up and this function has returned.
    auto told = std::make_shared<std::optional<std::optional<QString>>>();
    if (!store.upsert(key, value, [told](const std::optional<QString>& error) { *told = error; }))
        return false;
    // If the wait runs out, the left side is false and value() is not called on an empty optional.
    return TestWait::until([&] { return told->has_value(); }) && !told->value();
}

} // namespace

TEST(EnvFileSecretStore, ReadsTheLineGrammar)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* key;
        // nullopt means the key was not found, which differs from the empty text that "K=" gives.
        std::optional<QString> value;
    };
    // Quotes come off only as a matching pair around the value: 'a b' gives a b, while 'x" keeps
    // both marks and a single " stays, since one character cannot be both ends. Only a whole line
    // can be a comment, so "K=abc # not a comment" keeps everything after the first =.
    const QList<Case> cases = {
        {"export prefix, blanks, double quotes", "export VORN_PREFERRED_MESSENGER = \"slack\"\n",
         "VORN_PREFERRED_MESSENGER", QStringLiteral("slack")},
        {"export followed by extra blanks", "export \t K=1\n", "K", QStringLiteral("1")},
        {"single quotes", "K='a b'\n", "K", QStringLiteral("a b")},
        {"mismatched quotes stay", "K='x\"\n", "K", QStringLiteral("'x\"")},
        {"a lone double quote stays", "K=\"\n", "K", QStringLiteral("\"")},
        {"empty value is empty text", "K=\n", "K", QString()},
        {"hash after the value belongs to it", "K=abc # not a comment\n", "K",
         QStringLiteral("abc # not a comment")},
        {"only the first = splits", "K=a=b\n", "K", QStringLiteral("a=b")},
        {"first of two assignments wins", "K=first\nK=second\n", "K", QStringLiteral("first")},
        {"comment holding an assignment", "# K=hidden\n", "K", std::nullopt},
        {"key without =", "K\n", "K", std::nullopt},
        {"keys compare with case", "k=lower\n", "K", std::nullopt},
        {"CRLF line ends", "A=1\r\nK=crlf\r\n", "K", QStringLiteral("crlf")},
        {"no-break spaces trim like blanks", "\xC2\xA0K\xC2\xA0=\xC2\xA0v\xC2\xA0\n", "K",
         QStringLiteral("v")},
        {"last line without a line feed", "A=1\nK=end", "K", QStringLiteral("end")},
        {"invalid UTF-8 reads as no keys", "K=\xff\xfe\n", "K", std::nullopt},
    };
    TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.writeFile(QStringLiteral("s.env"), c.file);
        EXPECT_EQ(EnvFileSecretStore(path).read(QLatin1String(c.key)), c.value);
    }
    // A file that does not exist reads as one without keys, not as an error.
    EXPECT_EQ(EnvFileSecretStore(home.path() + QStringLiteral("/missing.env")).read(QStringLiteral("K")),
              std::nullopt);
}

TEST(EnvFileSecretStore, UpsertRewritesTheFile)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> before; // absent: no file
        const char* key;
        std::optional<QString> value;
        QByteArray after;
    };
    // In the duplicates case both K lines go, the exported one included. A=2 and B=4 keep their
    // order and K=new is added last. Blank lines at the end are dropped before the new line is
    // added, while the one between A=1 and B=2 stays.
    const QList<Case> cases = {
        {"missing file", std::nullopt, "K", QStringLiteral("v"), "K=v\n"},
        {"duplicates removed, key moves to the end", "K=1\nA=2\nexport K = '3'\nB=4\n", "K",
         QStringLiteral("new"), "A=2\nB=4\nK=new\n"},
        {"comments and keyless lines stay", "# K=old\nK\nK=x\n", "K", QStringLiteral("y"),
         "# K=old\nK\nK=y\n"},
        {"removing the only key empties the file", "K=x\n", "K", std::nullopt, ""},
        {"trailing blank lines go, middle ones stay", "A=1\n\nB=2\n\n\n", "C", QStringLiteral("3"),
         "A=1\n\nB=2\nC=3\n"},
        {"removal also drops trailing blanks", "A=1\n\nK=2\n\n", "K", std::nullopt, "A=1\n"},
        {"CRLF lines of other keys are kept as they were", "A=1\r\nK=old\r\n", "K", QStringLiteral("v"),
         "A=1\r\nK=v\n"},
        {"value written unquoted and unchanged", "", "K", QStringLiteral("a \"b\" #c"), "K=a \"b\" #c\n"},
    };
    TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = home.path() + QStringLiteral("/deep/app");
        // Removing the parent too means the missing-file case has no folder at all, so the store
        // has to create deep/app itself.
        QDir(home.path() + QStringLiteral("/deep")).removeRecursively();
        const QString path = dir + QStringLiteral("/secrets.env");
        // No bytes means no file, whereas an empty byte array still creates an empty one.
        if (c.before)
            home.writeFile(QStringLiteral("deep/app/secrets.env"), *c.before);
        EnvFileSecretStore store(path);
        ASSERT_TRUE(upserted(store, QLatin1String(c.key), c.value));
        EXPECT_EQ(TempHome::readFile(path), c.after);
        // The mode has to be 0600 whether the file is new or replaces one written by the test.
        EXPECT_EQ(fileMode(path), 0600u);
        // Reading back proves that unquoted writing loses nothing here: a "b" #c does not begin
        // with a quote, and a hash inside a value is part of it.
        EXPECT_EQ(store.read(QLatin1String(c.key)), c.value);
        EXPECT_EQ(entriesOf(dir), QStringList{QStringLiteral("secrets.env")});
    }
}

TEST(EnvFileSecretStore, TokenBytesOnlyEverGoIntoAnOwnerOnlyFile)
{
    // With a mask of 0 no requested bits are taken away, so a file created with wider permissions
    // would show them.
    UmaskScope permissive(0);
    TempHome home;
    const QString path = home.writeFile(QStringLiteral("app/secrets.env"), "SLACK_BOT_TOKEN=old\n");
    // The old file can be read by others. Tightening it only after the write would leave the new
    // token exposed for a moment, and the modes recorded below would show that.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    QList<mode_t> modesWhileWriting;
    // Takes the place of ::write and looks at the open descriptor, so it records the mode at the
    // very moment the bytes go in. It runs off the test's thread, and the list is read only after
    // both upserts have reported.
    EnvFileSecretStore store(path, [&](int fd, const void* data, size_t size) -> ssize_t {
        struct stat st {};
        ::fstat(fd, &st);
        modesWhileWriting.append(st.st_mode & 0777);
        return ::write(fd, data, size);
    });
    ASSERT_TRUE(upserted(store, QStringLiteral("SLACK_BOT_TOKEN"), QStringLiteral("xoxb-secret")));
    ASSERT_TRUE(upserted(store, QStringLiteral("TELEGRAM_BOT_TOKEN"), QStringLiteral("123:abc")));
    // Each upsert passes its short text in a single write, hence two entries, one per upsert.
    ASSERT_EQ(modesWhileWriting.size(), 2);
    for (mode_t mode : modesWhileWriting)
        EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_EQ(TempHome::readFile(path), "SLACK_BOT_TOKEN=xoxb-secret\nTELEGRAM_BOT_TOKEN=123:abc\n");
}

TEST(EnvFileSecretStore, RefusalsAndFailuresLeaveTheFileAsItWas)
{
    TempHome home;
    const QByteArray original = "A=1\nK=keep\n";
    const QString path = home.writeFile(QStringLiteral("app/secrets.env"), original);

    EnvFileSecretStore store(path);
    // A line break in a value or key would start a second line in the file. Such changes are
    // refused by the return value at once, so there is no write to wait for.
    EXPECT_FALSE(store.upsert(QStringLiteral("K"), QStringLiteral("two\nlines")));
    EXPECT_FALSE(store.upsert(QStringLiteral("K"), QStringLiteral("cr\rinside")));
    EXPECT_FALSE(store.upsert(QStringLiteral("K\nB"), QStringLiteral("v")));
    EXPECT_EQ(TempHome::readFile(path), original);

    // Fails like a full disk. The change is accepted, and the failure arrives through the
    // callback.
    EnvFileSecretStore fullDisk(path, [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_FALSE(upserted(fullDisk, QStringLiteral("K"), QStringLiteral("new")));
    // A write that returns 0 makes no progress and sets no error. It has to end as a failure,
    // because retrying would never finish.
    EnvFileSecretStore stuck(path, [](int, const void*, size_t) -> ssize_t { return 0; });
    EXPECT_FALSE(upserted(stuck, QStringLiteral("K"), QStringLiteral("new")));
    EXPECT_EQ(TempHome::readFile(path), original);
    // Neither failed write may leave its partly written file beside the original.
    EXPECT_EQ(entriesOf(home.path() + QStringLiteral("/app")), QStringList{QStringLiteral("secrets.env")});

    // A hand-edited file that is not UTF-8 is not replaced by a one-line file.
    const QByteArray latin1 = "NOTE=caf\xe9\nK=keep\n";
    // The byte E9 before a line feed is not valid UTF-8, and such a file reads as having no keys.
    // Rebuilding it from that reading would lose the NOTE line, so the upsert has to fail.
    home.writeFile(QStringLiteral("app/secrets.env"), latin1);
    EXPECT_FALSE(upserted(store, QStringLiteral("K"), QStringLiteral("new")));
    EXPECT_EQ(TempHome::readFile(path), latin1);
}

// A key is its text: a byte order mark left inside the file (two files joined) is no part of it, and an
// upsert never writes a line that reads as another key.
TEST(EnvFileSecretStore, KeysAreTheirTextAndUpsertTouchesOnlyItsOwn)
{
    // The three bytes are U+FEFF in UTF-8.
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        QByteArray before;
        QString key;
        std::optional<QString> value;
        bool written;
        QByteArray after;
    };
    // The refused keys would each come back as something else. "A=B" with value v would be written
    // as A=B=v and read as key A with value B=v; " A" and "export A" would both read as A, and
    // "#A" would be a comment. In the first case the plain and the marked A line both go, leaving
    // B=2 followed by the new line.
    const QList<Case> cases = {
        {"mark before a later line", "A=old\n" + bom + "A=bom\nB=2\n", QStringLiteral("A"),
         QStringLiteral("v 1"), true, "B=2\nA=v 1\n"},
        {"mark before the first line", bom + "A=old\nB=2\n", QStringLiteral("A"), std::nullopt, true,
         "B=2\n"},
        {"two marks", "B=2\n" + bom + bom + "A=x\n", QStringLiteral("A"), std::nullopt, true, "B=2\n"},
        {"key holding =", "A=1\n", QStringLiteral("A=B"), QStringLiteral("v"), false, "A=1\n"},
        {"key with blanks", "A=1\n", QStringLiteral(" A"), QStringLiteral("v"), false, "A=1\n"},
        {"key with export", "A=1\n", QStringLiteral("export A"), QStringLiteral("v"), false, "A=1\n"},
        {"key as comment", "A=1\n", QStringLiteral("#A"), QStringLiteral("v"), false, "A=1\n"},
        {"key led by a mark", "A=1\n", QStringLiteral("\uFEFFA"), QStringLiteral("v"), false, "A=1\n"},
    };
    TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.writeFile(QStringLiteral("s.env"), c.before);
        EnvFileSecretStore store(path);
        // B is read before and after, so a change to A that disturbed it would show. In files
        // without B both reads give nullopt.
        const std::optional<QString> other = store.read(QStringLiteral("B"));
        EXPECT_EQ(upserted(store, c.key, c.value), c.written);
        EXPECT_EQ(TempHome::readFile(path), c.after);
        EXPECT_EQ(store.read(QStringLiteral("B")), other);
        if (c.written) {
            EXPECT_EQ(store.read(c.key), c.value);
        }
    }
    // The reader sees the marked line's key as the key.
    const QString path = home.writeFile(QStringLiteral("s.env"), "X=1\n" + bom + "A=bom\n");
    EXPECT_EQ(EnvFileSecretStore(path).read(QStringLiteral("A")), QStringLiteral("bom"));
}

TEST(CompositeSecretStore, FirstNonEmptyValueWins)
{
    TempHome home;
    // K is present but empty here, so the search has to go on to the third file. ONLY_FIRST is set
    // here and in the third file, and the earlier one wins.
    const QString first = home.writeFile(QStringLiteral("env/first.env"), "K=\nONLY_FIRST=1\n");
    const QString second = home.writeFile(QStringLiteral("env/second.env"), "OTHER=2\n");
    const QString third = home.writeFile(QStringLiteral("app/secrets.env"), "K=from-third\nONLY_FIRST=3\n");
    // The test and the composite share this store, so a change made through it shows in the
    // composite's next read.
    auto writable = std::make_shared<EnvFileSecretStore>(third);
    CompositeSecretStore composite(
        {std::make_shared<EnvFileSecretStore>(first), std::make_shared<EnvFileSecretStore>(second),
         std::make_shared<EnvFileSecretStore>(home.path() + QStringLiteral("/none")), writable});
    EXPECT_EQ(composite.read(QStringLiteral("K")), QStringLiteral("from-third"));
    EXPECT_EQ(composite.read(QStringLiteral("ONLY_FIRST")), QStringLiteral("1"));
    EXPECT_EQ(composite.read(QStringLiteral("ABSENT")), std::nullopt);

    // A key removed from the writable file still reads through an earlier file.
    ASSERT_TRUE(writable->upsert(QStringLiteral("ONLY_FIRST"), std::nullopt));
    EXPECT_EQ(composite.read(QStringLiteral("ONLY_FIRST")), QStringLiteral("1"));
    ASSERT_TRUE(writable->upsert(QStringLiteral("K"), std::nullopt));
    // Nothing waits for the write, so a read straight after upsert must already see the removal.
    // The empty K in the first file does not count as a value, which makes the result nullopt and
    // not empty text.
    EXPECT_EQ(composite.read(QStringLiteral("K")), std::nullopt);
}
