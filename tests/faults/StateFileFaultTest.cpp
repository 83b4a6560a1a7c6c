// Every writer of a state file under injected I/O faults: for every open, write, allocate, truncate, sync,
// rename and close call of one save, that call fails with ENOSPC or EIO, or a write stores half its bytes.
// The stores write off the main thread: their calls are counted on every thread, and a save waits until
// what became of it is told.
// After each, the file holds the old content or the new, never a mix; a save that reports success left the
// new content, one that reports failure the old; and no temporary file is left beside it.

#include "support/shims/FaultShim.h"

#include <core/audit/AuditLogger.h>
#include <core/outreach/VersionPing.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalog.h>
#include <core/secrets/EnvFileSecretStore.h>
#include <core/storage/JsonStateFile.h>
#include <core/usage/UsageStore.h>
#include <markdown/MarkdownFileWriter.h>
#include <messenger/policy/WhitelistFile.h>
#include <runtime/schedules/ScheduleStore.h>

#include <support/Schedules.h>
#include <support/StateWrites.h>
#include <support/StoredSchedules.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const FaultShim::Fault kFaults[] = {FaultShim::Fault::noSpace, FaultShim::Fault::ioError,
                                    FaultShim::Fault::shortWrite};

const char* faultName(FaultShim::Fault fault)
{
    switch (fault) {
    case FaultShim::Fault::noSpace:
        return "ENOSPC";
    case FaultShim::Fault::ioError:
        return "EIO";
    case FaultShim::Fault::shortWrite:
        return "short write";
    }
    return "";
}

struct Writer {
    QString path;
    FaultShim::Threads threads = FaultShim::Threads::current;
    std::function<void()> reset = {}; // puts the old content in place
    std::function<bool()> save = {};  // saves the new content; whether it reported success
    // Whether the bytes are the new content; by default the bytes of a save without faults.
    std::function<bool(const QByteArray&, const QByteArray& old)> isNew = {};
    // What is compared: the file's bytes unless given.
    std::function<QByteArray()> read = {};
    // A save of several steps, each atomic, may fail after its first step took.
    bool failureKeepsOld = true;
    // The calls that are faulted.
    unsigned calls = FaultShim::allCalls;
    // Calls after the new content took its place (a folder's sync): their failure may go unreported.
    int quietTail = 1;
    // Whether the save reports failures at all (some writers only promise old-or-new).
    bool reports = true;
    // What a failed save may leave besides the old bytes; by default nothing else.
    std::function<bool(const QByteArray&, const QByteArray& old)> isOld = {};
    // Files a save may add beside the file (name patterns).
    QStringList mayAdd = {};
};

QStringList folderOf(const QString& path, const QStringList& ignored = {})
{
    QStringList names =
        QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& pattern : ignored)
        names.removeIf([&](const QString& name) {
            return QRegularExpression::fromWildcard(pattern).match(name).hasMatch();
        });
    return names;
}

void exercise(Writer w)
{
    if (!w.read)
        w.read = [path = w.path] { return TempHome::readFile(path); };
    if (!w.isOld)
        w.isOld = [](const QByteArray& bytes, const QByteArray& old) { return bytes == old; };
    w.reset();
    ASSERT_TRUE(w.save());
    const QByteArray fresh = w.read();
    if (!w.isNew)
        w.isNew = [fresh](const QByteArray& bytes, const QByteArray&) { return bytes == fresh; };
    w.reset();
    const QByteArray old = w.read();
    const QStringList entries = folderOf(w.path, w.mayAdd);
    ASSERT_FALSE(w.isNew(old, old));

    FaultShim::arm(0, FaultShim::Fault::ioError, w.threads, w.calls);
    const bool clean = w.save();
    const int calls = FaultShim::disarm();
    ASSERT_TRUE(clean);
    ASSERT_GT(calls, 0);

    for (int n = 1; n <= calls; ++n) {
        for (const FaultShim::Fault fault : kFaults) {
            SCOPED_TRACE(testing::Message() << "call " << n << " of " << calls << ", " << faultName(fault));
            w.reset();
            FaultShim::arm(n, fault, w.threads, w.calls);
            const bool ok = w.save();
            FaultShim::disarm();
            const QByteArray bytes = w.read();
            if (!w.reports) {
                EXPECT_TRUE(w.isOld(bytes, old) || w.isNew(bytes, old)) << bytes.toStdString();
            } else if (ok) {
                EXPECT_TRUE(w.isNew(bytes, old)) << bytes.toStdString();
            } else {
                EXPECT_TRUE(w.isOld(bytes, old) || (!w.failureKeepsOld && w.isNew(bytes, old)))
                    << bytes.toStdString();
            }
            // A failed call is reported; a short write is only a reason to write the rest. The last call of a
            // save may be the folder's sync after the new file took its place: the save has then taken, and
            // saying so is the truth (reporting a failure would claim the old content is still there).
            const bool afterCommit = n > calls - w.quietTail && ok && w.isNew(bytes, old);
            if (w.reports && FaultShim::fired() && fault != FaultShim::Fault::shortWrite && !afterCommit) {
                EXPECT_FALSE(ok);
            }
            EXPECT_EQ(folderOf(w.path, w.mayAdd), entries);
        }
    }
}

