/*
 * Checks how the schedule list is loaded from and saved to schedules.json, using real files in a
 * temporary home. Changes show in the list at once but are written separately, so the tests wait
 * through StateWrites, flush() or stateWritten() before they look at the file. A load that meets
 * unreadable content seals the store: the next save first has to keep a copy of the old bytes, and
 * is refused when it cannot. Results are often read back through a second store on the same path,
 * which knows nothing but what reached the disk.
 */
#include <runtime/schedules/ScheduleStore.h>

#include "runtime/ScheduleTimes.h"
#include "support/StateWrites.h"
#include "support/TempHome.h"

#include <core/process/Clock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A valid rule that is not after-run, which matters in the markFired() test: such entries keep no
// list of recent fires.
ScheduleRuleSpec dailyRule()
{
    ScheduleRuleSpec stored;
    stored.kind = u"daily"_s;
    stored.hour = 9;
    stored.minute = 0;
    return stored;
}

// Each call makes a new id, so two entries built here are separate to upsert() even under the same
// name. The creation time has whole seconds, because a saved fraction is dropped and the entry
// would no longer equal itself after a reload.
ScheduleEntry entry(const QString& name, const ScheduleRuleSpec& rule = dailyRule())
{
    ScheduleEntry e;
    e.id = QUuid::createUuid();
    e.name = name;
    e.alias = u"web"_s;
    e.prompt = u"check"_s;
    e.rule = rule;
    e.createdAt = utc(2025, 3, 1, 0, 0);
    return e;
}

// Waits for the entry itself and has a cap, which makes it a valid after-run rule whose recent
// fires are worth keeping.
ScheduleRuleSpec afterRunRule()
{
    return ScheduleRuleSpec::afterRun(std::nullopt, {ScheduleRunOutcome::Kind::succeeded}, 5);
}

QFile::Permissions ownerOnly()
{
    return QFile::ReadOwner | QFile::WriteOwner;
}

// Qt reports the rights of the current user next to those of the owner. The user bits are masked
// out, or a file with mode 0600 would not compare equal to ownerOnly().
QFile::Permissions permissionsOf(const QString& path)
{
    return QFile(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// The home must stay declared before the path, since members are initialised in that order and the
// path is built from it. GoogleTest makes a new fixture for each test, so no file carries over.
struct StoreFixture : ::testing::Test {
    TempHome home;
    QString path = home.path() + u"/vorn/schedules.json"_s;
};

} // namespace

// A missing file is a normal first start: load() succeeds, reports no error and leaves the store
// unsealed. The folder is not there either, so the first save has to make it.
TEST_F(StoreFixture, NoFileLoadsEmptyAndTheFirstSaveCreatesAPrivateFile)
{
    ScheduleStore store(path);
    ASSERT_TRUE(store.load());
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(store.lastLoadError(), std::nullopt);
    EXPECT_FALSE(store.isWriteSealed());
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(entry(u"a"_s), done); }));
    EXPECT_EQ(permissionsOf(path), ownerOnly());
    const QJsonDocument doc = QJsonDocument::fromJson(TempHome::readFile(path));
    ASSERT_TRUE(doc.isArray());
    EXPECT_EQ(doc.array().size(), 1);
}

// An empty list is valid content, unlike a file of zero bytes, which the damaged-file test below
// expects to be refused.
TEST_F(StoreFixture, EmptyArrayLoadsUnsealed)
{
    home.writeFile(u"vorn/schedules.json"_s, "[]\n");
    ScheduleStore store(path);
    ASSERT_TRUE(store.load());
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(store.isWriteSealed());
}

