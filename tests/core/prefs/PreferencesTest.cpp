/*
 * Checks the preferences store: typed values, its file on disk, and the signal for changes. A
 * setter updates the object at once, while the file is written later, so tests that look at the
 * file directly first wait for the write. A new object on the same path sees the saves asked for
 * before it, which lets tests reopen the store without waiting. Keys are plain names with no
 * groups, and file paths are encoded before they become part of a key.
 */
#include <core/prefs/Preferences.h>

#include "support/StateWrites.h"
#include "support/TempHome.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// An explicit path inside the test's own home, so each test starts with a file of its own.
QString confIn(const TempHome& home)
{
    return home.path() + QStringLiteral("/conf/vorn.conf");
}

} // namespace

TEST(Preferences, DefaultFileLivesInTheConfigFolder)
{
    TempHome home;
    EXPECT_EQ(Preferences::defaultFilePath(), home.configHome() + QStringLiteral("/vorn/vorn.conf"));
}

TEST(Preferences, TypedValuesSurviveAReopen)
{
    TempHome home;
    {
        // The inner scope ends this object before the next one is made, so the values below come
        // from the store and not from its memory.
        Preferences prefs(confIn(home));
        prefs.setBoolean(QStringLiteral("drovik.keepAwake"), true);
        prefs.setString(QStringLiteral("drovik.answerLanguage"), QStringLiteral("한국어"));
        prefs.setInteger(QStringLiteral("drovik.issues.listWidth"), 320);
        prefs.setNumber(QStringLiteral("vorn.version.detailHeight"), 0.25);
        // A list of one can be mistaken for a plain string in a text file, and a comma inside an
        // element for a separator; both have to come back as they were.
        prefs.setStringList(QStringLiteral("list.one"), {QStringLiteral("a")});
        prefs.setStringList(QStringLiteral("list.many"), {QStringLiteral("a"), QStringLiteral("b, c")});
    }
    Preferences again(confIn(home));
    EXPECT_TRUE(again.boolean(QStringLiteral("drovik.keepAwake")));
    EXPECT_EQ(again.string(QStringLiteral("drovik.answerLanguage")), QStringLiteral("한국어"));
    EXPECT_EQ(again.integer(QStringLiteral("drovik.issues.listWidth")), 320);
    EXPECT_DOUBLE_EQ(again.number(QStringLiteral("vorn.version.detailHeight")), 0.25);
    EXPECT_EQ(again.stringList(QStringLiteral("list.one")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(again.stringList(QStringLiteral("list.many")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b, c")}));
    // Absent and unreadable values fall back.
    EXPECT_TRUE(again.boolean(QStringLiteral("absent"), true));
    // The key exists but holds text that is not a number, so the given default 7 is returned, just
    // as for an absent key.
    EXPECT_EQ(again.integer(QStringLiteral("drovik.answerLanguage"), 7), 7);
}

TEST(Preferences, KeysAreStoredVerbatimWithoutGroups)
{
    TempHome home;
    {
        Preferences prefs(confIn(home));
        prefs.setBoolean(QStringLiteral("vorn.migratedUserDefaultsFromDrovik"), true);
    }
    // The file is opened directly here, so the pending write must land first.
    ASSERT_TRUE(TestWait::stateWritten());
    QFile file(confIn(home));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The dot in the key does not split it: the whole name stands on one line with its value.
    EXPECT_TRUE(text.contains("vorn.migratedUserDefaultsFromDrovik=true")) << text.constData();
}

TEST(Preferences, PathKeysNeverOpenAGroupAndRoundTrip)
{
    TempHome home;
    const QString prefix = QStringLiteral("drovik.issues.folder.");
    // These paths hold characters with a meaning in a settings file: slash, percent, equals sign,
    // semicolon and backslash, besides spaces and Korean letters.
    const QStringList paths{QStringLiteral("/home/me/작업/repo"), QStringLiteral("/tmp/a b/100%/x=y;z"),
                            QStringLiteral("relative\\back")};
    {
        Preferences prefs(confIn(home));
        for (const QString& path : paths)
            prefs.setString(Preferences::pathKey(prefix, path), QStringLiteral("issues"));
    }
    Preferences again(confIn(home));
    QStringList found;
    for (const QString& key : again.keys()) {
        // A slash in a settings key commonly separates a group from a name, so an encoded path
        // must not contain one.
        EXPECT_FALSE(key.contains(QLatin1Char('/'))) << key.toStdString();
        // pathFromKey() undoes pathKey() and gives nullopt for a key without the prefix, so
        // unrelated keys can be skipped in a loop like this.
        if (const auto path = Preferences::pathFromKey(prefix, key))
            found << *path;
    }
    // Both lists are sorted because the order of keys() is not part of what is checked.
    found.sort();
    QStringList expected = paths;
    expected.sort();
    EXPECT_EQ(found, expected);
    for (const QString& path : paths)
        EXPECT_EQ(again.string(Preferences::pathKey(prefix, path)), QStringLiteral("issues"));
    EXPECT_EQ(Preferences::pathFromKey(prefix, QStringLiteral("drovik.keepAwake")), std::nullopt);
}

TEST(Preferences, ChangeSignalOncePerRealChange)
{
    TempHome home;
    {
        Preferences prefs(confIn(home));
        prefs.setBoolean(QStringLiteral("drovik.keepAwake"), true);
    }
    Preferences prefs(confIn(home));
    // The spy is attached after the file already holds true, so it counts just the changes made
    // below.
    QSignalSpy spy(&prefs, &Preferences::changed);
    // Same value as read back from the file (as text): no change.
    prefs.setBoolean(QStringLiteral("drovik.keepAwake"), true);
    EXPECT_EQ(spy.count(), 0);
    prefs.setBoolean(QStringLiteral("drovik.keepAwake"), false);
    prefs.setString(QStringLiteral("drovik.answerLanguage"), QStringLiteral("English"));
    prefs.remove(QStringLiteral("drovik.answerLanguage"));
    // Removing a key that was never set changes nothing and sends no signal. The three expected
    // signals come from the switch to false, the new string and its removal.
    prefs.remove(QStringLiteral("never.set"));
    // Asserted, because the lines below index three recorded signals.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("drovik.keepAwake"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("drovik.answerLanguage"));
    EXPECT_EQ(spy.at(2).at(0).toString(), QStringLiteral("drovik.answerLanguage"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("drovik.answerLanguage")));
}

// Saves of the same size follow each other within a millisecond here; each is read back, by the object that
// saved it and by a new one, and the value of the key it changed is the only thing in the file that changes.
TEST(Preferences, EverySaveIsReadBackAtOnce)
{
    TempHome home;
    const QString path = confIn(home);
    Preferences prefs(path);
    prefs.setString(QStringLiteral("drovik.answerLanguage"), QStringLiteral("한국어"));
    // The value runs from 301 to 309 and then 300, over and over. It has three digits each time,
    // so the file keeps its size while its content changes, and a reader that relied on size and a
    // coarse time stamp could return an old value.
    for (int i = 1; i <= 40; ++i) {
        // A new object reads the file once what was asked before it is in it.
        prefs.setInteger(QStringLiteral("drovik.issues.listWidth"), 300 + i % 10);
        ASSERT_EQ(prefs.integer(QStringLiteral("drovik.issues.listWidth")), 300 + i % 10) << i;
        ASSERT_EQ(Preferences(path).integer(QStringLiteral("drovik.issues.listWidth")), 300 + i % 10) << i;
    }
    // The last round has i = 40, and 40 % 10 is 0, hence 300. The exact bytes also show that the
    // Korean text is stored as plain UTF-8 and that the other key was left alone.
    EXPECT_EQ(TempHome::readFile(path), QByteArray("[General]\ndrovik.answerLanguage=한국어\n"
                                                   "drovik.issues.listWidth=300\n"));
}

// A save replaces the file, keeping the permissions the user gave it.
TEST(Preferences, ASaveKeepsTheFilesPermissions)
{
    TempHome home;
    const QString path = confIn(home);
    Preferences prefs(path);
    // The first save has to be on disk before the permissions are changed, since there is no file
    // to change until then.
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { prefs.setBoolean(QStringLiteral("drovik.keepAwake"), true, done); }));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The value differs from the stored one, so this is a real change that replaces the file and
    // not a repeat that could be skipped.
    ASSERT_TRUE(StateWrites::landed(
        [&](auto done) { prefs.setBoolean(QStringLiteral("drovik.keepAwake"), false, done); }));
    // On Unix, QFile reports the current user's access next to the owner's, so the User flags
    // appear though only the Owner flags were set.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
}