class StateFileFaults : public ::testing::Test {
protected:
    TempHome home;
};

} // namespace

TEST_F(StateFileFaults, JsonStateFile)
{
    const QString path = home.path() + u"/state/sessions.json"_s;
    for (const auto privacy : {JsonStateFile::Privacy::Shared, JsonStateFile::Privacy::Private}) {
        exercise({.path = path,
                  .reset =
                      [&] {
                          ASSERT_TRUE(JsonStateFile::write(path, QJsonObject{{u"v"_s, 1}}).has_value());
                      },
                  .save =
                      [&] {
                          return JsonStateFile::write(
                                     path, QJsonObject{{u"v"_s, 2}, {u"pad"_s, QString(9000, u'x')}}, privacy)
                              .has_value();
                      }});
    }
}

// Written off the main thread: what became of the write is waited for.
TEST_F(StateFileFaults, SecretsFile)
{
    const QString path = home.path() + u"/app/secrets.env"_s;
    EnvFileSecretStore store(path);
    exercise(
        {.path = path,
         .threads = FaultShim::Threads::all,
         .reset = [&] { home.writeFile(u"app/secrets.env"_s, "A=1\nSLACK_BOT_TOKEN=old\n"); },
         .save =
             [&] {
                 return StateWrites::landed([&](auto done) {
                     EXPECT_TRUE(store.upsert(
                         u"SLACK_BOT_TOKEN"_s, u"xoxb-new"_s, [done](const std::optional<QString>& error) {
                             done(error ? StateFileWriter::Outcome(StateFileWriter::Failure{*error})
                                        : std::nullopt);
                         }));
                 });
             }});
}

TEST_F(StateFileFaults, Whitelist)
{
    const QString path = home.path() + u"/app/whitelist.json"_s;
    exercise({
        .path = path,
        .threads = FaultShim::Threads::all,
        .reset =
            [&] {
                Whitelist old = Whitelist::empty();
                old.allowedSlackUserIds.insert(u"U1"_s);
                ASSERT_TRUE(old.save(path).has_value());
            },
        .save =
            [&] {
                WhitelistFile file(path);
                Whitelist next = file.load();
                next.allowedTelegramUserIds.insert(u"900"_s);
                return StateWrites::landed([&](auto done) { file.save(next, done); });
            },
    });
}

TEST_F(StateFileFaults, MarkdownFileWriter)
{
    const QString path = home.path() + u"/issues/ISS-001.md"_s;
    exercise({.path = path,
              .reset = [&] { home.writeFile(u"issues/ISS-001.md"_s, "# ISS-001 · old\n"); },
              .save =
                  [&] {
                      return MarkdownFileWriter::write(path, "# ISS-001 · new\n\n| 상태 | done |\n",
                                                       MarkdownFileWriter::WriteMode::atomic)
                          .has_value();
                  }});
}

// An issue file with a second hard link is overwritten in place: both names hold the old text or the new,
// whether the new text is longer or shorter.
TEST_F(StateFileFaults, MarkdownFileWriterInPlace)
{
    const QString path = home.path() + u"/issues/ISS-002.md"_s;
    const QString other = home.path() + u"/mirror/ISS-002.md"_s;
    const QByteArray longer = "# ISS-002 · new\n\n" + QByteArray(9000, 'n') + "\n";
    const QByteArray shorter = "# ISS-002 · short\n";
    for (const QByteArray& next : {longer, shorter}) {
        SCOPED_TRACE(next.size());
        exercise({.path = path,
                  .reset =
                      [&] {
                          QFile::remove(other);
                          home.writeFile(u"issues/ISS-002.md"_s,
                                         "# ISS-002 · old\n\n" + QByteArray(2000, 'o'));
                          QDir().mkpath(home.path() + u"/mirror"_s);
                          ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                                           QFile::encodeName(other).constData()),
                                    0);
                      },
                  .save =
                      [&] {
                          return MarkdownFileWriter::write(path, next, MarkdownFileWriter::WriteMode::inPlace)
                              .has_value();
                      },
                  .read =
                      [&] {
                          // Both names are the one file.
                          const QByteArray here = TempHome::readFile(path);
                          return here == TempHome::readFile(other) ? here : QByteArray("names differ");
                      }});
    }
}