TEST_F(StoreFixture, WritesSortedKeysUtcSecondsUpperIdsAndNoNulls)
{
    ScheduleEntry e = entry(u"a"_s);
    e.id = QUuid::fromString(u"0a1b2c3d-4e5f-6789-abcd-ef0123456789"_s);
    // The value is 09:00:00.750 at nine hours ahead of UTC, so the file must say 00:00:00Z:
    // shifted to UTC, with the 750 milliseconds cut off.
    e.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0, 0, 750), QTimeZone(9 * 3600));
    ScheduleStore store(path);
    // No load() comes first: with no file at the path, a new store takes a save straight away.
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(e, done); }));
    const QByteArray bytes = TempHome::readFile(path);
    // Searching the raw bytes covers nested objects too. It works because none of the texts in
    // this entry contains that word.
    EXPECT_FALSE(bytes.contains("null"));
    const QJsonObject o = QJsonDocument::fromJson(bytes).array().at(0).toObject();
    EXPECT_EQ(o.value(u"id"_s).toString(), u"0A1B2C3D-4E5F-6789-ABCD-EF0123456789"_s);
    EXPECT_EQ(o.value(u"createdAt"_s).toString(), u"2025-03-01T00:00:00Z"_s);
    // Optional values that are absent leave no key at all, whereas an empty list of fires is still
    // written as an array.
    EXPECT_FALSE(o.contains(u"lastFiredAt"_s));
    EXPECT_FALSE(o.contains(u"timeZoneID"_s));
    EXPECT_FALSE(o.value(u"profile"_s).toObject().contains(u"maxBudgetUSD"_s));
    EXPECT_TRUE(o.value(u"recentEventFires"_s).isArray());
    // Keys in sorted order as written.
    EXPECT_LT(bytes.indexOf("\"alias\""), bytes.indexOf("\"allowedTools\""));
    // Looks at byte positions in the file, because a parsed QJsonObject would no longer tell the
    // order in which the keys were written.
    EXPECT_LT(bytes.indexOf("\"prompt\""), bytes.indexOf("\"recentEventFires\""));
}

// The values differ from the defaults, such as isEnabled being false, so a field forgotten in
// writing or reading shows up as a difference. A new field of ScheduleEntry should get a value
// here as well.
TEST_F(StoreFixture, EveryFieldSurvivesASaveAndALoad)
{
    ScheduleEntry e = entry(u"full"_s, afterRunRule());
    e.profile = {u"sonnet"_s, u"high"_s, u"plan"_s, 2.5, QStringList{u"haiku"_s}};
    e.allowedTools = {u"Read"_s, u"Bash(git *)"_s};
    e.isEnabled = false;
    e.usesRemoteControl = true;
    // Times go down to the second but no further, as the file holds whole seconds.
    e.lastFiredAt = utc(2025, 3, 2, 1, 2, 3);
    e.lastRemoteSessionId = u"5d3f1c2a-0000-4000-8000-00000000abcd"_s;
    e.lastOutcome = ScheduleRunOutcome{u"succeeded"_s, 2, u"Bash×2"_s, utc(2025, 3, 2, 1, 30)};
    e.recentEventFires = {utc(2025, 3, 2, 0, 0), utc(2025, 3, 2, 1, 2, 3)};
    e.timeZoneID = u"Asia/Seoul"_s;
    ScheduleStore store(path);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(e, done); }));
    // A second store is needed, as the first would answer from memory.
    ScheduleStore again(path);
    ASSERT_TRUE(again.load());
    ASSERT_EQ(again.entries().size(), 1);
    EXPECT_EQ(again.entries().first(), e);
}

