/*
 * Tests what goes into a version ping: the UTC day, the install id, the version strings and the
 * endpoint. The install id is kept twice, in a file and in a preference, and installID() reads
 * both, prefers the file and repairs whichever copy is missing or unusable. The file is written
 * off the main thread, so a test has to wait for the write before it reads the file, while the
 * preference can be read back at once. The last test covers the version label used for usage,
 * which reads values global to the application.
 */
#include <core/outreach/VersionPing.h>
#include <core/prefs/Preferences.h>
#include <core/usage/UsageVersion.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Member order matters: prefs and idFile are initialised from home.path(), so home has to be
// declared first.
struct PingFixture {
    TempHome home;
    Preferences prefs{home.path() + QStringLiteral("/vorn.conf")};
    QString idFile = home.path() + QStringLiteral("/vorn/install-id");
};

} // namespace

TEST(VersionPing, UtcDayCrossesMidnightFromALocalZone)
{
    // 23:30 at five hours behind UTC is 04:30 on the next day in UTC, so the day moves from March
    // 1 to March 2.
    const QDateTime evening(QDate(2026, 3, 1), QTime(23, 30), QTimeZone(-5 * 3600));
    EXPECT_EQ(VersionPing::utcDay(evening), QStringLiteral("2026-03-02"));
    // The year is padded to four digits, so 987 becomes 0987.
    EXPECT_EQ(VersionPing::utcDay(QDateTime(QDate(987, 1, 9), QTime(0, 0), QTimeZone::utc())),
              QStringLiteral("0987-01-09"));
}

TEST(VersionPing, UppercaseIdInTheFileWinsAndIsMirrored)
{
    PingFixture f;
    // The two stores hold different ids on purpose. The file's copy is used after its line feed is
    // dropped and its letters are lower-cased, and it then overwrites the preference.
    f.home.writeFile(QStringLiteral("vorn/install-id"), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n");
    f.prefs.setString(VersionPing::installIDKey(), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    const QString id = VersionPing::installID(f.prefs, f.idFile);
    EXPECT_EQ(id, QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
    EXPECT_EQ(f.prefs.string(VersionPing::installIDKey()), id);
}

TEST(VersionPing, FreshIdIsKeptInBothPlacesAndGivenAgain)
{
    PingFixture f;
    // Neither store has an id yet, so this call makes one.
    const QString id = VersionPing::installID(f.prefs, f.idFile);
    EXPECT_TRUE(VersionPing::isUUID(id));
    EXPECT_EQ(id, id.toLower());
    // Written off the main thread.
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(TempHome::readFile(f.idFile), id.toUtf8());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f.idFile).constData(), &st), 0);
    // The mask leaves just the permission bits: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(VersionPing::installID(f.prefs, f.idFile), id);

    // A lost file comes back from the preference; a lost preference from the file.
    ASSERT_TRUE(TestWait::stateWritten());
    // The wait above comes first because a write still pending could put the file back after its
    // removal and hide whether the next call restores it.
    QFile::remove(f.idFile);
    EXPECT_EQ(VersionPing::installID(f.prefs, f.idFile), id);
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(TempHome::readFile(f.idFile), id.toUtf8());
    f.prefs.remove(VersionPing::installIDKey());
    // The file alone is enough to recover the id, and the preference is refilled before the call
    // returns, so no wait is needed.
    EXPECT_EQ(VersionPing::installID(f.prefs, f.idFile), id);
    EXPECT_EQ(f.prefs.string(VersionPing::installIDKey()), id);
}

TEST(VersionPing, PreferenceWithATrailingLineFeedIsNoId)
{
    PingFixture f;
    const QString stored = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");
    // isUUID() does not trim: a trailing line feed or a leading space makes the text no id. Only
    // the file reader tolerates the line feed.
    EXPECT_FALSE(VersionPing::isUUID(stored));
    EXPECT_FALSE(VersionPing::isUUID(QStringLiteral(" 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")));
    f.prefs.setString(VersionPing::installIDKey(), stored);
    // Never sent as it stands: a fresh id replaces it in both places.
    const QString id = VersionPing::installID(f.prefs, f.idFile);
    EXPECT_TRUE(VersionPing::isUUID(id));
    EXPECT_EQ(f.prefs.string(VersionPing::installIDKey()), id);
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(TempHome::readFile(f.idFile), id.toUtf8());
}

TEST(VersionPing, FileWithAnythingElseIsIgnored)
{
    PingFixture f;
    f.home.writeFile(QStringLiteral("vorn/install-id"), "not-a-uuid");
    // Unusable content and a missing file give the same answer, so installID() makes a fresh id in
    // both cases and replaces what the file held.
    EXPECT_EQ(VersionPing::readInstallID(f.idFile), std::nullopt);
    EXPECT_EQ(VersionPing::readInstallID(f.home.path() + QStringLiteral("/absent")), std::nullopt);
    const QString id = VersionPing::installID(f.prefs, f.idFile);
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_EQ(TempHome::readFile(f.idFile), id.toUtf8());
}

