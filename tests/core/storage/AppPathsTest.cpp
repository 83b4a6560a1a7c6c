/*
 * Runs AppPaths inside a temporary home whose folders stand in for a user's own. Functions that
 * only name a path are held apart from those that touch the disk: prepare() carries over the
 * earlier folder, makes the accounts folder and clears leftover temporary files, and
 * makeAccountConfigDir() creates an account's folder. The tests therefore lay out files first,
 * call prepare(), and then look at what exists, what was left alone and with which permissions.
 * The last two cover how environment variables and the working directory decide where secrets and
 * the CLI's configuration are looked for.
 */
#include <core/storage/AppPaths.h>
#include <core/storage/JsonStateFile.h>
#include <core/storage/StateFolderLock.h>

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Masks off the file type so the result compares directly with values such as 0700; a failed
// lookup leaves 0.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

// A start takes the state folder's lock before it reads anything, which makes the new folder; the earlier
// folder is carried over all the same.
TEST(AppPaths, FirstLaunchCopiesEarlierFolderOnceAndLeavesItAlone)
{
    // Both orders have to give the same result: prepare() on a home without the new folder, and
    // prepare() after the lock has already made it.
    for (const bool lockedFirst : {false, true}) {
        SCOPED_TRACE(lockedFirst);
        TempHome home;
        home.writeFile(QStringLiteral(".local/share/drovik/secrets.env"), "SLACK_BOT_TOKEN=x\n");
        home.writeFile(QStringLiteral(".local/share/drovik/projects.json"), "[]");
        home.writeFile(QStringLiteral(".local/share/drovik/accounts/A1/.claude.json"), "{}");
        StateFolderLock lock(AppPaths::appSupportPath());
        if (lockedFirst) {
            // From here on the new folder exists, so prepare() cannot take its existence as proof
            // that the copy was done.
            ASSERT_EQ(lock.tryTake(), StateFolderLock::Outcome::taken);
        }

        AppPaths::prepare();
        const QString dir = AppPaths::appSupportDir();
        EXPECT_EQ(dir, home.dataHome() + QStringLiteral("/vorn"));
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/secrets.env")));
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/projects.json")));
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/accounts/A1/.claude.json")));
        // The folder is copied and not moved, so the original secrets file is still there.
        EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/drovik/secrets.env")));

        // Later changes to the earlier folder are never carried over again.
        home.writeFile(QStringLiteral(".local/share/drovik/whitelist.json"), "{}");
        // One file is added to the earlier folder and one already copied is deleted from the new
        // one. If the second prepare() copied again, either would appear in the new folder.
        QFile::remove(dir + QStringLiteral("/projects.json"));
        AppPaths::prepare();
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/whitelist.json")));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/projects.json")));
    }
}

TEST(AppPaths, FirstLaunchWithNeitherFolderMakesOneHoldingOnlyTheAccountsFolder)
{
    TempHome home;
    AppPaths::prepare();
    const QString dir = AppPaths::appSupportDir();
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // Hidden entries are included, so any marker left behind by the first start would fail this.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("accounts")});
    EXPECT_TRUE(QDir(dir + QStringLiteral("/accounts")).isEmpty());
}

