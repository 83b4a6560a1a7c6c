/*
 * Drives the SQLite usage store through its public calls and looks at the resulting file through a
 * second connection. Recorded events are queued for a worker and stay as rows until rollUp folds
 * the ended hours into hourly counts and removes them; snapshot joins both parts, while totals
 * reads the folded part alone. Checks of the file come after the store has closed or after a call
 * that waits for the worker, which might otherwise still be writing. The later tests cover opening
 * a file that is held back, damaged, foreign, locked or unreadable.
 */
#include <core/usage/UsageStore.h>

#include "core/UsageTimes.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using UsageRollup::Count;

namespace {

// A second, independent connection to the store's file, as another program would open it.
class Db {
public:
    explicit Db(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &m_db); }
    ~Db() { sqlite3_close(m_db); }
    // One string may hold several statements; sqlite3_exec stops at the first that fails, and the
    // answer is then false.
    bool exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Collects the first column of each row as text. A statement that cannot be prepared leaves
    // stmt null and gives an empty list, the same answer as a query without rows.
    QStringList column(const QString& sql)
    {
        QStringList out;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // SQLite hands out a null pointer for a NULL value, which is listed here as an empty
            // string.
            out << QString::fromUtf8(text ? text : "");
        }
        // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
        // own.
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// Gives each test its own home folder. path is built from home, so home has to be declared first.
// The data folder in the path is created by the store when it opens.
class UsageStoreTest : public ::testing::Test {
protected:
    TempHome home;
    QString path = home.path() + QStringLiteral("/data/usage.sqlite");
};

} // namespace

