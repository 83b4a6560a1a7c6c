/*
 * Stores usage events in an SQLite database and folds those of finished hours into hourly counts.
 * One worker thread runs a queue of tasks and alone touches m_db; callers queue work and go on, or
 * wait for it through sync(). The opening is queued first, so later tasks find the database ready,
 * or m_db null if it could not be opened. m_queueLock guards the queue, its flags and the waiting
 * records, m_stateLock the errors and the opening notice. Methods ending in Locked run on the
 * worker and take no lock for m_db.
 */
#include "UsageStore.h"

#include "UsageRetention.h"
#include "core/storage/AppPaths.h"
#include "core/storage/JsonStateFile.h"
#include "core/storage/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

namespace {

constexpr const char* kJournal = "PRAGMA journal_mode=WAL";
constexpr const char* kSynchronous = "PRAGMA synchronous=NORMAL";
constexpr const char* kLogSizeLimit = "PRAGMA journal_size_limit=0";
constexpr const char* kCreateEvents = "CREATE TABLE IF NOT EXISTS events (\n"
                                      "    id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,\n"
                                      "    version TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL)";
constexpr const char* kCreateIndex = "CREATE INDEX IF NOT EXISTS events_at ON events (at)";
constexpr const char* kCreateHourly =
    "CREATE TABLE IF NOT EXISTS hourly (\n"
    "    hour TEXT NOT NULL, name TEXT NOT NULL, version TEXT NOT NULL DEFAULT '',\n"
    "    count INTEGER NOT NULL, PRIMARY KEY (hour, name, version))";
constexpr const char* kInsertEvent = "INSERT INTO events (name, version, at) VALUES (?, ?, ?)";
// Must keep the same condition as kDeleteClosedEvents and get the same cutoff: one picks the
// events to fold, the other removes them.
constexpr const char* kSelectClosedEvents = "SELECT name, version, at FROM events WHERE at < ?";
// Adds to a row that exists instead of replacing it: a stored 5 and a new 2 give 7, so late events
// of an hour already folded still count. The conflict target needs the three-column primary key of
// hourly.
constexpr const char* kUpsertHourly =
    "INSERT INTO hourly (hour, name, version, count) VALUES (?, ?, ?, ?)\n"
    "ON CONFLICT(hour, name, version) DO UPDATE SET count = count + excluded.count";
constexpr const char* kDeleteClosedEvents = "DELETE FROM events WHERE at < ?";
constexpr const char* kDeleteOldHourly = "DELETE FROM hourly WHERE hour < ?";
constexpr const char* kSelectEvents = "SELECT name, version, at FROM events";
constexpr const char* kVersions =
    "SELECT version, SUM(count) c FROM hourly GROUP BY version ORDER BY c DESC, version";
constexpr const char* kVersionsSince =
    "SELECT version, SUM(count) c FROM hourly WHERE hour >= ? GROUP BY version ORDER BY c DESC, version";
constexpr const char* kAddEventsVersion = "ALTER TABLE events ADD COLUMN version TEXT NOT NULL DEFAULT ''";
constexpr const char* kFillEventsVersion = "UPDATE events SET version = ? WHERE version = ''";
constexpr const char* kRenameHourly = "ALTER TABLE hourly RENAME TO hourly_pre_version";
constexpr const char* kRecreateHourly =
    "CREATE TABLE hourly (\n"
    "    hour TEXT NOT NULL, name TEXT NOT NULL, version TEXT NOT NULL DEFAULT '',\n"
    "    count INTEGER NOT NULL, PRIMARY KEY (hour, name, version))";
constexpr const char* kCopyHourly =
    "INSERT INTO hourly (hour, name, version, count) SELECT hour, name, ?, count FROM hourly_pre_version";
constexpr const char* kDropOldHourly = "DROP TABLE hourly_pre_version";

constexpr qint64 kHourlyRetentionSeconds = 34'560'000; // 400 days

// SQLite syncs the folder after it opens a write-ahead log with the create flag, and ignores a failure of
// that sync, so the store could never report it. The log is kept between sessions (see open()), and this
// file system opens a log that exists without the create flag: its folder entry was synced when it was
// made, and nothing goes unreported.
sqlite3_vfs* keptLogVfs()
{
    // Static because xOpen is a plain function pointer, whose lambda can capture nothing, and
    // because SQLite keeps the pointer to a registered file system.
    static sqlite3_vfs* base = nullptr;
    static sqlite3_vfs vfs{};
    static std::once_flag registered;
    std::call_once(registered, [] {
        base = sqlite3_vfs_find(nullptr);
        if (!base)
            return;
        // The copy keeps the other methods of the default file system, so only opening differs. It
        // is not registered as the default and works only where openFile() names it.
        vfs = *base;
        vfs.zName = "vorn-kept-log";
        vfs.pNext = nullptr;
        vfs.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
            // The flag is dropped only when the log is already there; a first session has none and
            // must still be able to create it.
            if ((flags & SQLITE_OPEN_WAL) && name && QFileInfo::exists(QFile::decodeName(name)))
                flags &= ~SQLITE_OPEN_CREATE;
            return base->xOpen(base, name, file, flags, outFlags);
        };
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
            base = nullptr;
    });
    // Null when there is no default file system or registering failed; openFile() then lets SQLite
    // use its default.
    return base ? &vfs : nullptr;
}