// A new issue file appears whole or not at all.
TEST_F(StateFileFaults, MarkdownFileWriterNewFile)
{
    const QString path = home.path() + u"/issues/ISS-003.md"_s;
    exercise({.path = path,
              .reset =
                  [&] {
                      QFile::remove(path);
                      QDir().mkpath(home.path() + u"/issues"_s);
                  },
              .save =
                  [&] {
                      return MarkdownFileWriter::writeNew(path, "# ISS-003 · new\n\n| 상태 | todo |\n", 0644)
                          .has_value();
                  },
              .mayAdd = {u"ISS-003.md"_s}});
}

// The install id: one line, replaced atomically.
TEST_F(StateFileFaults, InstallId)
{
    const QString path = home.path() + u"/app/install-id"_s;
    exercise({.path = path,
              .threads = FaultShim::Threads::all,
              .reset =
                  [&] {
                      ASSERT_TRUE(StateWrites::landed([&](auto done) {
                          VersionPing::writeInstallID(u"11111111-1111-4111-8111-111111111111"_s, path, done);
                      }));
                  },
              .save =
                  [&] {
                      return StateWrites::landed([&](auto done) {
                          VersionPing::writeInstallID(u"22222222-2222-4222-8222-222222222222"_s, path, done);
                      });
                  }});
}

// The preferences file: the value changed, and every other key and group kept as it was. What the object
// shows follows the file once the write is decided: the new value when it was saved, with one change signal;
// the old one when it was not, with a second signal that takes the change back.
TEST_F(StateFileFaults, Preferences)
{
    const QString path = home.path() + u"/config/vorn.conf"_s;
    exercise({.path = path,
              .threads = FaultShim::Threads::all,
              .reset =
                  [&] {
                      home.writeFile(u"config/vorn.conf"_s,
                                     "[General]\ndrovik.keepAwake=true\nissues.key=OLD\n\n"
                                     "[window]\nwidth=320\n");
                  },
              .save =
                  [&] {
                      Preferences preferences(path);
                      int signalled = 0;
                      QObject::connect(&preferences, &Preferences::changed, [&] { ++signalled; });
                      const bool ok = StateWrites::landed([&](auto done) {
                          preferences.setString(u"issues.key"_s, u"the new value"_s, done);
                      });
                      EXPECT_EQ(preferences.string(u"issues.key"_s), ok ? u"the new value"_s : u"OLD"_s);
                      EXPECT_EQ(signalled, ok ? 1 : 2);
                      return ok;
                  }});
}

// A damaged catalog is copied aside before the first save replaces it: a save that failed leaves the damaged
// file and no copy cut short; one that succeeded left a whole copy.
TEST_F(StateFileFaults, CopyOfADamagedFileBeforeItIsReplaced)
{
    const QString path = home.path() + u"/app/projects.json"_s;
    const QByteArray damaged = R"([{"alias": "web", "path": "/src/web", "extraEnv": {}}, {"alias": "a)";
    const auto copies = [&] {
        QByteArrayList found;
        for (const QString& name :
             QDir(home.path() + u"/app"_s).entryList({u"projects.json.corrupt-*"_s}, QDir::Files))
            found.append(TempHome::readFile(home.path() + u"/app/"_s + name));
        return found;
    };
    exercise({.path = path,
              .threads = FaultShim::Threads::all,
              .reset =
                  [&] {
                      QDir(home.path() + u"/app"_s).removeRecursively();
                      home.writeFile(u"app/projects.json"_s, damaged);
                  },
              .save =
                  [&] {
                      ProjectCatalog catalog(path);
                      if (catalog.load())
                          return false;
                      return StateWrites::landed([&](auto done) {
                          catalog.upsert({u"new"_s, u"/src/new"_s, {}, std::nullopt}, done);
                      });
                  },
              .read =
                  [&] {
                      // The file and its copies: a copy, when there is one, is the damaged file whole.
                      QByteArray all = TempHome::readFile(path);
                      for (const QByteArray& copy : copies())
                          all += copy == damaged ? QByteArray("|copy") : QByteArray("|torn copy");
                      return all;
                  },
              // A save that kept the copy and then failed to write leaves the copy beside the old file.
              // Qt's copy tries another way after a failed step, so only what is left is judged.
              .reports = false,
              .isOld = [&](const QByteArray& bytes,
                           const QByteArray& old) { return bytes == old || bytes == old + "|copy"; },
              .mayAdd = {u"projects.json.corrupt-*"_s}});
}