TEST_F(UsageStoreTest, SchemaEqualsTheStatements)
{
    {
        UsageStore store(path);
        EXPECT_FALSE(store.lastError());
    }
    // Opened after the store's scope has ended, so its tables are complete and in the file.
    Db db(path);
    // SQLite keeps each statement's text, without the IF NOT EXISTS clause.
    EXPECT_EQ(db.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'events'")),
              QStringList{QStringLiteral("CREATE TABLE events (\n"
                                         "    id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,\n"
                                         "    version TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL)")});
    EXPECT_EQ(db.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'events_at'")),
              QStringList{QStringLiteral("CREATE INDEX events_at ON events (at)")});
    EXPECT_EQ(db.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'hourly'")),
              QStringList{QStringLiteral("CREATE TABLE hourly (\n"
                                         "    hour TEXT NOT NULL, name TEXT NOT NULL, version TEXT NOT NULL "
                                         "DEFAULT '',\n"
                                         "    count INTEGER NOT NULL, PRIMARY KEY (hour, name, version))")});
    // WAL mode is recorded in the database file, which is why a different connection reports it
    // too.
    EXPECT_EQ(db.column(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Read and write for the owner, nothing for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UsageStoreTest, OldSchemaFileMigratesKeepingItsCounts)
{
    const QString sqlite3Tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(sqlite3Tool.isEmpty())
        << "the sqlite3 command line tool is needed (scripts/install-deps.sh)";
    // The command line tool creates a database file but not the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess tool;
    // Neither table has a version column here, and hourly is keyed by hour and name alone. SQLite
    // cannot change a primary key in place, so the migration has to rebuild that table and carry
    // its rows over.
    tool.start(
        sqlite3Tool,
        {path, QStringLiteral("CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT "
                              "NULL, at INTEGER NOT NULL);"
                              "CREATE TABLE hourly (hour TEXT NOT NULL, name TEXT NOT NULL, count "
                              "INTEGER NOT NULL, PRIMARY KEY (hour, name));"
                              "INSERT INTO events (name, at) VALUES ('message_sent', 1772355600);"
                              "INSERT INTO hourly VALUES ('2026-02-28T08', 'app_launched', 4);"
                              "INSERT INTO hourly VALUES ('2026-02-28T09', 'app_launched', 2);")});
    ASSERT_TRUE(tool.waitForFinished(TestWait::childTimeoutMs));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();

    UsageStore store(path);
    // The message dereferences the optional, but the macro evaluates it only when the check fails,
    // and then an error is present.
    EXPECT_FALSE(store.lastError()) << store.lastError()->toStdString();
    const UsageStore::Snapshot snap = store.snapshot(std::nullopt, std::nullopt);
    // app_launched has the folded 4 + 2, message_sent its one unfolded event. All 7 come under
    // unknown, the version given to rows that had none.
    EXPECT_EQ(snap.totals,
              (QList<Count>{{QStringLiteral("app_launched"), 6}, {QStringLiteral("message_sent"), 1}}));
    EXPECT_EQ(snap.versions, (QList<Count>{{QStringLiteral("unknown"), 7}}));
    EXPECT_EQ(snap.pending, 1);

    Db db(path);
    EXPECT_EQ(db.column(QStringLiteral("SELECT DISTINCT version FROM events")),
              QStringList{QStringLiteral("unknown")});
    EXPECT_EQ(db.column(QStringLiteral("SELECT DISTINCT version FROM hourly")),
              QStringList{QStringLiteral("unknown")});
    // The name hourly_pre_version must be gone once the migration has ended.
    EXPECT_TRUE(db.column(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'hourly_pre_version'"))
                    .isEmpty());
}

TEST_F(UsageStoreTest, InMemoryStoreCountsPendingEventsAndForgetsThem)
{
    {
        // Without a path the database lives in memory and ends with its store.
        UsageStore store(std::nullopt);
        store.record(QStringLiteral("message_sent"), utc(9, 1), QStringLiteral("1.0"));
        store.record(QStringLiteral("message_sent"), utc(9, 2), QStringLiteral("1.0"));
        store.record(QStringLiteral("app_launched"), utc(9, 3), QString());
        const UsageStore::Snapshot snap = store.snapshot(std::nullopt, std::nullopt);
        EXPECT_EQ(snap.totals,
                  (QList<Count>{{QStringLiteral("message_sent"), 2}, {QStringLiteral("app_launched"), 1}}));
        EXPECT_EQ(snap.versions, (QList<Count>{{QStringLiteral("1.0"), 2}, {QStringLiteral("unknown"), 1}}));
        EXPECT_EQ(snap.pending, 3);
    }
    UsageStore fresh(std::nullopt);
    EXPECT_EQ(fresh.snapshot(std::nullopt, std::nullopt), UsageStore::Snapshot{});
}

TEST_F(UsageStoreTest, RollUpFoldsOnlyClosedHoursOnce)
{
    UsageStore store(path);
    store.record(QStringLiteral("message_sent"), utc(9, 10), QStringLiteral("1.0"));
    store.record(QStringLiteral("message_sent"), utc(10, 59, 59), QStringLiteral("1.0"));

    // The cutoff is the start of the UTC hour, 10:00, so the event at 10:59:59 stays pending
    // although the given time has reached it.
    EXPECT_EQ(store.rollUp(utc(10, 59, 59)), 1); // the 09 hour only
    EXPECT_EQ(store.rollUp(utc(10, 59, 59)), 0); // nothing new before the cutoff
    EXPECT_EQ(store.snapshot(std::nullopt, std::nullopt).pending, 1);
    EXPECT_EQ(store.rollUp(utc(11, 0, 0)), 1);
    EXPECT_EQ(store.totals(std::nullopt, std::nullopt), (QList<Count>{{QStringLiteral("message_sent"), 2}}));
    // The hour filter includes the hour it names: of the two folded events, the one from the 10
    // hour remains.
    EXPECT_EQ(store.totals(QStringLiteral("2026-03-01T10"), std::nullopt),
              (QList<Count>{{QStringLiteral("message_sent"), 1}}));
    EXPECT_EQ(store.snapshot(std::nullopt, std::nullopt).pending, 0);
    EXPECT_EQ(store.failureCount(), 0);
}

// The roll-up is where counts become durable: they are in the database file itself afterwards, not only
// in its write-ahead log, so a failure to write them is heard by the roll-up and not lost at closing.
TEST_F(UsageStoreTest, RollUpLeavesItsCountsInTheDatabaseFileItself)
{
    UsageStore store(path);
    store.record(QStringLiteral("message_sent"), utc(9, 10), QStringLiteral("1.0"));
    store.record(QStringLiteral("message_sent"), utc(9, 20), QStringLiteral("1.0"));
    bool answered = false;
    std::promise<int> written;
    // answered is set before the promise is fulfilled and get() returns after that, so the check
    // of answered below is properly ordered even if the callback runs on another thread.
    store.rollUp(utc(11, 0), [&](int buckets) {
        answered = true;
        written.set_value(buckets);
    });
    // Two events with the same hour, name and version make one bucket, and the result counts
    // buckets, not events.
    EXPECT_EQ(written.get_future().get(), 1);
    EXPECT_TRUE(answered);
    EXPECT_EQ(store.failureCount(), 0);

    // The file alone, as a copy taken now without its log would hold it.
    const QString copy = home.path() + QStringLiteral("/copy.sqlite");
    // The store is still open, so closing cannot have moved the log into the main file yet. The
    // copy holds the counts only if the roll-up itself brought them there before answering.
    ASSERT_TRUE(QFile::copy(path, copy));
    Db db(copy);
    EXPECT_EQ(db.column(QStringLiteral("SELECT name || '=' || count FROM hourly")),
              QStringList{QStringLiteral("message_sent=2")});
}

TEST_F(UsageStoreTest, RollUpInterruptedByAFailureLosesNoCount)
{
    UsageStore store(path);
    for (int i = 0; i < 3; ++i)
        store.record(QStringLiteral("app_launched"), utc(8, 10 + i), QStringLiteral("1.0"));
    // By hour and then name this bucket sorts last of the three, so if they are written in that
    // order two inserts have already gone through when it is refused.
    store.record(QStringLiteral("zz_fails"), utc(9, 5), QStringLiteral("1.0"));
    store.record(QStringLiteral("message_sent"), utc(9, 6), QStringLiteral("1.0"));
    store.snapshot(std::nullopt, std::nullopt); // waits for the queued records

    Db db(path);
    // RAISE(ABORT) undoes the refused insert alone and leaves the transaction open, so earlier
    // inserts vanish only if the roll-up rolls back. Creating the trigger needs the write lock,
    // and this connection has no busy timeout, hence the wait for the queued records above.
    ASSERT_TRUE(
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON hourly WHEN NEW.name = 'zz_fails' "
                               "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")));
    // No bucket was kept, so the result is 0, and the whole roll-up counts as a single failure.
    EXPECT_EQ(store.rollUp(utc(12, 0)), 0);
    EXPECT_EQ(store.lastError(), QStringLiteral("usage step failed"));
    EXPECT_EQ(store.failureCount(), 1);
    // Nothing folded and nothing deleted: the counts are still whole, all of them pending.
    EXPECT_TRUE(store.totals(std::nullopt, std::nullopt).isEmpty());
    UsageStore::Snapshot snap = store.snapshot(std::nullopt, std::nullopt);
    EXPECT_EQ(snap.pending, 5);
    EXPECT_EQ(snap.totals, (QList<Count>{{QStringLiteral("app_launched"), 3},
                                         {QStringLiteral("message_sent"), 1},
                                         {QStringLiteral("zz_fails"), 1}}));

    ASSERT_TRUE(db.exec(QStringLiteral("DROP TRIGGER refuse")));
    // With the trigger gone the same events fold into three buckets: app_launched at 08,
    // message_sent and zz_fails at 09. The totals equal those read while the events were pending,
    // so none was lost or counted twice.
    EXPECT_EQ(store.rollUp(utc(12, 0)), 3);
    snap = store.snapshot(std::nullopt, std::nullopt);
    EXPECT_EQ(snap.pending, 0);
    EXPECT_EQ(snap.totals, (QList<Count>{{QStringLiteral("app_launched"), 3},
                                         {QStringLiteral("message_sent"), 1},
                                         {QStringLiteral("zz_fails"), 1}}));
}

TEST_F(UsageStoreTest, RollUpDropsHourlyRowsOlderThan400Days)
{
    UsageStore store(path);
    Db db(path);
    const QDateTime now = utc(12, 0);
    // 34,560,000 seconds are 400 days, so with now at 12:00 on 1 March 2026 edge is 2025-01-25T12
    // and older is 2025-01-25T11. The hour exactly at the limit is kept.
    const QString edge = UsageRollup::hourKey(now.addSecs(-34'560'000));
    const QString older = UsageRollup::hourKey(now.addSecs(-34'560'000 - 3600));
    ASSERT_TRUE(
        db.exec(QStringLiteral("INSERT INTO hourly VALUES ('%1', 'kept', '1', 1), ('%2', 'gone', '1', 1)")
                    .arg(edge, older)));
    store.record(QStringLiteral("message_sent"), utc(11, 0), QStringLiteral("1"));
    // The result is the one bucket folded; the hourly row that was dropped is not counted in it.
    EXPECT_EQ(store.rollUp(now), 1);
    EXPECT_EQ(store.totals(std::nullopt, std::nullopt),
              (QList<Count>{{QStringLiteral("kept"), 1}, {QStringLiteral("message_sent"), 1}}));
}

TEST_F(UsageStoreTest, FiltersNarrowTotalsButNotTheVersionList)
{
    UsageStore store(std::nullopt);
    store.record(QStringLiteral("a"), utc(8, 0), QStringLiteral("1.0"));
    store.record(QStringLiteral("a"), utc(9, 0), QStringLiteral("2.0"));
    store.record(QStringLiteral("b"), utc(9, 30), QStringLiteral("2.0"));
    store.rollUp(utc(9, 45)); // folds the 08 hour; the 09 events stay pending
    // The hour filter does narrow the version list: 1.0 was used in the 08 hour alone and is
    // missing below. The version filter acts on the totals and on the pending count.
    const UsageStore::Snapshot snap = store.snapshot(QStringLiteral("2026-03-01T09"), QStringLiteral("2.0"));
    EXPECT_EQ(snap.totals, (QList<Count>{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}}));
    EXPECT_EQ(snap.versions, (QList<Count>{{QStringLiteral("2.0"), 2}}));
    EXPECT_EQ(snap.pending, 2);
    const UsageStore::Snapshot byVersion = store.snapshot(std::nullopt, QStringLiteral("1.0"));
    EXPECT_EQ(byVersion.totals, (QList<Count>{{QStringLiteral("a"), 1}}));
    // Asking for 1.0 still lists 2.0 beside it, because the version filter is not applied to this
    // list.
    EXPECT_EQ(byVersion.versions, (QList<Count>{{QStringLiteral("2.0"), 2}, {QStringLiteral("1.0"), 1}}));
    // The one event of 1.0 is already folded, and the two pending ones belong to 2.0.
    EXPECT_EQ(byVersion.pending, 0);
}