// A prepared statement that finalizes itself.
class Statement {
public:
    // A null handle or SQL that does not compile leaves m_stmt null, so callers test the statement
    // before they bind or step.
    Statement(sqlite3* db, const QByteArray& sql)
    {
        if (db)
            sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }
    // Parameters count from 1, while the columns read by text() and int64() count from 0.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when this
    // returns.
    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    int step() { return sqlite3_step(m_stmt); }
    void reset() { sqlite3_reset(m_stmt); }
    // SQLite's bytes last only until the next step or reset, so they are copied; an SQL NULL gives
    // an empty string.
    QString text(int column) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? QString::fromUtf8(p) : QString();
    }
    qint64 int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Expects a label in column 0 and its sum in column 1, and keeps the order the statement gives.
QList<UsageRollup::Count> readCounts(Statement& stmt)
{
    QList<UsageRollup::Count> out;
    while (stmt.step() == SQLITE_ROW)
        out.append({stmt.text(0), stmt.int64(1)});
    return out;
}

// Why SQLite could not use the file, in Korean: the system's own reason where it gave one.
QString sqliteProblem(int code, int systemError)
{
    // The low byte is the primary code and the rest narrows it down: an extended 266 is 256 + 10
    // and is handled as SQLITE_IOERR. The codes in this first switch win over a system error; the
    // second switch is used only when there is none.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("SQLite 데이터베이스 파일이 아닙니다");
    case SQLITE_CORRUPT:
        return QStringLiteral("데이터베이스 내용이 손상되었습니다");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("다른 프로그램이 잠가 두었습니다");
    default:
        break;
    }
    if (systemError > 0)
        return SystemErrorText::describe(systemError);
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
        return QStringLiteral("파일을 열 수 없습니다");
    case SQLITE_READONLY:
        return QStringLiteral("읽기 전용이라 쓸 수 없습니다");
    case SQLITE_FULL:
        return SystemErrorText::describe(ENOSPC);
    case SQLITE_IOERR:
        return SystemErrorText::describe(EIO);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return SystemErrorText::describe(EACCES);
    case SQLITE_ERROR:
        return QStringLiteral("데이터베이스의 표가 없거나 이 앱이 쓰는 모양과 다릅니다");
    default:
        // SQLite's own words are English: the number is enough to look it up.
        return QStringLiteral("SQLite 오류가 났습니다(오류 코드 ") + QString::number(code) + QLatin1Char(')');
    }
}

// 3 gives \"?,?,?\" and 0 gives an empty text.
QString placeholders(qsizetype n)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), n);
    return marks.join(QLatin1Char(','));
}

} // namespace

QString UsageStore::defaultURL()
{
    return AppPaths::appSupportDir() + QStringLiteral("/usage.sqlite");
}

