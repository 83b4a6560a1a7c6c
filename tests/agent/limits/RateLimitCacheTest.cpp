// The rate-limit cache file: per-account entries, plausibility of times, strict decoding, 0600.

#include <agent/limits/RateLimitCache.h>

#include "agent/QtPrinters.h"
#include "support/TempHome.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The 250 ms make the round-trip comparisons fail if the file kept whole seconds only.
const QDateTime kObserved = QDateTime::fromSecsSinceEpoch(1'760'000'000, Qt::UTC).addMSecs(250);

RateLimitStatus::Window cachedWindow(const QString& key, double utilization,
                                     std::optional<QDateTime> resetsAt = {})
{
    RateLimitStatus::Window w;
    w.keyRaw = key;
    w.utilization = utilization;
    w.resetsAt = resetsAt;
    return w;
}

RateLimitStatus cachedStatus(QList<RateLimitStatus::Window> windows, const QString& statusRaw = u"allowed"_s)
{
    RateLimitStatus s;
    s.statusRaw = statusRaw;
    s.windows = windows;
    s.observedAt = kObserved;
    return s;
}

// A new home and cache are built for each test. The home has to be declared before the cache,
// because members are initialised in that order and the cache's path is taken from it.
struct CacheTest : ::testing::Test {
    TempHome home;
    RateLimitCache cache{home.dataHome() + u"/vorn/rate-limits.json"_s};

    QByteArray fileBytes() const
    {
        QFile f(cache.storeURL);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening a file for writing does not create its directories, so they are made first.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(cache.storeURL).absolutePath());
        QFile f(cache.storeURL);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    mode_t mode() const
    {
        // Zeroed first, so that a failed stat reports mode 0 and not leftover memory. The mask
        // below keeps only the permission bits.
        struct stat st {};
        ::stat(QFile::encodeName(cache.storeURL).constData(), &st);
        return st.st_mode & 0777;
    }
};

} // namespace

TEST_F(CacheTest, EntriesPerAccountRoundTripInACompactPrivateFile)
{
    // The file exists with mode 0644 before the first save, so the 0600 expected later proves that
    // saving also tightens a file that was already there.
    writeFile("{}");
    ::chmod(QFile::encodeName(cache.storeURL).constData(), 0644);
    RateLimitStatus a = cachedStatus(
        {cachedWindow(u"seven_day"_s, 0.4), cachedWindow(u"five_hour"_s, 0.125, kObserved.addSecs(3600))});
    // Loading returns the windows in sorted order, so the saved status has to be sorted too if the
    // two are to compare equal. It puts "five_hour" first, which is why windows[1] further down is
    // the one without a reset time.
    a.windows = RateLimitStatus::sorted(a.windows);
    a.overageStatusRaw = u"rejected"_s;
    a.overageDisabledReason = u"out_of_credits"_s;
    a.isUsingOverage = false;
    const RateLimitStatus b = cachedStatus({cachedWindow(u"five_hour"_s, 0.9)}, u"allowed_warning"_s);
    ASSERT_TRUE(cache.save(a, u"A"_s));
    // The second save has to read the file and add to it; writing only its own entry would lose
    // account A.
    ASSERT_TRUE(cache.save(b, u"B"_s));
    EXPECT_EQ(cache.load(u"A"_s), a);
    EXPECT_EQ(cache.load(u"B"_s), b);
    EXPECT_EQ(cache.load(u"C"_s), std::nullopt);
    EXPECT_EQ(mode(), 0600u);
    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains('\n')) << "compact JSON";
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(root.value(u"version"_s).toInt(), 1);
    EXPECT_EQ(root.value(u"accounts"_s).toObject().keys(), (QStringList{u"A"_s, u"B"_s}));
    const QJsonArray windows =
        root.value(u"accounts"_s).toObject().value(u"A"_s).toObject().value(u"windows"_s).toArray();
    EXPECT_FALSE(windows[1].toObject().contains(u"resetsAt"_s)) << "no reset time, no key";
    EXPECT_FALSE(root.value(u"accounts"_s).toObject().value(u"B"_s).toObject().contains(u"overageStatus"_s));
}