TEST_F(UsageStoreTest, PruneNamesBindsNamesAndDropsOthersFromBothTables)
{
    UsageStore store(std::nullopt);
    // The quote in the first name and the SQL-like text of the last would break or change the
    // statement if names were pasted into it.
    for (const char* name : {"it's", "keep", "drop", "drop", "x') OR 1=1 --"})
        store.record(QString::fromUtf8(name), utc(8, 0), QStringLiteral("1"));
    // Folds these five events, so drop is in the hourly table; the next two records put it and
    // keep among the pending events as well.
    store.rollUp(utc(9, 0));
    store.record(QStringLiteral("drop"), utc(9, 10), QStringLiteral("1"));
    store.record(QStringLiteral("keep"), utc(9, 10), QStringLiteral("1"));

    // The third name to keep is the tail of a recorded name and must not match it: names are
    // compared whole.
    const int dropped =
        store.pruneNames({QStringLiteral("it's"), QStringLiteral("keep"), QStringLiteral("') OR 1=1 --")});
    // Names are counted, not rows or events: drop had three events across both tables and counts
    // once.
    EXPECT_EQ(dropped, 2); // "drop" and the look-alike name
    const UsageStore::Snapshot snap = store.snapshot(std::nullopt, std::nullopt);
    // keep has one folded and one pending event; it's has its folded one.
    EXPECT_EQ(snap.totals, (QList<Count>{{QStringLiteral("keep"), 2}, {QStringLiteral("it's"), 1}}));
    EXPECT_EQ(snap.pending, 1);
    EXPECT_EQ(store.failureCount(), 0);
}

