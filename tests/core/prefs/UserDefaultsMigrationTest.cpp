/*
 * Checks the one-time copy of settings from an earlier INI file into the current preferences. Each
 * test makes its own TempHome first, because the source path is expected under that home's config
 * folder, then fills the stores and calls runOnce twice. The marker key left in the preferences by
 * the first run is what the second run is measured against: whatever the source holds by then must
 * stay uncopied.
 */
#include <core/prefs/Preferences.h>
#include <core/prefs/UserDefaultsMigration.h>

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// The earlier product's file, written the way its own settings store wrote it.
void writeEarlier(const QString& path, const QList<std::pair<QString, QVariant>>& values)
{
    // QSettings merges into a file already at this path, so keys from a previous call stay unless
    // they are given again.
    QSettings earlier(path, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        earlier.setValue(key, value);
    earlier.sync();
}

} // namespace

TEST(UserDefaultsMigration, CopiesMissingKeysOnceAndKeepsCurrentOnes)
{
    TempHome home;
    const QString source = UserDefaultsMigration::sourceFilePath();
    EXPECT_EQ(source, home.configHome() + QStringLiteral("/drovik/drovik.conf"));
    const QString projectKey =
        Preferences::pathKey(QStringLiteral("drovik.lastIssue."), QStringLiteral("/home/me/app"));
    writeEarlier(source,
                 {{QStringLiteral("drovik.keepAwake"), true},
                  {QStringLiteral("drovik.answerLanguage"), QStringLiteral("english")},
                  {QStringLiteral("settingsSelectedPane"), QStringLiteral("slack")},
                  {QStringLiteral("drovik.recent"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                  {projectKey, QStringLiteral("12")}});

    Preferences prefs(Preferences::defaultFilePath());
    // Set before the run so that both stores hold this key: "english" in the source, "korean"
    // here, and the current one must win.
    prefs.setString(QStringLiteral("drovik.answerLanguage"), QStringLiteral("korean"));
    UserDefaultsMigration::runOnce(prefs);

    EXPECT_TRUE(prefs.boolean(UserDefaultsMigration::markerKey()));
    EXPECT_TRUE(prefs.boolean(QStringLiteral("drovik.keepAwake")));
    EXPECT_EQ(prefs.string(QStringLiteral("drovik.answerLanguage")), QStringLiteral("korean"));
    EXPECT_EQ(prefs.string(QStringLiteral("settingsSelectedPane")), QStringLiteral("slack"));
    EXPECT_EQ(prefs.stringList(QStringLiteral("drovik.recent")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(prefs.string(projectKey), QStringLiteral("12"));

    // A later launch never reads the earlier file again, even when it changed.
    writeEarlier(source, {{QStringLiteral("drovik.newKey"), QStringLiteral("x")}});
    // The source still holds this key as true, so a second copy would bring it back; its absence
    // below shows that a removed setting stays removed.
    prefs.remove(QStringLiteral("drovik.keepAwake"));
    UserDefaultsMigration::runOnce(prefs);
    EXPECT_FALSE(prefs.contains(QStringLiteral("drovik.newKey")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("drovik.keepAwake")));
}

TEST(UserDefaultsMigration, WithoutAnEarlierFileOnlyTheMarkerIsSet)
{
    TempHome home;
    Preferences prefs(Preferences::defaultFilePath());
    prefs.setString(QStringLiteral("drovik.answerLanguage"), QStringLiteral("korean"));
    UserDefaultsMigration::runOnce(prefs);
    // The whole ordered key list is compared, so any extra key written by the run would fail here.
    EXPECT_EQ(prefs.keys(),
              (QStringList{QStringLiteral("drovik.answerLanguage"), UserDefaultsMigration::markerKey()}));
    EXPECT_TRUE(prefs.boolean(UserDefaultsMigration::markerKey()));

    // The file appearing later is never copied.
    writeEarlier(UserDefaultsMigration::sourceFilePath(), {{QStringLiteral("drovik.keepAwake"), true}});
    UserDefaultsMigration::runOnce(prefs);
    EXPECT_FALSE(prefs.contains(QStringLiteral("drovik.keepAwake")));
}