// A folder removed while vorn runs is made again by the next write of a state file, off the window's thread.
TEST(AppPaths, FolderRemovedMidRunIsMadeAgainByTheNextWrite)
{
    TempHome home;
    AppPaths::prepare();
    const QString dir = AppPaths::appSupportDir();
    QDir(dir).removeRecursively();
    // The name does not depend on the folder being there, and asking for it does not bring it
    // back.
    EXPECT_EQ(AppPaths::appSupportDir(), dir);
    // The write has to create the missing parent folder before it can place the file.
    ASSERT_TRUE(JsonStateFile::write(dir + QStringLiteral("/projects.json"), QJsonArray()).has_value());
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

// The paths are plain names: asking them (as a view does, on a state folder that may have stopped
// answering) neither carries the earlier folder over nor makes one.
TEST(AppPaths, NamingTheFoldersMakesNone)
{
    TempHome home;
    home.writeFile(QStringLiteral(".local/share/drovik/projects.json"), "[]");
    const QString dir = AppPaths::appSupportDir();
    EXPECT_EQ(dir, home.dataHome() + QStringLiteral("/vorn"));
    EXPECT_EQ(AppPaths::accountsDir(), dir + QStringLiteral("/accounts"));
    // The application's own file is the last candidate, after any named by the environment or
    // found in the working directory.
    EXPECT_EQ(AppPaths::candidateSecretURLs().last(), dir + QStringLiteral("/secrets.env"));
    // Looked at last, so it covers every naming call above, even with an earlier folder waiting to
    // be carried over.
    EXPECT_FALSE(QFileInfo::exists(dir));
}

// A write cut short (a kill, a power loss) leaves its temporary file; the next start removes those of vorn's
// own writes, in the state folder and beside the preferences, and nothing else: a user's file, another
// program's temporary file, a link, a folder.
TEST(AppPaths, TheNextStartRemovesOnlyTheTemporaryFilesOfItsOwnWrites)
{
    TempHome home;
    const QString state = QStringLiteral(".local/share/vorn/");
    const QString config = QStringLiteral(".config/vorn/");
    // The names to be removed are a file name, then ".tmp-", then exactly six letters or digits.
    // Those that stay each miss by one thing: abc is too short, 12345678 too long, .bak follows
    // the pattern, or nothing stands before it. The file in unsaved/ fits the pattern but lies one
    // folder deeper, and it stays too.
    const struct {
        QString name;
        bool removed;
    } cases[] = {
        {state + QStringLiteral("projects.json.tmp-a1B2c3"), true},
        {state + QStringLiteral("secrets.env.tmp-XyZ089"), true},
        {config + QStringLiteral("vorn.conf.tmp-Qw3rty"), true},
        {state + QStringLiteral("notes.txt"), false},
        {state + QStringLiteral("projects.json.tmp-abc"), false},
        {state + QStringLiteral("projects.json.tmp-a1B2c3.bak"), false},
        {state + QStringLiteral("projects.json.tmp"), false},
        {state + QStringLiteral("report.tmp-12345678"), false},
        {state + QStringLiteral(".tmp-a1B2c3"), false},
        {state + QStringLiteral("unsaved/a.md.tmp-a1B2c3"), false},
    };
    for (const auto& c : cases)
        home.writeFile(c.name, "x");
    const QString target = home.path() + QStringLiteral("/keep.me");
    home.writeFile(QStringLiteral("keep.me"), "mine");
    // The link and the folder below have names that fit the pattern exactly, so only their type
    // can keep them from being removed.
    ASSERT_TRUE(
        QFile::link(target, home.path() + QLatin1Char('/') + state + QStringLiteral("link.json.tmp-a1B2c3")));
    ASSERT_TRUE(
        QDir().mkpath(home.path() + QLatin1Char('/') + state + QStringLiteral("dir.json.tmp-a1B2c3")));

    AppPaths::prepare();
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(home.path() + QLatin1Char('/') + c.name), !c.removed)
            << c.name.toStdString();
    // isSymLink looks at the link itself, while exists() would follow it to its target. The
    // target's contents are compared as well, in case a removal went through the link.
    EXPECT_TRUE(QFileInfo(home.path() + QLatin1Char('/') + state + QStringLiteral("link.json.tmp-a1B2c3"))
                    .isSymLink());
    EXPECT_TRUE(
        QFileInfo(home.path() + QLatin1Char('/') + state + QStringLiteral("dir.json.tmp-a1B2c3")).isDir());
    EXPECT_EQ(TempHome::readFile(target), QByteArray("mine"));
}

TEST(AppPaths, AccountFolderIsPrivateWhenNewAndKeepsExistingPermissions)
{
    TempHome home;
    AppPaths::prepare();
    const auto dir = AppPaths::accountConfigDir(QStringLiteral("0A1B-UUID"));
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, AppPaths::appSupportDir() + QStringLiteral("/accounts/0A1B-UUID"));
    // accountConfigDir only gives the path; the folder is created here, open to its owner alone.
    AppPaths::makeAccountConfigDir(*dir);
    EXPECT_EQ(modeOf(*dir), 0700u);

    ::chmod(QFile::encodeName(*dir).constData(), 0750);
    EXPECT_EQ(AppPaths::accountConfigDir(QStringLiteral("0A1B-UUID")), dir);
    // The folder now exists with 0750, and making it again must not reset that to 0700.
    AppPaths::makeAccountConfigDir(*dir);
    EXPECT_EQ(modeOf(*dir), 0750u);
}