TEST_F(UsageStoreTest, UnopenableFileLeavesAQuietStoreThatSaysWhy)
{
    // A plain file stands where the store needs a folder, so the database cannot be created below
    // it.
    home.writeFile(QStringLiteral("blocker"), "not a folder");
    UsageStore store(home.path() + QStringLiteral("/blocker/usage.sqlite"));
    // The message carries the file name and not the whole path.
    EXPECT_EQ(store.lastError(), QStringLiteral("usage db open failed: usage.sqlite"));
    EXPECT_EQ(store.failureCount(), 1);
    store.record(QStringLiteral("a"), utc(8, 0), QStringLiteral("1"));
    EXPECT_EQ(store.rollUp(utc(10, 0)), 0);
    EXPECT_EQ(store.snapshot(std::nullopt, std::nullopt), UsageStore::Snapshot{});
    EXPECT_EQ(store.pruneNames({}), 0);
    // The calls above gave empty answers without adding to the one failure from opening.
    EXPECT_EQ(store.failureCount(), 1);
}

TEST_F(UsageStoreTest, AHeldStoreLeavesItsFileAloneUntilReleasedAndKeepsWhatWasRecorded)
{
    // Released by hand: nothing is created before, and the rows recorded meanwhile arrive in order.
    {
        UsageStore store(path, UsageStore::Opening::whenReleased);
        std::promise<void> opened;
        // Registered while the store is held, so the callback has to wait for the opening that
        // follows the release.
        store.whenOpen([&opened](std::optional<QString>) { opened.set_value(); });
        store.record(QStringLiteral("app_launched"), utc(9, 1), QStringLiteral("1.0"));
        // The future is taken once and used for both waits, because a second get_future on the
        // same promise throws.
        std::future<void> openedFuture = opened.get_future();
        // A timeout is the wanted result: it gives the store 100 ms in which opening too early
        // would show.
        EXPECT_EQ(openedFuture.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        EXPECT_FALSE(QFile::exists(path)) << "the file was touched before the release";

        store.release();
        EXPECT_EQ(openedFuture.wait_for(std::chrono::milliseconds(TestWait::defaultTimeoutMs)),
                  std::future_status::ready);
        EXPECT_EQ(store.snapshot(std::nullopt, std::nullopt).pending, 1);
    }
    // Never released: a call that waits for the worker lets it run, and the destructor does too.
    {
        UsageStore store(path, UsageStore::Opening::whenReleased);
        store.record(QStringLiteral("message_sent"), utc(9, 2), QStringLiteral("1.0"));
        EXPECT_EQ(store.failureCount(), 0);
        // One row left by the first block and one from this block.
        EXPECT_EQ(store.snapshot(std::nullopt, std::nullopt).pending, 2);
    }
    {
        // No call waits for the worker here, so the destructor alone has to see the file opened
        // and the row written.
        UsageStore store(path, UsageStore::Opening::whenReleased);
        store.record(QStringLiteral("message_sent"), utc(9, 3), QStringLiteral("1.0"));
    }
    UsageStore reopened(path);
    EXPECT_EQ(reopened.snapshot(std::nullopt, std::nullopt).pending, 3);
}

// A file damaged by junk bytes, over its header or inside a table's page, is moved aside whole under a
// name of its own and a new store is started in its place; what was wrong is said in Korean.
TEST_F(UsageStoreTest, ADamagedFileIsSetAsideAndANewOneStarted)
{
    // Offset 0 hits the file header. 4096 is where the second page begins at SQLite's default page
    // size, so there the header and the schema on page one stay intact and the harm lies in the
    // content.
    const struct {
        const char* name;
        qint64 offset;
        QString problem;
    } cases[] = {
        {"junk over the header", 0, QStringLiteral("SQLite 데이터베이스 파일이 아닙니다")},
        {"junk inside a page", 4096, QStringLiteral("데이터베이스 내용이 손상되었습니다")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's database together with the copy it set aside.
        QDir(home.path() + QStringLiteral("/data")).removeRecursively();
        {
            UsageStore store(path);
            // The seconds wrap at 60, so all 300 events stay within the 08 hour and fold into a
            // single bucket.
            for (int i = 0; i < 300; ++i)
                store.record(QStringLiteral("app_launched"), utc(8, 0, i % 60), QStringLiteral("1.0"));
            ASSERT_EQ(store.rollUp(utc(10, 0)), 1);
            store.record(QStringLiteral("message_sent"), utc(10, 1), QStringLiteral("1.0"));
        }
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // The junk has to replace existing bytes; written past the end it would merely make
            // the file longer.
            ASSERT_GT(file.size(), c.offset + 64);
            file.seek(c.offset);
            file.write(QByteArray(64, '\xA5'));
        }
        // Taken before the store opens the file again, as the reference for the copy set aside.
        const QByteArray damaged = TempHome::readFile(path);

        UsageStore store(path);
        const auto notice = store.openNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->problem, c.problem);
        ASSERT_TRUE(notice->setAsideCopy);
        EXPECT_TRUE(notice->setAsideCopy->startsWith(path + QStringLiteral(".corrupt-")))
            << notice->setAsideCopy->toStdString();
        EXPECT_EQ(TempHome::readFile(*notice->setAsideCopy), damaged);
        // Setting a file aside is told through openNotice and leaves the error and the failure
        // count untouched.
        EXPECT_EQ(store.lastError(), std::nullopt);
        EXPECT_EQ(store.failureCount(), 0);
        // A new, empty store that records again.
        EXPECT_EQ(store.snapshot(std::nullopt, std::nullopt), UsageStore::Snapshot{});
        store.record(QStringLiteral("app_launched"), utc(11, 0), QStringLiteral("1.1"));
        EXPECT_EQ(store.snapshot(std::nullopt, std::nullopt).pending, 1);
        EXPECT_EQ(store.failureCount(), 0);
    }
}