UsageStore::UsageStore(const std::optional<QString>& url, Opening opening)
    : m_held(opening == Opening::whenReleased)
{
    // Started in the body, when all members exist, because the worker uses them at once. The
    // opening is the first task queued, so no other can run before it.
    m_worker = std::thread([this] { workerLoop(); });
    post([this, url] {
        open(url);
        std::lock_guard guard(m_stateLock);
        m_opened = true;
        // Keeps the error of the opening apart, so that whenOpen() still reports it after later
        // failures have changed m_lastError.
        m_openError = m_lastError;
        m_openedWake.notify_all();
    });
    // With Opening::whenReleased the file stays untouched until something calls release(), such as
    // sync() or a getter that waits for the opening.
    if (opening == Opening::wait)
        waitOpened();
}

UsageStore::~UsageStore()
{
    // What was recorded reaches the file before it closes.
    release();
    // Closing is a task because m_db belongs to the worker. m_stopping is set only after it is
    // queued, and the worker leaves only with an empty queue, so everything posted earlier still
    // runs.
    post([this] {
        sqlite3_close(m_db);
        m_db = nullptr;
    });
    {
        std::lock_guard guard(m_queueLock);
        m_stopping = true;
    }
    m_queueWake.notify_one();
    m_worker.join();
}

// Does not release a held worker: the task then just waits in the queue.
void UsageStore::post(std::function<void()> task)
{
    {
        std::lock_guard guard(m_queueLock);
        m_tasks.push_back(std::move(task));
    }
    m_queueWake.notify_one();
}

// Only the first call on a held store has an effect. It is const because const getters reach it
// through waitOpened().
void UsageStore::release() const
{
    {
        std::lock_guard guard(m_queueLock);
        if (!m_held)
            return;
        m_held = false;
    }
    m_queueWake.notify_one();
}

// Queues the task behind everything already waiting and blocks until it has run, which is why
// tasks may capture the caller's locals by reference. It must not be called on the worker, for
// instance from a callback given to afterQueued(): the worker would wait for itself.
void UsageStore::sync(const std::function<void()>& task)
{
    release();
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}

void UsageStore::workerLoop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_queueLock);
            // A held worker wakes for neither tasks nor m_stopping, so the destructor has to
            // release it before joining.
            m_queueWake.wait(lock, [this] { return !m_held && (m_stopping || !m_tasks.empty()); });
            if (m_tasks.empty())
                return; // stopping, and everything queued before has run
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs with m_queueLock free, so that a task can post more work or fetch the waiting
        // records.
        task();
    }
}

// Releases first: a held worker would not open the file, and the wait would not end.
void UsageStore::waitOpened() const
{
    release();
    std::unique_lock lock(m_stateLock);
    m_openedWake.wait(lock, [this] { return m_opened; });
}

std::optional<QString> UsageStore::lastError() const
{
    waitOpened();
    std::lock_guard guard(m_stateLock);
    return m_lastError;
}

int UsageStore::failureCount() const
{
    waitOpened();
    std::lock_guard guard(m_stateLock);
    return m_failureCount;
}

// Runs done on the worker, after everything queued before it.
void UsageStore::afterQueued(std::function<void()> done)
{
    post(std::move(done));
}

// The opening was queued earlier, so m_openError is final when this runs. done is called on the
// worker with m_stateLock free, so it may itself call lastError().
void UsageStore::whenOpen(std::function<void(std::optional<QString>)> done)
{
    post([this, done = std::move(done)] {
        std::optional<QString> error;
        {
            std::lock_guard guard(m_stateLock);
            error = m_openError;
        }
        done(error);
    });
}

// Takes m_stateLock itself, so callers must not hold it. In the second try of a roll-up the
// message is replaced but the count stays, so the retry does not count as another failure.
void UsageStore::recordFailure(const QString& message)
{
    std::lock_guard guard(m_stateLock);
    m_lastError = message;
    if (!m_retrying)
        ++m_failureCount;
}

// For statements without parameters; rows they return are ignored. False means there is no
// database or the statement failed, and only the second is recorded.
bool UsageStore::run(const char* sql)
{
    if (!m_db)
        return false;
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    recordFailure(QStringLiteral("usage sql failed: ") +
                  (message ? QString::fromUtf8(message) : QStringLiteral("?")));
    sqlite3_free(message);
    return false;
}