// Follows a sealed store through its life: a failed load seals it, a change that alters nothing
// leaves file and seal alone, and the first real save copies the old bytes aside, writes the new
// list and lifts the seal.
TEST_F(StoreFixture, DamagedFilesFailWholeAndAreKeptAsideBeforeTheFirstSave)
{
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"empty file", ""},
        {"object instead of array", R"({"id":"x"})"},
        {"isEnabled as a string", R"([{"alias":"a","prompt":"p","isEnabled":"yes"}])"},
        {"fractional seconds", R"([{"alias":"a","prompt":"p","createdAt":"2025-03-01T00:00:00.5Z"}])"},
        {"id not a UUID", R"([{"alias":"a","prompt":"p","id":"42"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder between cases, so that the file count further down sees this case
        // alone.
        QDir(home.path() + u"/vorn"_s).removeRecursively();
        home.writeFile(u"vorn/schedules.json"_s, c.contents);
        ScheduleStore store(path);
        EXPECT_FALSE(store.load());
        EXPECT_TRUE(store.lastLoadError().has_value());
        EXPECT_TRUE(store.entries().isEmpty());
        EXPECT_TRUE(store.isWriteSealed());
        // Nothing to change: nothing is written.
        EXPECT_TRUE(
            StateWrites::landed([&](auto done) { store.setEnabled(QUuid::createUuid(), false, done); }));
        // The request counts as done although nothing was written, so the damaged bytes must be
        // untouched and no copy may have appeared yet.
        EXPECT_EQ(TempHome::readFile(path), c.contents);
        EXPECT_EQ(QDir(home.path() + u"/vorn"_s).entryList(QDir::Files).size(), 1);

        ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(entry(u"new"_s), done); }));
        ASSERT_TRUE(store.preservedCopyPath().has_value());
        // The copy has to match byte for byte: after the save it is the one place where the user's
        // old content can still be found.
        EXPECT_EQ(TempHome::readFile(*store.preservedCopyPath()), c.contents);
        EXPECT_FALSE(store.isWriteSealed());
        // Just the new entry is in the file; nothing of the damaged content is merged into it.
        EXPECT_EQ(QJsonDocument::fromJson(TempHome::readFile(path)).array().size(), 1);
    }
}

// One bad entry among good ones: the others load and run, the bad one is named with its place and why, and
// no save writes the list without first keeping the whole file aside.
TEST_F(StoreFixture, OneBadEntryIsSetAsideAndTheOthersLoad)
{
    // Each reason is the bare text without the position, because the store puts that in front for
    // lastLoadError() but not in setAsideEntries(). A fault inside a nested object names both
    // keys, and the last case is not an object at all.
    const struct {
        QByteArray bad;
        QString reason;
    } cases[] = {
        {R"({"alias":"a","prompt":"p","isEnabled":"yes"})",
         u"\"isEnabled\" 값이 참/거짓(true/false)이 아닙니다"_s},
        {R"({"alias":"a","prompt":"p","rule":{"kind":7}})", u"\"rule\"의 \"kind\" 값이 글자가 아닙니다"_s},
        {R"({"alias":"a","prompt":"p","createdAt":"2025-03-01T00:00:00.5Z"})",
         u"\"createdAt\" 값이 날짜(예: 2025-03-01T09:00:00Z)가 아닙니다: 2025-03-01T00:00:00.5Z"_s},
        {R"(["a"])", u"객체({ … })가 아닙니다"_s},
    };
    // Built once for all cases and compared as whole entries later, so a field damaged by a bad
    // neighbour would be noticed.
    const ScheduleEntry first = entry(u"first"_s), third = entry(u"third"_s);
    const auto json = [](const ScheduleEntry& e) {
        return QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad.toStdString());
        QDir(home.path() + u"/vorn"_s).removeRecursively();
        // The bad entry sits in the middle to prove that reading goes on after it. Its position
        // counts from 1, which gives 2 here.
        const QByteArray bytes = "[" + json(first) + ",\n" + c.bad + ",\n" + json(third) + "]\n";
        home.writeFile(u"vorn/schedules.json"_s, bytes);
        ScheduleStore store(path);

        const auto loaded = store.load();
        // The load reports failure even though two entries are usable, so a caller must not take a
        // failed load for an empty list.
        ASSERT_FALSE(loaded);
        EXPECT_EQ(store.lastLoadError(), u"2번째 항목: "_s + c.reason);
        EXPECT_EQ(loaded.error().message, *store.lastLoadError());
        EXPECT_EQ(store.entries(), (QList<ScheduleEntry>{first, third}));
        // The 2 is the place in the file, not in entries(), where the third entry has moved up to
        // index 1.
        EXPECT_EQ(store.setAsideEntries(), (QList<SetAsideEntry>{{QString(), 2, c.reason}}));
        // Loading alone must not rewrite the file, or the bad entry would be lost before a copy
        // exists.
        EXPECT_EQ(TempHome::readFile(path), bytes);

        // A run's stamp is the first save: it keeps the whole file first.
        const QDateTime at = utc(2025, 3, 2, 9, 0);
        store.markFired(third.id, at);
        // markFired() is given no callback, so flush() is how the test knows that the stamp is on
        // disk.
        ASSERT_TRUE(store.flush(TestWait::defaultTimeoutMs));
        ASSERT_TRUE(store.preservedCopyPath().has_value());
        EXPECT_EQ(TempHome::readFile(*store.preservedCopyPath()), bytes);
        ScheduleStore again(path);
        // The rewritten file holds the good entries alone and loads without complaint; the bad one
        // lives on in the copy checked above.
        ASSERT_TRUE(again.load());
        ASSERT_EQ(again.entries().size(), 2);
        EXPECT_EQ(again.entries()[0], first);
        EXPECT_EQ(again.entries()[1].lastFiredAt, at);
    }
}