TEST_F(CacheTest, DefaultEntryForNoAccountOrAnEmptyId)
{
    const RateLimitStatus s = cachedStatus({cachedWindow(u"five_hour"_s, 0.3)});
    // No account and an empty id share one entry, so each can load what the other saved, and the
    // second save replaces the first.
    ASSERT_TRUE(cache.save(s, std::nullopt));
    EXPECT_EQ(cache.load(QString()), s);
    ASSERT_TRUE(cache.save(cachedStatus({cachedWindow(u"five_hour"_s, 0.5)}), QString()));
    EXPECT_EQ(cache.load(std::nullopt)->windows[0].utilization, 0.5);
    EXPECT_TRUE(QJsonDocument::fromJson(fileBytes())
                    .object()
                    .value(u"accounts"_s)
                    .toObject()
                    .contains(u"__default__"_s));
}

TEST_F(CacheTest, NothingWorthShowingIsWrittenButNotLoaded)
{
    EXPECT_EQ(cache.load(u"A"_s), std::nullopt) << "no file yet";
    // The save succeeds, but an "allowed" status with no windows has nothing to tell and loads as
    // no entry. With "rejected" the status alone is worth showing, so the same empty list loads.
    ASSERT_TRUE(cache.save(cachedStatus({}), u"A"_s));
    EXPECT_EQ(cache.load(u"A"_s), std::nullopt);
    ASSERT_TRUE(cache.save(cachedStatus({}, u"rejected"_s), u"A"_s));
    ASSERT_TRUE(cache.load(u"A"_s).has_value());
    EXPECT_TRUE(cache.load(u"A"_s)->windows.isEmpty());
}

TEST_F(CacheTest, ScopedWindowLoadsBackWithoutItsLabelOverride)
{
    // The label override and the severity are not written to the file. After loading, the long
    // label can only be built from the raw key.
    RateLimitStatus s = cachedStatus({cachedWindow(u"weekly_scoped:Opus"_s, 0.05)});
    s.windows[0].labelOverride = u"Opus"_s;
    s.windows[0].severityRaw = u"warning"_s;
    ASSERT_TRUE(cache.save(s, u"A"_s));
    const auto back = cache.load(u"A"_s);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->windows[0].labelOverride, std::nullopt);
    EXPECT_EQ(back->windows[0].severityRaw, std::nullopt);
    EXPECT_EQ(back->windows[0].longLabel(), u"weekly_scoped:Opus 한도"_s);
}