// A database another program left under the store's name, holding a table of the store's name in another
// shape: it is no damaged file, but no usage store either. It is moved aside whole, untouched (no column
// added, no table made in it), a new store starts in its place and records, and the problem names the table
// in Korean. Another program's tables of other names beside the store's own are no reason to move anything.
TEST_F(UsageStoreTest, AnotherProgramsDatabaseIsSetAsideUntouched)
{
    // The store's own table names decide. The first events table lacks the needed columns, hourly
    // has no count, and the view has name and at but is not a table. A missing version column
    // alone is no reason to move a file, as the migration test shows.
    const struct {
        const char* name;
        QString schema;
        std::optional<QString> problem; // none: the file is used as it is
    } cases[] = {
        {"events of another shape", QStringLiteral("CREATE TABLE events (x INTEGER)"),
         QStringLiteral("events 표가 이 앱이 쓰는 모양과 다릅니다")},
        {"hourly without its counts",
         QStringLiteral("CREATE TABLE hourly (hour TEXT, name TEXT); CREATE TABLE notes (body TEXT)"),
         QStringLiteral("hourly 표가 이 앱이 쓰는 모양과 다릅니다")},
        {"events is a view",
         QStringLiteral("CREATE TABLE t (name TEXT, at INTEGER); CREATE VIEW events AS "
                        "SELECT name, at FROM t"),
         QStringLiteral("events 표가 이 앱이 쓰는 모양과 다릅니다")},
        {"only tables of other names", QStringLiteral("CREATE TABLE notes (body TEXT)"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.path() + QStringLiteral("/data")).removeRecursively();
        QDir().mkpath(home.path() + QStringLiteral("/data"));
        // The temporary connection closes at the end of this statement, so the file is finished
        // when its bytes are read on the next line.
        ASSERT_TRUE(Db(path).exec(c.schema));
        const QByteArray before = TempHome::readFile(path);

        UsageStore store(path);
        const auto notice = store.openNotice();
        // Recording has to work in each case, whether into a new file or into the one that was
        // kept.
        store.record(QStringLiteral("app_launched"), utc(11, 0), QStringLiteral("1.1"));
        EXPECT_EQ(store.snapshot(std::nullopt, std::nullopt).pending, 1);
        EXPECT_EQ(store.failureCount(), 0) << store.lastError().value_or(QString()).toStdString();
        if (!c.problem) {
            EXPECT_EQ(notice, std::nullopt);
            // notes is still there, so the store made its tables inside the existing file.
            EXPECT_TRUE(Db(path).column(QStringLiteral("SELECT name FROM sqlite_master")).contains(u"notes"));
            continue;
        }
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->problem, *c.problem);
        // Fault::foreign marks this case, although the copy gets the same name prefix as a damaged
        // file.
        EXPECT_EQ(notice->fault, UsageStore::Fault::foreign);
        ASSERT_TRUE(notice->setAsideCopy);
        EXPECT_TRUE(notice->setAsideCopy->startsWith(path + QStringLiteral(".corrupt-")));
        EXPECT_EQ(TempHome::readFile(*notice->setAsideCopy), before) << "the other program's file, untouched";
    }
}