TEST_F(StoreFixture, SaveIsRefusedWhenTheUnreadableFileCannotBeKeptAside)
{
    // A folder where the file should be: unreadable, and no copy of it can be made.
    QDir().mkpath(path);
    // Something inside the folder lets the test prove at the end that the refused save removed
    // nothing.
    home.writeFile(u"vorn/schedules.json/inside"_s, "keep");
    ScheduleStore store(path);
    EXPECT_FALSE(store.load());
    const StateFileWriter::Outcome refused =
        StateWrites::outcome([&](auto done) { store.upsert(entry(u"a"_s), done); });
    // An outcome with a value is a failure and carries the message, so this expects the save not
    // to have landed.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message,
              u"schedules.json을 읽지 못해 저장을 막았습니다 — 파일을 고치거나 옮긴 뒤 다시 시도하세요: "_s +
                  path);
    // The seal has to outlast the refusal, otherwise the next attempt would write without a copy.
    EXPECT_TRUE(store.isWriteSealed());
    EXPECT_EQ(TempHome::readFile(path + u"/inside"_s), "keep");
    // A change that was not written is not kept: it would run without being on disk.
    EXPECT_TRUE(store.entries().isEmpty());
}

// The id is made up while reading and is not written back by load(). Until a save stores it, an id
// from one reading finds nothing in the next.
TEST_F(StoreFixture, EntryWithoutIdGetsANewIdOnEveryReading)
{
    home.writeFile(u"vorn/schedules.json"_s, R"([{"alias":"a","prompt":"p"}])");
    ScheduleStore first(path);
    ASSERT_TRUE(first.load());
    ScheduleStore second(path);
    ASSERT_TRUE(second.load());
    EXPECT_FALSE(first.entries().first().id.isNull());
    EXPECT_NE(first.entries().first().id, second.entries().first().id);
}

// Entries are matched by id, not by name, and a replaced one keeps its place, so editing a
// schedule does not make it jump to the end of the list.
TEST_F(StoreFixture, UpsertReplacesInPlaceAndAppendsNewIds)
{
    ScheduleStore store(path);
    ScheduleEntry a = entry(u"a"_s), b = entry(u"b"_s), c = entry(u"c"_s);
    for (const auto& e : {a, b, c})
        ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(e, done); }));
    // Changes the name but keeps the id, so the store must see this as the same entry.
    b.name = u"b2"_s;
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(b, done); }));
    ScheduleStore again(path);
    ASSERT_TRUE(again.load());
    QStringList names;
    for (const auto& e : again.entries())
        names << e.name;
    EXPECT_EQ(names, (QStringList{u"a"_s, u"b2"_s, u"c"_s}));
}

