// The state folder on a read-only mount: vorn starts as it did before it locked the folder, shows the
// projects it finds there, and a second start still finds the first where the folder holds a lock file
// to lock.

#include "ReadOnlyFolder.h"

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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ReadOnlyState {
    explicit ReadOnlyState(bool withLockFile) : folder(AppPaths::appSupportPath())
    {
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        QDir().mkpath(home.path() + u"/web"_s);
        const QJsonArray projects{
            QJsonObject{{"alias", "web"}, {"path", home.path() + u"/web"_s}, {"extraEnv", QJsonObject{}}}};
        home.writeFile(u".local/share/vorn/projects.json"_s, QJsonDocument(projects).toJson());
        if (withLockFile)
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
    ReadOnlyFolder readOnly{folder};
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
    if (!app.waitForStarted(10000))
        return -2;
    // A start that hands over ends within a few seconds; one that comes up runs on.
    TestWait::until([&] { return app.state() == QProcess::NotRunning; }, 20000);
    return app.state() == QProcess::NotRunning ? app.exitCode() : -1;
}

} // namespace

// With and without a lock file in the folder: the start goes on and the main window lists the project.
// Where the file is there, its lock keeps a second start out, which hands over to the first; where none
// can be made, the second start comes up as well, as before the lock (nothing can be written there).
TEST(ReadOnlyStateFolder, VornStartsAndShowsTheProjects)
{
    for (const bool withLockFile : {true, false}) {
        SCOPED_TRACE(withLockFile);
        ReadOnlyState state(withLockFile);
        if (!state.readOnly.real())
            GTEST_SKIP() << "needs a read-only mount";
        ASSERT_FALSE(QFile(state.folder + u"/probe"_s).open(QIODevice::WriteOnly));
        {
            SingleInstance instance(state.folder, state.runtimeFolder);
            ASSERT_EQ(instance.claim({}, std::chrono::milliseconds(0)), SingleInstance::Claim::owner)
                << instance.lockError().toStdString();
            EXPECT_EQ(instance.listen(), withLockFile);
            DrovikApp app;
            app.delegate().runtime().presentAlert = [](const QString&, const QString&, const QStringList&) {
                return 0;
            };
            app.answerLaterStarts(instance);
            app.launch();
            QWidget* main = app.scenes().windows().window(WindowId::main());
            ASSERT_NE(main, nullptr);
            auto* sidebar = main->findChild<SidebarView*>();
            ASSERT_NE(sidebar, nullptr);
            ASSERT_TRUE(TestWait::until([&] { return sidebar->row(u"web"_s) != nullptr; }));
            EXPECT_TRUE(main->isVisible());

            QProcess second;
            const int status = secondStart(state, second);
            if (withLockFile) {
                EXPECT_EQ(status, 0) << second.readAllStandardError().toStdString();
            } else {
                EXPECT_EQ(status, -1) << second.readAllStandardError().toStdString();
                ::kill(pid_t(second.processId()), SIGTERM);
                EXPECT_TRUE(second.waitForFinished(15000));
                EXPECT_EQ(second.exitCode(), 0);
            }
            EXPECT_FALSE(second.readAllStandardError().contains("잠글 수 없어"));
        }
        QApplication::setQuitOnLastWindowClosed(true);
    }
}