bool UsageStore::openFile(const QString& url)
{
    const QByteArray path = QFile::encodeName(url);
    sqlite3* db = nullptr;
    sqlite3_vfs* vfs = keptLogVfs();
    const int rc = sqlite3_open_v2(path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   vfs ? vfs->zName : nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the system error,
        // so it is read first and closed after; closing a null one does nothing.
        noteOpenProblem(sqliteProblem(rc, db ? sqlite3_system_errno(db) : 0));
        sqlite3_close(db);
        recordFailure(QStringLiteral("usage db open failed: ") + QFileInfo(url).fileName());
        return false;
    }
    m_db = db;
    return true;
}

// Opening alone does not read the content, so a file that is no database shows up only here. A
// result means broken content; quick_check answers with a single \"ok\" row when it finds nothing
// wrong.
std::optional<QString> UsageStore::damage()
{
    Statement check(m_db, "PRAGMA quick_check");
    const int rc = check ? check.step() : sqlite3_errcode(m_db);
    if (rc == SQLITE_ROW)
        return check.text(0) == QLatin1String("ok") ? std::nullopt
                                                    : std::optional(sqliteProblem(SQLITE_CORRUPT, 0));
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
        return sqliteProblem(rc, 0);
    // The check could not read the file (a disk error, a lock): that is no damage, but a failure all the
    // same.
    if (rc != SQLITE_DONE) {
        recordFailure(QStringLiteral("usage sql failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
        noteOpenProblem(sqliteProblem(rc, sqlite3_system_errno(m_db)));
    }
    return std::nullopt;
}

// Gives a message when events or hourly exists but is not a table or lacks a column listed here. A
// missing table is fine, since open() creates it; extra columns are not looked at.
std::optional<QString> UsageStore::foreignTable()
{
    // The columns the store's statements name; a missing "version" is added by the migration.
    const struct {
        const char* table;
        QStringList columns;
    } shapes[] = {
        {"events", {QStringLiteral("name"), QStringLiteral("at")}},
        {"hourly", {QStringLiteral("hour"), QStringLiteral("name"), QStringLiteral("count")}},
    };
    for (const auto& shape : shapes) {
        Statement kind(m_db, QByteArray("SELECT type FROM sqlite_master WHERE name = '") + shape.table + "'");
        if (!kind || kind.step() != SQLITE_ROW)
            continue;
        bool fits = kind.text(0) == QLatin1String("table");
        for (const QString& column : shape.columns)
            fits = fits && hasColumn(column.toLatin1().constData(), shape.table);
        if (!fits)
            return QLatin1String(shape.table) + QStringLiteral(" 표가 이 앱이 쓰는 모양과 다릅니다");
    }
    return std::nullopt;
}

// Leaves m_db null either way. After true the caller opens a new file under the old name; after
// false it gives up, and later tasks find no database.
bool UsageStore::setAside(const QString& url, const QString& damage, Fault fault)
{
    // Works only because the statements of the checks are finalized by now: sqlite3_close()
    // refuses a connection that still has some.
    sqlite3_close(m_db);
    m_db = nullptr;
    const QString aside = JsonStateFile::asidePath(url);
    const QByteArray from = QFile::encodeName(url);
    if (::rename(from.constData(), QFile::encodeName(aside).constData()) != 0) {
        // Copied at once, before another call can change errno.
        const int error = errno;
        noteOpenProblem(damage + QStringLiteral(" — 옮겨 두지 못했습니다: ") +
                        SystemErrorText::describe(error));
        return false;
    }
    // The log and its index belong to the damaged file: a new database must not replay them.
    const QByteArray log = from + "-wal";
    // A log that does not exist is fine. One that cannot be renamed is deleted instead, and only
    // if that fails too does the whole step fail.
    if (::rename(log.constData(), QFile::encodeName(aside + QStringLiteral("-wal")).constData()) != 0 &&
        errno != ENOENT && ::unlink(log.constData()) != 0) {
        const int error = errno;
        noteOpenProblem(damage + QStringLiteral(" — 그 로그 파일을 치우지 못했습니다: ") +
                        SystemErrorText::describe(error));
        return false;
    }
    ::unlink((from + "-shm").constData());
    std::lock_guard guard(m_stateLock);
    // Replaces any notice already there, while noteOpenProblem() keeps the first one, so a later
    // problem cannot hide where the old file went.
    m_openNotice = OpenNotice{damage, aside, fault};
    return true;
}

// Without a url the database lives in memory and is gone once it closes.
void UsageStore::open(const std::optional<QString>& url)
{
    if (url) {
        // SQLite creates a missing file but not its folder.
        QDir().mkpath(QFileInfo(*url).absolutePath());
        if (!openFile(*url))
            return;
        // A damaged file is moved aside under a name of its own and a new one started in its place:
        // the counts in it are kept for whoever wants them, and recording goes on.
        // So is a database of another program's under the store's name: its tables are left as they are,
        // not altered to the store's shape, and it is not named again at every start.
        std::optional<QString> found = damage();
        // Settled before foreignTable() can fill found as well; the tables are looked at only when
        // no damage was found.
        const Fault fault = found ? Fault::damaged : Fault::foreign;
        if (!found)
            found = foreignTable();
        if (found) {
            if (!setAside(*url, *found, fault)) {
                recordFailure(QStringLiteral("usage db damaged: ") + QFileInfo(*url).fileName());
                return;
            }
            if (!openFile(*url))
                return;
        }
        QFile::setPermissions(*url, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The log stays (emptied) when the store closes, so that the next session finds it existing.
        int keep = 1;
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    } else {
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        m_db = db;
    }
    // These leave existing tables as they are, so they can run at every start, and one that fails
    // does not stop the rest. The migration has to follow: on new tables it finds the version
    // columns and does nothing.
    for (const char* sql :
         {kJournal, kSynchronous, kLogSizeLimit, kCreateEvents, kCreateIndex, kCreateHourly})
        if (!run(sql) && url)
            noteOpenProblem(sqliteProblem(sqlite3_errcode(m_db), sqlite3_system_errno(m_db)));
    migrateAddingVersion();
}

void UsageStore::noteOpenProblem(const QString& problem)
{
    std::lock_guard guard(m_stateLock);
    if (!m_openNotice)
        m_openNotice = OpenNotice{problem, std::nullopt};
}

std::optional<UsageStore::OpenNotice> UsageStore::openNotice() const
{
    waitOpened();
    std::lock_guard guard(m_stateLock);
    return m_openNotice;
}

bool UsageStore::hasColumn(const char* column, const char* table)
{
    if (!m_db)
        return false;
    Statement stmt(m_db, QByteArray("PRAGMA table_info(") + table + ")");
    if (!stmt) {
        recordFailure(QStringLiteral("usage prepare failed"));
        return false;
    }
    bool found = false;
    while (stmt.step() == SQLITE_ROW)
        found = found || stmt.text(1) == QLatin1String(column);
    return found;
}

void UsageStore::migrateAddingVersion()
{
    const QString unknown = QString::fromUtf16(UsageRollup::unknownVersion);
    // Runs a statement with one parameter, the version that old rows get.
    auto stepOnce = [this, &unknown](const char* sql) {
        Statement stmt(m_db, sql);
        if (!stmt) {
            recordFailure(QStringLiteral("usage prepare failed"));
            return;
        }
        stmt.bind(1, unknown);
        if (stmt.step() != SQLITE_DONE)
            recordFailure(QStringLiteral("usage step failed"));
    };
    // The new column starts out empty in old rows; the second step turns that into \"unknown\",
    // the name the roll-up also uses.
    if (m_db && !hasColumn("version", "events")) {
        run(kAddEventsVersion);
        stepOnce(kFillEventsVersion);
    }
    // SQLite cannot change a primary key in place, so the table is built anew with version in its
    // key. The order matters: the rename frees the name, and the old table is dropped only after
    // its rows are copied.
    if (m_db && !hasColumn("version", "hourly")) {
        run(kRenameHourly);
        run(kRecreateHourly);
        stepOnce(kCopyHourly);
        run(kDropOldHourly);
    }
}

void UsageStore::record(const QString& name, const QDateTime& at, const QString& version)
{
    bool firstWaiting = false;
    {
        std::lock_guard guard(m_queueLock);
        // If three events arrive before the worker gets to them, only the first posts a task, and
        // that task inserts all three. The decision is made under the lock, but post() is called
        // after it, because post() takes the same lock.
        firstWaiting = m_waitingRecords.empty();
        m_waitingRecords.push_back({name, version, at.toSecsSinceEpoch()});
    }
    // One insert task serves every record that arrives before it runs; tasks queued later still see
    // these rows, because the task was queued before them.
    if (firstWaiting)
        post([this] { insertWaitingRecords(); });
}

void UsageStore::insertWaitingRecords()
{
    std::vector<WaitingRecord> batch;
    {
        std::lock_guard guard(m_queueLock);
        // Empties the list under the lock, so the next record() finds it empty and posts a new
        // task.
        batch.swap(m_waitingRecords);
    }
    if (!m_db || batch.empty())
        return;
    // One transaction per batch: a commit per event would cost a disk write per event.
    const bool inTransaction = batch.size() > 1 && run("BEGIN");
    Statement stmt(m_db, kInsertEvent);
    if (!stmt) {
        recordFailure(QStringLiteral("usage prepare failed"));
    } else {
        for (const WaitingRecord& r : batch) {
            // A statement that has run must be reset before it takes new bindings; in the first
            // round this changes nothing.
            stmt.reset();
            stmt.bind(1, r.name);
            stmt.bind(2, r.version);
            stmt.bind(3, r.at);
            if (stmt.step() != SQLITE_DONE)
                recordFailure(QStringLiteral("usage step failed"));
        }
    }
    if (inTransaction && !run("COMMIT"))
        run("ROLLBACK");
}

int UsageStore::rollUp(const QDateTime& now)
{
    int written = 0;
    sync([&] { written = rollUpLocked(now); });
    return written;
}

// The same work without waiting; done gets the result on the worker thread.
void UsageStore::rollUp(const QDateTime& now, std::function<void(int)> done)
{
    post([this, now, done = std::move(done)] { done(rollUpLocked(now)); });
}

// Must run outside a transaction, so rollUpOnce() ends its own first. TRUNCATE also cuts the log
// to zero length once it is copied.
bool UsageStore::checkpoint()
{
    // A commit in the write-ahead log reaches the database file only at a checkpoint, which closing would
    // otherwise do where nobody hears of its failure. The log stays whole until the copy is synced, so a
    // failure here leaves the counts readable, old or new.
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // Another program reading the file holds the log back: it is copied at a later roll-up.
    if (rc == SQLITE_OK || rc == SQLITE_BUSY)
        return true;
    recordFailure(QStringLiteral("usage checkpoint failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    return false;
}

int UsageStore::rollUpLocked(const QDateTime& now)
{
    // A write that failed once (a passing I/O error) is tried once more at once, so that the closed hours
    // are folded now and not only at the next tick; the failure is counted all the same.
    std::optional<int> written = rollUpOnce(now);
    // nullopt means failed, while 0 means there was nothing to fold, so only the first is tried
    // again. If the second try fails too, the caller gets 0.
    if (!written) {
        m_retrying = true;
        written = rollUpOnce(now);
        m_retrying = false;
    }
    return written.value_or(0);
}

std::optional<int> UsageStore::rollUpOnce(const QDateTime& now)
{
    if (!m_db)
        return 0;
    // With now at 14:37 UTC the cutoff is 14:00: an event at 13:59:59 is read for folding, one at
    // 14:00:00 stays until a later hour.
    const qint64 cutoff = UsageRetention::cutoff(now).toSecsSinceEpoch();
    // Folding, deleting the folded events and retention are one unit: a failure anywhere undoes all of
    // it, so the events stay to be folded again and no count is lost or counted twice.
    if (!run("BEGIN IMMEDIATE"))
        return std::nullopt;
    // Failures after BEGIN IMMEDIATE leave through here, so that no open transaction is passed on
    // to the next task. The nullopt tells rollUpLocked() to try again.
    auto abandon = [this]() -> std::optional<int> {
        run("ROLLBACK");
        return std::nullopt;
    };

    QList<UsageRollup::Event> events;
    {
        // The inner block finalizes the statement before the writes below begin.
        Statement select(m_db, kSelectClosedEvents);
        if (!select) {
            recordFailure(QStringLiteral("usage prepare failed"));
            return abandon();
        }
        select.bind(1, cutoff);
        while (select.step() == SQLITE_ROW) {
            events.append(
                {select.text(0), select.text(1), QDateTime::fromSecsSinceEpoch(select.int64(2), Qt::UTC)});
        }
    }
    if (events.isEmpty()) {
        // Nothing was written, so there is nothing to commit. The checkpoint still runs, because
        // events inserted since the last one may be waiting in the log.
        run("ROLLBACK");
        checkpoint();
        return 0;
    }

    // Three events with the same hour, name and version become one bucket with count 3. closed()
    // draws its line at the hour of now, the same border as the cutoff.
    const QList<UsageRollup::Bucket> buckets = UsageRollup::closed(UsageRollup::fold(events), now);
    for (const UsageRollup::Bucket& bucket : buckets) {
        Statement upsert(m_db, kUpsertHourly);
        if (!upsert) {
            recordFailure(QStringLiteral("usage prepare failed"));
            return abandon();
        }
        upsert.bind(1, bucket.hour);
        upsert.bind(2, bucket.name);
        upsert.bind(3, bucket.version);
        upsert.bind(4, bucket.count);
        if (upsert.step() != SQLITE_DONE) {
            recordFailure(QStringLiteral("usage step failed"));
            return abandon();
        }
    }

    // The bound is generic because events are compared by seconds and hourly rows by their hour
    // key; its type picks the bind() overload.
    auto deleteBefore = [this](const char* sql, auto bound) {
        Statement stmt(m_db, sql);
        if (!stmt) {
            recordFailure(QStringLiteral("usage prepare failed"));
            return false;
        }
        stmt.bind(1, bound);
        if (stmt.step() != SQLITE_DONE) {
            recordFailure(QStringLiteral("usage step failed"));
            return false;
        }
        return true;
    };
    if (!deleteBefore(kDeleteClosedEvents, cutoff))
        return abandon();
    if (!deleteBefore(kDeleteOldHourly, UsageRollup::hourKey(now.addSecs(-kHourlyRetentionSeconds))))
        return abandon();
    if (!run("COMMIT"))
        return abandon();
    // The counts are committed by now, so a failing checkpoint is recorded but does not change the
    // result, which is the number of buckets and not of events.
    checkpoint();
    return static_cast<int>(buckets.size());
}

QList<UsageRollup::Count> UsageStore::totals(const std::optional<QString>& since,
                                             const std::optional<QString>& version)
{
    QList<UsageRollup::Count> out;
    sync([&] { out = totalsLocked(since, version); });
    return out;
}

// Reads folded hours only; since is a key as hourKey() makes it, and its own hour is included.
// snapshot() adds the events not yet folded.
QList<UsageRollup::Count> UsageStore::totalsLocked(const std::optional<QString>& since,
                                                   const std::optional<QString>& version)
{
    if (!m_db)
        return {};
    QStringList conditions;
    if (since)
        conditions << QStringLiteral("hour >= ?");
    if (version)
        conditions << QStringLiteral("version = ?");
    QString sql = QStringLiteral("SELECT name, SUM(count) c FROM hourly");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" GROUP BY name ORDER BY c DESC, name");
    Statement stmt(m_db, sql.toUtf8());
    if (!stmt) {
        recordFailure(QStringLiteral("usage prepare failed"));
        return {};
    }
    // Values are bound in the order their conditions were added; a version given without since
    // takes index 1.
    int index = 1;
    if (since)
        stmt.bind(index++, *since);
    if (version)
        stmt.bind(index++, *version);
    return readCounts(stmt);
}

QList<UsageRollup::Count> UsageStore::versionsLocked(const std::optional<QString>& since)
{
    if (!m_db)
        return {};
    Statement stmt(m_db, since ? kVersionsSince : kVersions);
    if (!stmt) {
        recordFailure(QStringLiteral("usage prepare failed"));
        return {};
    }
    if (since)
        stmt.bind(1, *since);
    return readCounts(stmt);
}

// Returns whatever is still in events, including closed hours that no roll-up has folded yet.
QList<UsageRollup::Event> UsageStore::pendingEventsLocked()
{
    QList<UsageRollup::Event> out;
    if (!m_db)
        return out;
    Statement stmt(m_db, kSelectEvents);
    if (!stmt) {
        recordFailure(QStringLiteral("usage prepare failed"));
        return out;
    }
    while (stmt.step() == SQLITE_ROW)
        out.append({stmt.text(0), stmt.text(1), QDateTime::fromSecsSinceEpoch(stmt.int64(2), Qt::UTC)});
    return out;
}

UsageStore::Snapshot UsageStore::snapshot(const std::optional<QString>& since,
                                          const std::optional<QString>& version)
{
    Snapshot out;
    // All reads share one task, so no roll-up of this store can come between them and move an
    // event from pending to folded, where it would be counted twice or not at all.
    sync([&] {
        QList<UsageRollup::Event> ranged;
        for (const UsageRollup::Event& e : pendingEventsLocked()) {
            const QString hour = UsageRollup::hourKey(e.at);
            // The same test as the SQL makes on folded rows: with since ending in T14, an event at
            // 14:00 that day is in and one at 13:59 is out.
            if (!since || (!hour.isEmpty() && hour >= *since))
                ranged.append(e);
        }
        QList<UsageRollup::Event> matching;
        for (const UsageRollup::Event& e : ranged) {
            if (!version || UsageRollup::versionOrUnknown(e.version) == *version)
                matching.append(e);
        }
        out.totals = UsageRollup::merged(totalsLocked(since, version), matching);
        // Uses ranged and not matching: the list of versions covers the whole time range even when
        // the totals are narrowed to one version.
        out.versions = UsageRollup::mergedVersions(versionsLocked(since), ranged);
        out.pending = matching.size();
    });
    return out;
}

int UsageStore::pruneNames(const QSet<QString>& keeping)
{
    int dropped = 0;
    sync([&] { dropped = pruneNamesLocked(keeping); });
    return dropped;
}

void UsageStore::pruneNames(const QSet<QString>& keeping, std::function<void(int)> done)
{
    post([this, keeping, done = std::move(done)] { done(pruneNamesLocked(keeping)); });
}

// An empty set keeps nothing: SQLite accepts an empty NOT IN list, and it holds for every row.
int UsageStore::pruneNamesLocked(const QSet<QString>& keeping)
{
    if (!m_db)
        return 0;
    QStringList names(keeping.cbegin(), keeping.cend());
    std::sort(names.begin(), names.end());
    // The names are bound as parameters, never pasted into the statement text.
    const QString list = placeholders(names.size()) + QLatin1Char(')');
    // The head ends in an open parenthesis that list closes, so two names give NOT IN (?,?). A
    // pointer is returned because a Statement cannot be copied or moved; null means it could not
    // be prepared.
    auto prepared = [&](const QString& head) {
        auto stmt = std::make_unique<Statement>(m_db, (head + list).toUtf8());
        if (!*stmt) {
            recordFailure(QStringLiteral("usage prepare failed"));
            return std::unique_ptr<Statement>();
        }
        for (int i = 0; i < names.size(); ++i)
            stmt->bind(i + 1, names.at(i));
        return stmt;
    };
    // Counted before the deletes and in hourly only; events dropped below are not part of the
    // result.
    int count = 0;
    if (auto stmt = prepared(QStringLiteral("SELECT COUNT(*) FROM hourly WHERE name NOT IN (")))
        count = stmt->step() == SQLITE_ROW ? static_cast<int>(stmt->int64(0)) : 0;
    for (const QString& head : {QStringLiteral("DELETE FROM hourly WHERE name NOT IN ("),
                                QStringLiteral("DELETE FROM events WHERE name NOT IN (")}) {
        if (auto stmt = prepared(head); stmt && stmt->step() != SQLITE_DONE)
            recordFailure(QStringLiteral("usage step failed"));
    }
    return count;
}