// Unlike setEnabled(), a removal writes even when no entry has the id.
TEST_F(StoreFixture, RemoveOfAnUnknownIdRewritesTheSameContent)
{
    ScheduleStore store(path);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(entry(u"a"_s), done); }));
    const QByteArray before = TempHome::readFile(path);
    // With the file gone, its return proves that a write took place; comparing contents alone
    // could not tell a rewrite from no write.
    QFile::remove(path);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.remove(QUuid::createUuid(), done); }));
    EXPECT_EQ(TempHome::readFile(path), before);
}

// The recent fires exist to count runs against the daily cap, so markFired() drops those that are
// too old and adds the new one, and clears the list where no valid after-run rule needs it.
TEST_F(StoreFixture, MarkFiredKeepsOnlyTheLast24HoursForAfterRunRules)
{
    const QDateTime at = utc(2025, 3, 10, 12, 0);
    ScheduleEntry chain = entry(u"chain"_s, afterRunRule());
    // The limit is exclusive: 25 hours and exactly 86,400 seconds ago fall out, 86,399 seconds
    // stays. With the run being stamped, three fires remain, oldest first.
    chain.recentEventFires = {at.addSecs(-25 * 3600), at.addSecs(-86'400), at.addSecs(-86'399),
                              at.addSecs(-2 * 3600)};
    ScheduleEntry daily = entry(u"daily"_s);
    daily.recentEventFires = {at.addSecs(-3600)};
    // An after-run rule without a cap is not valid, so markFired() treats the entry like one with
    // no event rule and empties its list.
    ScheduleRuleSpec uncapped;
    uncapped.kind = u"afterRun"_s;
    ScheduleEntry broken = entry(u"broken"_s, uncapped);
    broken.recentEventFires = {at.addSecs(-3600)};
    ScheduleStore store(path);
    for (const auto& e : {chain, daily, broken})
        ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(e, done); }));

    // Three changes follow each other without waiting; the single flush() below must cover them
    // all.
    for (const auto& e : {chain, daily, broken})
        store.markFired(e.id, at);
    ASSERT_TRUE(store.flush(TestWait::defaultTimeoutMs));
    ScheduleStore again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.entry(chain.id)->recentEventFires,
              (QList<QDateTime>{at.addSecs(-86'399), at.addSecs(-2 * 3600), at}));
    EXPECT_EQ(again.entry(chain.id)->lastFiredAt, at);
    EXPECT_TRUE(again.entry(daily.id)->recentEventFires.isEmpty());
    EXPECT_TRUE(again.entry(broken.id)->recentEventFires.isEmpty());
}

// A run can end after its schedule was deleted. What it reports then must neither bring the entry
// back nor cause a write.
TEST_F(StoreFixture, StateChangesOnUnknownIdsWriteNothing)
{
    ScheduleStore store(path);
    const ScheduleEntry a = entry(u"a"_s);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(a, done); }));
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.remove(a.id, done); }));
    // Deleting the file turns any write into something visible, as it would create the file again.
    QFile::remove(path);
    const QUuid gone = a.id;
    store.recordOutcome(gone, ScheduleRunOutcome{u"failed"_s, {}, {}, {}});
    store.markFired(gone, utc(2025, 3, 1, 0, 0));
    // The callback still reports success with nothing to do, so a caller waiting on it is not left
    // hanging.
    EXPECT_TRUE(StateWrites::landed([&](auto done) { store.setEnabled(gone, false, done); }));
    store.recordRemoteSession(gone, QUuid::createUuid());
    // Waits before looking, or a write still under way could create the file after the check had
    // passed.
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A run that ends while its schedule's removal is being written records its start, its remote session and its
// outcome: a removal that could not be written brings the schedule back with them, as not yet stored, and
// the next write that lands holds them.
TEST_F(StoreFixture, WhatARunRecordsWhileItsRemovalIsWrittenComesBackWhenTheRemovalFails)
{
    ScheduleStore store(path);
    const ScheduleEntry a = entry(u"a"_s);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(a, done); }));
    // A folder in the file's place: no write can replace it.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path + u"/blocked"_s));
    const QDateTime fired = utc(2025, 3, 2, 9, 0);
    const QUuid remote = QUuid::createUuid();
    const ScheduleRunOutcome ended{u"succeeded"_s, 0, std::nullopt, utc(2025, 3, 2, 9, 5)};

    // The records are made inside the callback, straight after remove(), so they arrive before the
    // outcome of the removal is known. Done after outcome() returned, they would reach an entry
    // already restored and test nothing special.
    const StateFileWriter::Outcome removal = StateWrites::outcome([&](auto done) {
        store.remove(a.id, done);
        // The list changes before the disk answers, so the records that follow concern an entry
        // that is no longer in it.
        EXPECT_FALSE(store.entry(a.id)) << "gone from the list at once";
        store.markFired(a.id, fired);
        store.recordRemoteSession(a.id, remote);
        store.recordOutcome(a.id, ended);
    });

    ASSERT_TRUE(removal);
    // Also checks that the remote session id was turned to lower case, as for an entry still in
    // the list.
    const auto recorded = [&](const std::optional<ScheduleEntry>& e) {
        return e && e->lastFiredAt == fired && e->lastOutcome == ended &&
               e->lastRemoteSessionId == remote.toString(QUuid::WithoutBraces).toLower();
    };
    EXPECT_TRUE(recorded(store.entry(a.id)));
    // Being back in memory is not enough: the id stays marked until a write holding these records
    // succeeds.
    EXPECT_EQ(store.unstoredRecords(), QSet<QUuid>{a.id});

    // Clears the way for writing. The change that follows has nothing to do with the run, which
    // shows that any landed save of the list carries the waiting records along.
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.setEnabled(a.id, false, done); }));
    EXPECT_TRUE(store.unstoredRecords().isEmpty());
    ScheduleStore reader(path);
    ASSERT_TRUE(reader.load());
    EXPECT_TRUE(recorded(reader.entry(a.id)));
}