TEST_F(CacheTest, HandWrittenEntries)
{
    // Four windows of "ok" are dropped: the negative one, the one without utilization, and those
    // with an empty or absent key. Of the two for "five_hour" the later one stays, so three
    // remain. Blank status text reads as "allowed" and blank overage text as absent. Unknown
    // fields are ignored, and a null reset time means none.
    writeFile(R"({"version":1,"accounts":{
      "ok":{"observedAt":1760000000.5,"status":"  ","overageStatus":"  ","windows":[
        {"key":"seven_day","utilization":0},
        {"key":"neg","utilization":-0.1},
        {"key":"missing"},
        {"key":"","utilization":0.2},
        {"utilization":0.2},
        {"key":"five_hour","utilization":0.1,"resetsAt":0},
        {"key":"five_hour","utilization":0.7,"resetsAt":1760003600},
        {"key":"x","utilization":0.3,"resetsAt":null,"extra":[1]}]},
      "millis":{"observedAt":1760000000000,"windows":[{"key":"five_hour","utilization":0.1}]},
      "early":{"observedAt":999999999,"windows":[{"key":"five_hour","utilization":0.1}]},
      "none":{"windows":[{"key":"five_hour","utilization":0.1}]}},
      "unknown":"ignored"})");
    const auto ok = cache.load(u"ok"_s);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->statusRaw, u"allowed"_s);
    EXPECT_EQ(ok->overageStatusRaw, std::nullopt);
    EXPECT_EQ(ok->observedAt.toMSecsSinceEpoch(), 1'760'000'000'500);
    ASSERT_EQ(ok->windows.size(), 3);
    // The file lists "seven_day" first, so this order comes from sorting on load.
    EXPECT_EQ(ok->windows[0].keyRaw, u"five_hour"_s);
    EXPECT_EQ(ok->windows[0].utilization, 0.7) << "the later window of a key wins";
    EXPECT_EQ(ok->windows[0].resetsAt, QDateTime::fromSecsSinceEpoch(1'760'003'600, Qt::UTC));
    EXPECT_EQ(ok->windows[1].keyRaw, u"seven_day"_s);
    EXPECT_EQ(ok->windows[1].utilization, 0.0);
    EXPECT_EQ(ok->windows[2].keyRaw, u"x"_s);
    EXPECT_EQ(ok->windows[2].resetsAt, std::nullopt);
    EXPECT_EQ(cache.load(u"millis"_s), std::nullopt) << "an observation time in milliseconds is implausible";
    // 999999999 is too early to be plausible, and an entry without an observation time is not
    // usable either. Such entries are lost one by one while "ok" from the same file still loads,
    // unlike the wrong types tested further down.
    EXPECT_EQ(cache.load(u"early"_s), std::nullopt);
    EXPECT_EQ(cache.load(u"none"_s), std::nullopt);
}

TEST_F(CacheTest, ResetTimeBeforeTheWindowOfPlausibilityIsDropped)
{
    // A reset time that is implausible costs only itself: the window stays, without a reset time.
    // The same number as an observation time would discard the whole entry.
    writeFile(
        R"({"accounts":{"a":{"observedAt":1760000000,"windows":[{"key":"five_hour","utilization":0.1,"resetsAt":999999999}]}}})");
    ASSERT_TRUE(cache.load(u"a"_s).has_value());
    EXPECT_EQ(cache.load(u"a"_s)->windows[0].resetsAt, std::nullopt);
}

TEST_F(CacheTest, AWrongTypeAnywhereMakesTheFileUnusableUntilTheNextSave)
{
    // In the first file entry "a" is well formed and only "b" has a wrong type, yet "a" must not
    // load either. A version has to be a whole number, and the last text is JSON that breaks off.
    const char* files[] = {
        R"({"accounts":{"a":{"observedAt":1760000000,"windows":[]},"b":{"observedAt":"soon"}}})",
        R"({"accounts":{"a":{"observedAt":1760000000,"windows":[{"key":5,"utilization":0.1}]}}})",
        R"({"accounts":{"a":{"observedAt":1760000000,"windows":[null]}}})",
        R"({"version":"1","accounts":{}})",
        R"({"version":1.5,"accounts":{}})",
        R"({"accounts":[]})",
        R"({"accounts":{"a":{"observedAt":1760000000,"isUsingOverage":"no","windows":[]}}})",
        R"([1,2])",
        "{\"accounts\":",
    };
    for (const char* f : files) {
        // An empty window list with the default status loads as nothing anyway, which would hide
        // whether the wrong type was noticed. The "rejected" status makes the entry worth loading,
        // so only strict decoding can explain the empty result.
        writeFile(QByteArray(f).replace("\"windows\":[]", "\"status\":\"rejected\",\"windows\":[]"));
        EXPECT_EQ(cache.load(u"a"_s), std::nullopt) << f;
    }
    // The file on disk is still the broken-off one. Saving starts afresh instead of failing, so
    // "z" is the only account afterwards.
    ASSERT_TRUE(cache.save(cachedStatus({cachedWindow(u"five_hour"_s, 0.2)}), u"z"_s));
    const QJsonObject accounts =
        QJsonDocument::fromJson(fileBytes()).object().value(u"accounts"_s).toObject();
    EXPECT_EQ(accounts.keys(), QStringList{u"z"_s});
}

TEST_F(CacheTest, UnwritableLocationReportsFalse)
{
    // A regular file stands where the directory would have to be, so nothing can be created below
    // it, whatever the user's permissions.
    const QString blocker = home.writeFile(u"blocker"_s, "x");
    RateLimitCache broken{blocker + u"/rate-limits.json"_s};
    EXPECT_FALSE(broken.save(cachedStatus({cachedWindow(u"five_hour"_s, 0.2)}), u"a"_s));
    // JSON has no form for infinity, so this status cannot be encoded. The save has to fail before
    // it touches the disk, and no file may appear.
    RateLimitStatus invalid =
        cachedStatus({cachedWindow(u"five_hour"_s, std::numeric_limits<double>::infinity())});
    EXPECT_FALSE(cache.save(invalid, u"a"_s));
    EXPECT_FALSE(QFileInfo::exists(cache.storeURL));
}