TEST(AppPaths, AccountIdThatWouldLeaveTheAccountsFolderIsRefused)
{
    TempHome home;
    // Joined to the accounts folder, an empty id or "." would name that folder itself, ".." the
    // state folder, and "../x" a neighbour of accounts, which is the path looked for below. Ids
    // with a slash are not a single folder name.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                              QStringLiteral("a/b"), QStringLiteral("/etc")}) {
        EXPECT_FALSE(AppPaths::accountConfigDir(id).has_value()) << id.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(AppPaths::appSupportDir() + QStringLiteral("/x")));
    // Two leading dots alone are no reason to refuse: "..hidden" is an ordinary name that stays
    // inside the folder.
    EXPECT_TRUE(AppPaths::accountConfigDir(QStringLiteral("..hidden")).has_value());
}

TEST(AppPaths, SecretCandidatesFollowTheEnvironment)
{
    TempHome home;
    // The working directory supplies one candidate and is also the base for a relative path in the
    // variable, so it has to be known before the cases run.
    QDir::setCurrent(home.path());
    const QString cwdFile = home.path() + QStringLiteral("/secrets.env");
    const QString appFile = AppPaths::appSupportDir() + QStringLiteral("/secrets.env");

    struct Case {
        std::optional<QByteArray> env;
        QStringList expected;
    };
    // An empty variable counts as unset. A path that is set goes first without replacing the other
    // two: /abs/s.env is used as given, and conf/s.env becomes home/conf/s.env.
    const Case cases[] = {
        {std::nullopt, {cwdFile, appFile}},
        {QByteArray(""), {cwdFile, appFile}},
        {QByteArray("/abs/s.env"), {QStringLiteral("/abs/s.env"), cwdFile, appFile}},
        {QByteArray("conf/s.env"), {home.path() + QStringLiteral("/conf/s.env"), cwdFile, appFile}},
    };
    for (const Case& c : cases) {
        home.setEnv("VORN_SECRETS_FILE", c.env);
        EXPECT_EQ(AppPaths::candidateSecretURLs(), c.expected) << c.env.value_or("<unset>").constData();
    }
}

// The CLI keeps its configuration file in the folder it is pointed at, and in the home folder otherwise.
TEST(AppPaths, TheCliConfigurationFileFollowsTheFolderTheCliIsPointedAt)
{
    TempHome home;
    struct Case {
        const char* name;
        std::optional<QString> accountFolder;
        std::optional<QByteArray> inherited;
        QString folder;
        QString file;
    };
    const QString own = home.path() + QStringLiteral("/accounts/a1");
    const QString inherited = home.path() + QStringLiteral("/cli");
    // By default the file lies beside the .claude folder, not in it; once a folder is given, the
    // file is inside that folder. An account's folder wins over the inherited one, and blanks
    // around it are trimmed, so " " followed by the path gives the path. Text of blanks alone
    // counts as not set, for both sources.
    const Case cases[] = {
        {"the default account", std::nullopt, std::nullopt, home.path() + QStringLiteral("/.claude"),
         home.path() + QStringLiteral("/.claude.json")},
        {"a blank account folder", QStringLiteral(" \t"), std::nullopt,
         home.path() + QStringLiteral("/.claude"), home.path() + QStringLiteral("/.claude.json")},
        {"an account with its own folder", QStringLiteral(" ") + own, inherited.toUtf8(), own,
         own + QStringLiteral("/.claude.json")},
        {"a folder the application inherited", std::nullopt, inherited.toUtf8(), inherited,
         inherited + QStringLiteral("/.claude.json")},
        {"a blank inherited folder", QString(), QByteArray(" "), home.path() + QStringLiteral("/.claude"),
         home.path() + QStringLiteral("/.claude.json")},
    };
    for (const Case& c : cases) {
        // A case without an inherited value has to clear the variable, or the value from the case
        // before would still apply.
        home.setEnv("CLAUDE_CONFIG_DIR", c.inherited);
        EXPECT_EQ(AppPaths::claudeConfigDir(c.accountFolder), c.folder) << c.name;
        EXPECT_EQ(AppPaths::claudeConfigFile(c.accountFolder), c.file) << c.name;
    }
}