// The two ids in one entry are written differently: the remote session id in lower case, the
// entry's own id in upper case. Code that compares them as text has to respect that.
TEST_F(StoreFixture, RemoteSessionIdIsStoredInLowerCase)
{
    ScheduleStore store(path);
    const ScheduleEntry a = entry(u"a"_s);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(a, done); }));
    // Given in upper case on purpose; QUuid keeps no letter case, so the lower case in the file
    // comes from the store.
    const QUuid session = QUuid::fromString(u"ABCDEF01-2345-4789-ABCD-EF0123456789"_s);
    store.recordRemoteSession(a.id, session);
    ASSERT_TRUE(store.flush(TestWait::defaultTimeoutMs));
    const QJsonObject o = QJsonDocument::fromJson(TempHome::readFile(path)).array().at(0).toObject();
    EXPECT_EQ(o.value(u"lastRemoteSessionId"_s).toString(), u"abcdef01-2345-4789-abcd-ef0123456789"_s);
    EXPECT_EQ(o.value(u"id"_s).toString(), a.id.toString(QUuid::WithoutBraces).toUpper());
}

// Private permissions are not just set when the file is created. Each save has to end with them,
// even if something outside opened the file to others in between.
TEST_F(StoreFixture, SaveNarrowsWidenedPermissionsAgain)
{
    ScheduleStore store(path);
    const ScheduleEntry a = entry(u"a"_s);
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(a, done); }));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Any change that really writes would do; this one alters the entry, so the file is replaced.
    ASSERT_TRUE(StateWrites::landed([&](auto done) { store.setEnabled(a.id, false, done); }));
    EXPECT_EQ(permissionsOf(path), ownerOnly());
}