// The schedules file: every change saves the whole list, and a save that failed leaves the old list.
TEST_F(StateFileFaults, SchedulesFile)
{
    const QString path = home.path() + u"/app/schedules.json"_s;
    const ScheduleEntry morning =
        dailySchedule({.id = QUuid::fromString(u"{1b4e28ba-2fa1-41d2-883f-0016d3cca427}"_s),
                       .name = u"아침 점검"_s,
                       .alias = u"web"_s,
                       .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                       .createdAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC)});
    exercise({.path = path,
              .threads = FaultShim::Threads::all,
              .reset =
                  [&] {
                      QFile::remove(path);
                      ASSERT_TRUE(storeSchedules(path, {morning}));
                  },
              // What a run records is written on the store's own writer thread.
              .save =
                  [&] {
                      ScheduleStore store(path);
                      if (!store.load())
                          return false;
                      bool failed = false;
                      store.onRecordWriteFailed = [&](const JsonStateFile::WriteError&) { failed = true; };
                      store.markFired(morning.id, QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
                      EXPECT_TRUE(store.flush(TestWait::defaultTimeoutMs));
                      EXPECT_TRUE(TestWait::stateWritten());
                      return !failed;
                  }});
}

// The audit log only appends: the file is the old lines, or the old lines and the one new line whole.
TEST_F(StateFileFaults, AuditLog)
{
    const QString path = home.path() + u"/logs/audit.log"_s;
    exercise(
        {.path = path,
         // The line is appended on a writers' thread.
         .threads = FaultShim::Threads::all,
         .reset = [&] { home.writeFile(u"logs/audit.log"_s, "2026-01-01T00:00:00.000Z\tinfo\tfirst\n"); },
         .save =
             [&] {
                 AuditLogger logger(path);
                 logger.log(AuditEvent::info(u"second line of the audit log"_s));
                 return logger.waitForWrites(TestWait::defaultTimeoutMs) && !logger.failing();
             },
         .isNew =
             [](const QByteArray& bytes, const QByteArray& old) {
                 const QByteArray added = bytes.mid(old.size());
                 return bytes.startsWith(old) && added.endsWith("\tsecond line of the audit log\n") &&
                        added.count('\n') == 1;
             }});
}

// The usage database is written by its own worker thread; what it holds is read back through a new store.
TEST_F(StateFileFaults, UsageStore)
{
    const QString path = home.path() + u"/data/usage.sqlite"_s;
    const QDateTime hour(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    const auto contents = [&] {
        UsageStore store(path);
        const UsageStore::Snapshot s = store.snapshot(std::nullopt, std::nullopt);
        QByteArray out = QByteArray::number(s.pending);
        for (const UsageRollup::Count& c : s.totals)
            out += ' ' + c.first.toUtf8() + '=' + QByteArray::number(c.second);
        return out;
    };
    Writer w{.path = path,
             .threads = FaultShim::Threads::all,
             .reset =
                 [&] {
                     QDir(home.path() + u"/data"_s).removeRecursively();
                     UsageStore store(path);
                     store.record(u"first"_s, hour, u"1.0"_s);
                     store.rollUp(hour.addSecs(7200));
                 },
             .save =
                 [&] {
                     UsageStore store(path);
                     store.record(u"second"_s, hour, u"1.0"_s);
                     store.rollUp(hour.addSecs(7200));
                     return store.failureCount() == 0;
                 },
             .read = contents,
             .failureKeepsOld = false,
             // SQLite lets a failed close pass: what it wrote was synced before.
             .calls = FaultShim::allCalls & ~FaultShim::callClose};
    exercise(w);
}

// Writers with a worker of their own have their calls counted on every thread. A thread waking another
// meanwhile (a pipe, an event counter, as an event loop is woken) makes no call of the save, however the
// two happen to meet, so the armed call is still the save's own.
TEST_F(StateFileFaults, OnlyCallsOnFilesAndFoldersAreCountedOnEveryThread)
{
    const QString path = home.path() + u"/app/woken.json"_s;
    QDir().mkpath(QFileInfo(path).absolutePath());
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const int counter = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(counter, 0);

    FaultShim::arm(1, FaultShim::Fault::ioError, FaultShim::Threads::all);
    std::thread waker([&] {
        const char byte = 'x';
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(ends[1], &byte, 1), 1);
        EXPECT_EQ(::write(counter, &one, sizeof one), ssize_t(sizeof one));
        EXPECT_EQ(::close(ends[1]), 0);
        EXPECT_EQ(::close(counter), 0);
    });
    waker.join();
    const auto saved =
        JsonStateFile::write(path, QJsonObject{{u"kept"_s, true}}, JsonStateFile::Privacy::Private);
    FaultShim::disarm();
    ::close(ends[0]);

    EXPECT_TRUE(FaultShim::fired());
    EXPECT_FALSE(saved.has_value()) << "the save's first call is the one armed to fail";
    EXPECT_FALSE(QFileInfo::exists(path));
}