TEST(VersionPing, VersionChecks)
{
    struct Case {
        std::optional<QString> text;
        std::optional<QString> app;
        std::optional<QString> os;
    };
    const auto s = [](const char* t) { return std::optional<QString>(QString::fromUtf8(t)); };
    // Surrounding white space is trimmed before the check. An app version may have four numeric
    // pieces but not five, and may carry an ASCII suffix after a hyphen, which must not be empty.
    // An OS version is stricter: no suffix, no fourth piece, and 1000 is too large for its first
    // piece.
    const QList<Case> cases{
        {s("  1.2.3 \n"), s("1.2.3"), s("1.2.3")},    {s("1.2.3-beta.2"), s("1.2.3-beta.2"), std::nullopt},
        {s("1.2.3.4.5"), std::nullopt, std::nullopt}, {s("1.2a"), std::nullopt, std::nullopt},
        {s("1.2-"), std::nullopt, std::nullopt},      {s("1.2-béta"), std::nullopt, std::nullopt},
        {s("14.6.1"), s("14.6.1"), s("14.6.1")},      {s("14.6.1.0"), s("14.6.1.0"), std::nullopt},
        {s("1000.1"), s("1000.1"), std::nullopt},     {s("12345"), std::nullopt, std::nullopt},
        {s(""), std::nullopt, std::nullopt},          {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionPing::validVersion(c.text), c.app)
            << c.text.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(VersionPing::validOSVersion(c.text), c.os)
            << c.text.value_or(QStringLiteral("<none>")).toStdString();
    }
    // The suffix may have up to 16 characters: 16 pass and 17 make the whole version invalid.
    EXPECT_EQ(VersionPing::validVersion(QStringLiteral("1.2-") + QString(16, QLatin1Char('a'))),
              QStringLiteral("1.2-") + QString(16, QLatin1Char('a')));
    EXPECT_EQ(VersionPing::validVersion(QStringLiteral("1.2-") + QString(17, QLatin1Char('a'))),
              std::nullopt);
    // The version this system reports has to pass the same check, and two dots mean it is given as
    // exactly three pieces.
    EXPECT_TRUE(VersionPing::validOSVersion(VersionPing::currentOSVersion()).has_value())
        << VersionPing::currentOSVersion().toStdString();
    EXPECT_EQ(VersionPing::currentOSVersion().count(QLatin1Char('.')), 2);
}

TEST(VersionPing, EndpointIsOffUntilConfigured)
{
    PingFixture f;
    // The variable wins over the preference, so a value inherited from the environment would upset
    // the checks on the preference below.
    f.home.setEnv(VersionPing::endpointEnvironmentVariable(), std::nullopt);
    EXPECT_EQ(VersionPing::configuredEndpoint(f.prefs), std::nullopt);
    // In turn: blank text, a scheme other than http or https, text without a scheme, and a scheme
    // without a host.
    for (const char* refused : {"   ", "ftp://127.0.0.1/x", "not a url", "https://"}) {
        f.prefs.setString(VersionPing::endpointKey(), QString::fromUtf8(refused));
        EXPECT_EQ(VersionPing::configuredEndpoint(f.prefs), std::nullopt) << refused;
    }
    f.prefs.setString(VersionPing::endpointKey(), QStringLiteral("http://127.0.0.1:8123/api/ingest"));
    EXPECT_EQ(VersionPing::configuredEndpoint(f.prefs),
              QUrl(QStringLiteral("http://127.0.0.1:8123/api/ingest")));
    // The preference is still set to a valid address here, so this result shows that the variable
    // is looked at first.
    f.home.setEnv(VersionPing::endpointEnvironmentVariable(), QByteArray("https://127.0.0.1:9/api/ingest"));
    EXPECT_EQ(VersionPing::configuredEndpoint(f.prefs),
              QUrl(QStringLiteral("https://127.0.0.1:9/api/ingest")));
}

TEST(UsageVersion, LabelFromShortVersionAndBuild)
{
    EXPECT_EQ(UsageVersion::label(QStringLiteral("1.4.2"), QStringLiteral("87")),
              QStringLiteral("1.4.2 (87)"));
    // Outer white space is trimmed, but a space inside the build makes the build unusable, and the
    // label then shows the version alone.
    EXPECT_EQ(UsageVersion::label(QStringLiteral(" 1.4.2\n"), QStringLiteral("8 7")),
              QStringLiteral("1.4.2"));
    // The version is required: a build by itself gives unknown, and so does a version of 25
    // characters, which is too long.
    EXPECT_EQ(UsageVersion::label(QString(), QStringLiteral("87")), QStringLiteral("unknown"));
    EXPECT_EQ(UsageVersion::label(QString(25, QLatin1Char('1')), QString()), QStringLiteral("unknown"));
    EXPECT_EQ(UsageVersion::label(QStringLiteral("1.0+rc_1"), QStringLiteral("a-b")),
              QStringLiteral("1.0+rc_1 (a-b)"));

    // The application version is shared by the whole process, so it is saved here and put back at
    // the end for the tests that run later.
    const QString savedVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    qApp->setProperty(UsageVersion::buildPropertyName(), QStringLiteral("12"));
    EXPECT_EQ(UsageVersion::current(), QStringLiteral("0.1.0 (12)"));
    // Setting an invalid QVariant removes a dynamic property, so no build number stays behind.
    qApp->setProperty(UsageVersion::buildPropertyName(), QVariant());
    QCoreApplication::setApplicationVersion(savedVersion);
}