// A whole file that cannot be used just now (another program holds it locked, or it may not be read) is no
// damaged one: it stays where it is, byte for byte, and the store says why.
TEST_F(UsageStoreTest, AWholeFileThatCannotBeUsedIsNeverSetAside)
{
    const QString sqlite3Tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(sqlite3Tool.isEmpty())
        << "the sqlite3 command line tool is needed (scripts/install-deps.sh)";
    const struct {
        const char* name;
        bool locked; // else unreadable
        QString problem;
    } cases[] = {
        {"held by another program", true, QStringLiteral("다른 프로그램이 잠가 두었습니다")},
        {"no permission to read it", false, QStringLiteral("권한이 없습니다")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Permissions do not keep the superuser out.
        if (!c.locked && ::geteuid() == 0)
            continue;
        QDir(home.path() + QStringLiteral("/data")).removeRecursively();
        {
            UsageStore store(path);
            store.record(QStringLiteral("app_launched"), utc(8, 0), QStringLiteral("1.0"));
            ASSERT_EQ(store.rollUp(utc(10, 0)), 1);
        }
        // As a file from before the log was kept, whose lock keeps every reader out.
        if (c.locked) {
            // In WAL mode readers carry on beside a writer, so an exclusive transaction would not
            // keep the store from reading. The switch alters the file, so it has to come before
            // the bytes are saved for comparison.
            ASSERT_TRUE(Db(path).exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        }
        const QByteArray before = TempHome::readFile(path);
        // Declared outside the branch so that the tool, and with it the lock, lasts while the
        // store tries to open the file.
        QProcess holder;
        if (c.locked) {
            holder.start(sqlite3Tool, {path});
            ASSERT_TRUE(holder.waitForStarted(TestWait::childTimeoutMs));
            // The SELECT runs after BEGIN EXCLUSIVE, so its output tells that the locking step is
            // over and the store is not opened too early.
            holder.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
            ASSERT_TRUE(holder.waitForReadyRead(TestWait::childTimeoutMs))
                << holder.readAllStandardError().constData();
            ASSERT_EQ(holder.readAllStandardOutput(), QByteArray("held\n"));
        } else {
            // An empty set takes away every permission, the owner's included.
            ASSERT_TRUE(QFile::setPermissions(path, {}));
        }
        {
            UsageStore store(path);
            const auto notice = store.openNotice();
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->problem, c.problem);
            // There is a notice but no copy, because the file was left in its place.
            EXPECT_EQ(notice->setAsideCopy, std::nullopt);
        }
        if (c.locked) {
            // At the end of its input the tool exits, which ends its transaction and frees the
            // lock.
            holder.closeWriteChannel();
            EXPECT_TRUE(holder.waitForFinished(TestWait::childTimeoutMs));
        } else {
            // The file has to be readable again before its bytes can be compared.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        EXPECT_EQ(TempHome::readFile(path), before);
        EXPECT_EQ(QDir(home.path() + QStringLiteral("/data")).entryList({QStringLiteral("*.corrupt-*")}),
                  QStringList{});
        // Once free again, the file opens with its counts.
        UsageStore store(path);
        // The same file opens without a notice, and the event folded before it became unusable is
        // still counted.
        EXPECT_EQ(store.openNotice(), std::nullopt);
        EXPECT_EQ(store.totals(std::nullopt, std::nullopt),
                  (QList<Count>{{QStringLiteral("app_launched"), 1}}));
    }
}
