// The state folder on a read-only mount: vorn starts as it did before it locked the folder, shows the
// projects it finds there, and a second start finds the first and hands over to it, whether the folder
// holds a lock file to lock, holds none, or is not there at all below a read-only folder.

#include "ReadOnlyFolder.h"
#include "support/shims/FaultShim.h"

#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFolderLock.h>
#include <platform/SingleInstance.h>
#include <runtime/Runtime.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/WindowId.h>

#include <support/TempHome.h>
#include <support/Wait.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

enum class Folder { withLockFile, withoutLockFile, missing };

struct ReadOnlyState {
    explicit ReadOnlyState(Folder kind)
        : folder(AppPaths::appSupportPath()),
          readOnly(kind == Folder::missing ? QFileInfo(folder).absolutePath() : folder)
    {
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        QDir().mkpath(home.path() + u"/web"_s);
        if (kind == Folder::missing) {
            QDir(folder).removeRecursively();
        } else {
            const QJsonArray projects{QJsonObject{
                {"alias", "web"}, {"path", home.path() + u"/web"_s}, {"extraEnv", QJsonObject{}}}};
            home.writeFile(u".local/share/vorn/projects.json"_s, QJsonDocument(projects).toJson());
        }
        if (kind == Folder::withLockFile)
            home.writeFile(u".local/share/vorn/"_s + StateFolderLock::fileName(), {});
        runtimeFolder = home.path() + u"/run"_s;
        QDir().mkpath(runtimeFolder);
        QFile::setPermissions(runtimeFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        readOnly.protect();
    }

    TempHome home;
    QString folder;
    QString runtimeFolder;
    ReadOnlyFolder readOnly;
};

// The built executable, started on the same home; its exit status, or -1 while it runs on.
int secondStart(const ReadOnlyState& state, QProcess& app)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, state.runtimeFolder);
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(state.home.path());
    app.start(QStringLiteral(VORN_APP_BINARY), {});
    if (!app.waitForStarted(TestWait::childTimeoutMs))
        return -2;
    // A start that hands over ends within a few seconds; one that comes up runs on.
    TestWait::until([&] { return app.state() == QProcess::NotRunning; });
    return app.state() == QProcess::NotRunning ? app.exitCode() : -1;
}

// The state folder as a start finds it: holding a lock file, holding none, or not there at all.
const struct FolderCase {
    const char* name;
    Folder kind;
} folderCases[] = {{"lock file", Folder::withLockFile},
                   {"no lock file", Folder::withoutLockFile},
                   {"no folder", Folder::missing}};

} // namespace

// The start goes on and the main window lists the project found there. A second start of the built
// executable hands over to the first: the lock file keeps it out, and where there is none and none can be
// made, the folder itself (or the nearest one above it) is locked instead.
TEST(ReadOnlyStateFolder, VornStartsAndShowsTheProjectsAndASecondStartHandsOver)
{
    for (const FolderCase& c : folderCases) {
        SCOPED_TRACE(c.name);
        ReadOnlyState state(c.kind);
        if (!state.readOnly.real())
            GTEST_SKIP() << "needs a read-only mount";
        ASSERT_FALSE(QFile(state.folder + u"/probe"_s).open(QIODevice::WriteOnly));
        {
            SingleInstance instance(state.folder, state.runtimeFolder);
            ASSERT_EQ(instance.claim({}, std::chrono::milliseconds(0)), SingleInstance::Claim::owner)
                << instance.lockError().toStdString();
            EXPECT_TRUE(instance.listen());
            DrovikApp app;
            app.delegate().runtime().presentAlert = [](const QString&, const QString&, const QStringList&) {
                return 0;
            };
            app.answerLaterStarts(instance);
            int shown = 0;
            QObject::connect(&instance, &SingleInstance::showRequested, [&] { ++shown; });
            app.launch();
            QWidget* main = app.scenes().windows().window(WindowId::main());
            ASSERT_NE(main, nullptr);
            auto* sidebar = main->findChild<SidebarView*>();
            ASSERT_NE(sidebar, nullptr);
            if (c.kind != Folder::missing) {
                ASSERT_TRUE(TestWait::until([&] { return sidebar->row(u"web"_s) != nullptr; }));
            }
            EXPECT_TRUE(main->isVisible());

            QProcess second;
            const int status = secondStart(state, second);
            EXPECT_EQ(status, 0) << second.readAllStandardError().toStdString();
            if (status == -1) {
                ::kill(pid_t(second.processId()), SIGTERM);
                second.waitForFinished(15000);
            }
            EXPECT_TRUE(TestWait::until([&] { return shown == 1; }))
                << "the first one was asked to show itself";
            EXPECT_FALSE(second.readAllStandardError().contains("잠글 수 없어"));
        }
        QApplication::setQuitOnLastWindowClosed(true);
    }
}

// On NFS, flock is done with byte-range locks, and an exclusive one needs a descriptor open for writing:
// the read-only folder's lock is refused by the file system, which is not another vorn holding it. The start
// goes on without a lock and shows the projects, whether the folder holds a lock file, none, or is not there.
// A writable folder on the same file system still locks, and a second start there is kept out.
TEST(ReadOnlyStateFolder, OnAFileSystemThatCannotLockItVornStartsWithoutALock)
{
    for (const FolderCase& c : folderCases) {
        SCOPED_TRACE(c.name);
        ReadOnlyState state(c.kind);
        if (!state.readOnly.real())
            GTEST_SKIP() << "needs a read-only mount";
        FaultShim::locksAsNfs(QFile::encodeName(state.home.path()).constData());
        const auto lift = qScopeGuard([] { FaultShim::locksAsNfs(nullptr); });
        {
            StateFolderLock lock(state.folder);
            EXPECT_EQ(lock.tryTake(), StateFolderLock::Outcome::notLockable);
            EXPECT_FALSE(lock.held());
            EXPECT_FALSE(lock.error().isEmpty());
        }
        {
            SingleInstance instance(state.folder, state.runtimeFolder);
            ASSERT_EQ(instance.claim({}, std::chrono::milliseconds(0)), SingleInstance::Claim::owner)
                << instance.lockError().toStdString();
            DrovikApp app;
            app.delegate().runtime().presentAlert = [](const QString&, const QString&, const QStringList&) {
                return 0;
            };
            app.launch();
            QWidget* main = app.scenes().windows().window(WindowId::main());
            ASSERT_NE(main, nullptr);
            if (c.kind != Folder::missing) {
                auto* sidebar = main->findChild<SidebarView*>();
                ASSERT_NE(sidebar, nullptr);
                EXPECT_TRUE(TestWait::until([&] { return sidebar->row(u"web"_s) != nullptr; }));
            }
            EXPECT_TRUE(main->isVisible());
        }
        QApplication::setQuitOnLastWindowClosed(true);
    }

    TempHome home;
    const QString writable = home.path() + u"/state"_s;
    FaultShim::locksAsNfs(QFile::encodeName(home.path()).constData());
    const auto lift = qScopeGuard([] { FaultShim::locksAsNfs(nullptr); });
    StateFolderLock first(writable);
    StateFolderLock second(writable);
    EXPECT_EQ(first.tryTake(), StateFolderLock::Outcome::taken);
    EXPECT_EQ(second.tryTake(), StateFolderLock::Outcome::heldElsewhere) << "another vorn holds it";
}
