/*
 * Checks that an issue folder is remembered per project path and survives in a settings file. Each
 * test builds a Preferences on a file in a temporary directory, puts a PreferencesIssuePrefsStore
 * on top, and passes that store to the IssueFolderPreference functions, which turn the project
 * path into a key. Some tests also look at the stored key or write a value directly, to see what
 * lies beneath.
 */
#include <core/prefs/Preferences.h>
#include <issues/IssueFolderPreference.h>
#include <issues/PreferencesIssuePrefsStore.h>

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Declared first in each test, so it is destroyed last and the directory is removed only after the
// Preferences using it is gone.
struct Fixture {
    QTemporaryDir dir;
    QString file() const { return dir.filePath(u"vorn.conf"_s); }
};

} // namespace

TEST(IssueFolderPreference, OneKeyPerStandardisedProjectPath)
{
    Fixture f;
    Preferences prefs(f.file());
    PreferencesIssuePrefsStore store(prefs);
    // The folder comes first, the project path second. Both are cleaned: "/work/p/sub/../" becomes
    // "/work/p", which the next line uses to find the value.
    IssueFolderPreference::setFolder(u"/work/p/./issues/"_s, u"/work/p/sub/../"_s, store);
    EXPECT_EQ(IssueFolderPreference::folder(u"/work/p"_s, store), u"/work/p/issues"_s);
    EXPECT_EQ(IssueFolderPreference::key(u"/work/p/sub/.."_s), u"drovik.issues.folder./work/p"_s);
    // ".." above the root stays at the root, as it does on disk.
    EXPECT_EQ(IssueFolderPreference::key(u"/../work/../../p/"_s), u"drovik.issues.folder./p"_s);
    EXPECT_EQ(IssueFolderPreference::folder(u"/work/other"_s, store), std::nullopt);
}

TEST(IssueFolderPreference, SymbolicLinkToAProjectHasAKeyOfItsOwn)
{
    Fixture f;
    const QString project = f.dir.filePath(u"project"_s);
    ASSERT_TRUE(QDir().mkpath(project));
    // Cleaning a path works on its text and does not follow links, so the alias leads to a
    // different key.
    ASSERT_TRUE(QFile::link(project, f.dir.filePath(u"alias"_s)));
    Preferences prefs(f.file());
    PreferencesIssuePrefsStore store(prefs);
    IssueFolderPreference::setFolder(project + u"/issues"_s, project, store);
    EXPECT_EQ(IssueFolderPreference::folder(project, store), project + u"/issues"_s);
    EXPECT_EQ(IssueFolderPreference::folder(f.dir.filePath(u"alias"_s), store), std::nullopt);
}

TEST(IssueFolderPreference, BlankOrNoFolderRemovesTheKey)
{
    Fixture f;
    Preferences prefs(f.file());
    PreferencesIssuePrefsStore store(prefs);
    const QString stored = PreferencesIssuePrefsStore::storedKey(IssueFolderPreference::key(u"/p"_s));
    for (const std::optional<QString>& clear :
         {std::optional<QString>(u"  \t\n"_s), std::optional<QString>()}) {
        IssueFolderPreference::setFolder(u"/p/issues"_s, u"/p"_s, store);
        // Proves the key was there in this turn, so its absence below is the work of the clearing
        // call.
        ASSERT_TRUE(prefs.contains(stored));
        IssueFolderPreference::setFolder(clear, u"/p"_s, store);
        EXPECT_FALSE(prefs.contains(stored));
        EXPECT_EQ(IssueFolderPreference::folder(u"/p"_s, store), std::nullopt);
    }
}

TEST(IssueFolderPreference, StoredValuesAreReadTrimmed)
{
    Fixture f;
    Preferences prefs(f.file());
    PreferencesIssuePrefsStore store(prefs);
    const QString key = IssueFolderPreference::key(u"/p"_s);
    // Goes past setFolder to put an untrimmed value in place, so the trimming must happen on
    // reading.
    store.setIssuePref(u"  /p/issues\n"_s, key);
    EXPECT_EQ(IssueFolderPreference::folder(u"/p"_s, store), u"/p/issues"_s);
    store.setIssuePref(u"   "_s, key);
    EXPECT_EQ(IssueFolderPreference::folder(u"/p"_s, store), std::nullopt);
}

// QSettings would read the path's "/" as groups; the key survives the file intact.
TEST(IssueFolderPreference, PathKeysSurviveTheSettingsFile)
{
    Fixture f;
    {
        Preferences prefs(f.file());
        PreferencesIssuePrefsStore store(prefs);
        IssueFolderPreference::setFolder(u"/home/u/프로젝트 A/issues"_s, u"/home/u/프로젝트 A"_s, store);
        IssueFolderPreference::setFolder(u"/home/u/b=c;d/issues"_s, u"/home/u/b=c;d"_s, store);
        // The file is written off this thread: it is read again once both changes are in it.
        ASSERT_TRUE(prefs.waitForWrites(TestWait::defaultTimeoutMs));
    }
    Preferences reopened(f.file());
    PreferencesIssuePrefsStore store(reopened);
    EXPECT_EQ(IssueFolderPreference::folder(u"/home/u/프로젝트 A"_s, store), u"/home/u/프로젝트 A/issues"_s);
    EXPECT_EQ(IssueFolderPreference::folder(u"/home/u/b=c;d"_s, store), u"/home/u/b=c;d/issues"_s);
    EXPECT_EQ(IssueFolderPreference::folder(u"/home/u"_s, store), std::nullopt);
    // Two projects give two whole keys, with no extra entries split off at "/", "=" or ";".
    EXPECT_EQ(reopened.keys().size(), 2);
}
