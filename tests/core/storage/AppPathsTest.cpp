#include <core/storage/AppPaths.h>

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(AppPaths, FirstLaunchCopiesEarlierFolderOnceAndLeavesItAlone)
{
    TempHome home;
    home.writeFile(QStringLiteral(".local/share/drovik/secrets.env"), "SLACK_BOT_TOKEN=x\n");
    home.writeFile(QStringLiteral(".local/share/drovik/projects.json"), "[]");
    home.writeFile(QStringLiteral(".local/share/drovik/accounts/A1/.claude.json"), "{}");

    const QString dir = AppPaths::appSupportDir();
    EXPECT_EQ(dir, home.dataHome() + QStringLiteral("/vorn"));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/secrets.env")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/projects.json")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/accounts/A1/.claude.json")));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/drovik/secrets.env")));

    // Later changes to the earlier folder are never carried over again.
    home.writeFile(QStringLiteral(".local/share/drovik/whitelist.json"), "{}");
    QFile::remove(dir + QStringLiteral("/projects.json"));
    AppPaths::appSupportDir();
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/whitelist.json")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/projects.json")));
}

TEST(AppPaths, FirstLaunchWithNeitherFolderMakesAnEmptyOne)
{
    TempHome home;
    const QString dir = AppPaths::appSupportDir();
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(QDir(dir).isEmpty());
}

TEST(AppPaths, FolderRemovedMidRunIsMadeAgain)
{
    TempHome home;
    const QString dir = AppPaths::appSupportDir();
    QDir(dir).removeRecursively();
    EXPECT_EQ(AppPaths::appSupportDir(), dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(AppPaths, AccountFolderIsPrivateWhenNewAndKeepsExistingPermissions)
{
    TempHome home;
    const auto dir = AppPaths::accountConfigDir(QStringLiteral("0A1B-UUID"));
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, AppPaths::appSupportDir() + QStringLiteral("/accounts/0A1B-UUID"));
    EXPECT_EQ(modeOf(*dir), 0700u);

    ::chmod(QFile::encodeName(*dir).constData(), 0750);
    EXPECT_EQ(AppPaths::accountConfigDir(QStringLiteral("0A1B-UUID")), dir);
    EXPECT_EQ(modeOf(*dir), 0750u);
}

TEST(AppPaths, AccountIdThatWouldLeaveTheAccountsFolderIsRefused)
{
    TempHome home;
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                              QStringLiteral("a/b"), QStringLiteral("/etc")}) {
        EXPECT_FALSE(AppPaths::accountConfigDir(id).has_value()) << id.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(AppPaths::appSupportDir() + QStringLiteral("/x")));
    EXPECT_TRUE(AppPaths::accountConfigDir(QStringLiteral("..hidden")).has_value());
}

TEST(AppPaths, SecretCandidatesFollowTheEnvironment)
{
    TempHome home;
    QDir::setCurrent(home.path());
    const QString cwdFile = home.path() + QStringLiteral("/secrets.env");
    const QString appFile = AppPaths::appSupportDir() + QStringLiteral("/secrets.env");

    struct Case {
        std::optional<QByteArray> env;
        QStringList expected;
    };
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
        home.setEnv("CLAUDE_CONFIG_DIR", c.inherited);
        EXPECT_EQ(AppPaths::claudeConfigDir(c.accountFolder), c.folder) << c.name;
        EXPECT_EQ(AppPaths::claudeConfigFile(c.accountFolder), c.file) << c.name;
    }
}
