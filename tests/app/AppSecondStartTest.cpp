// A second start of the built executable on the same home: it shows the running vorn and ends, or, when it
// cannot reach it, says so and ends, and it never touches the state either way. Real processes, a real lock
// and a real socket in a private runtime folder.

#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <app/InstanceGate.h>
#include <core/process/ChildProcess.h>
#include <core/process/ProcessGrace.h>
#include <core/storage/AppPaths.h>
#include <core/storage/StateFolderLock.h>
#include <platform/SingleInstance.h>
#include <runtime/Runtime.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>

#include "OwnDesktop.h"

#include "support/ProcessEnded.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// How long a start that hands over, or says it got no answer, may take on the wall clock: only a bound for
// one that does not end by itself, generous for the sanitizer build on a busy machine. `loading` is how long
// the executable takes to load and end at once, measured once per test; a busy machine may make the start's
// own loading take three times that. Beyond it: the most the gate waits for the running one's answer (what
// the running one waits for a processor is added to its patience) or, for one that is stopped, the patience
// itself and as much again.
qint64 startEndsWithinMs(qint64 loading)
{
    return 3 * loading + ProcessGrace::atMostMs;
}
qint64 stoppedStartEndsWithinMs(qint64 loading)
{
    return 3 * loading + 2 * InstanceGate::kPatienceMs;
}
// A second vorn that stays up is given up on after this.
constexpr int kStartGivenUpAfterMs = 120000;
const QByteArray kAlreadyRunning = "Vorn이 이미 이 사용자로 실행 중입니다.";

// What a desktop session gives every program: a runtime folder of the user's own.
QString makeRuntimeFolder(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Every file below the home but the runtime folders, with its size, modification time and contents.
QMap<QString, QByteArray> snapshot(const TempHome& home)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(home.path()).relativeFilePath(path);
        if (relative.startsWith(u"run"_s))
            continue;
        const QFileInfo info = it.fileInfo();
        QByteArray state = QByteArray::number(info.size()) + ' ' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile())
            state +=
                ' ' + QCryptographicHash::hash(TempHome::readFile(path), QCryptographicHash::Sha256).toHex();
        files.insert(relative, state);
    }
    return files;
}

// What differs between two snapshots, a path a line, so that a failure names what was written.
std::string changes(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& now)
{
    std::string said;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!now.contains(it.key()))
            said += "removed " + it.key().toStdString() + '\n';
        else if (now.value(it.key()) != it.value())
            said += "changed " + it.key().toStdString() + ": " + it.value().toStdString() + " -> " +
                    now.value(it.key()).toStdString() + '\n';
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!before.contains(it.key()))
            said += "added " + it.key().toStdString() + ": " + it.value().toStdString() + '\n';
    return said;
}

// The snapshot once the running one has stopped writing: the same over a whole second. A loaded machine
// can hold its start-up writes back past any fixed wait.
QMap<QString, QByteArray> settledSnapshot(const TempHome& home)
{
    QMap<QString, QByteArray> last = snapshot(home);
    for (int tries = 0; tries < 30; ++tries) {
        TestWait::spin(1000);
        QMap<QString, QByteArray> now = snapshot(home);
        if (now == last)
            break;
        last = std::move(now);
    }
    return last;
}

QString auditLog(const TempHome& home)
{
    return home.dataHome() + u"/vorn/audit.log"_s;
}

struct Start {
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QByteArray standardError;
};

QProcessEnvironment environment(const QString& runtimeFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder);
    env.remove(u"VORN_STALL_MS"_s);
    return env;
}

// Starts the executable and waits for its end while this process's own loop keeps running.
Start startAndWait(const TempHome& home, const QString& runtimeFolder,
                   const std::function<void(QProcessEnvironment&)>& adjust = {})
{
    QProcess app;
    QProcessEnvironment env = environment(runtimeFolder);
    if (adjust)
        adjust(env);
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(home.path());
    QElapsedTimer elapsed;
    elapsed.start();
    app.start(QStringLiteral(VORN_APP_BINARY), {});
    if (!app.waitForStarted(TestWait::childTimeoutMs))
        return {};
    const bool ended =
        TestWait::until([&] { return app.state() == QProcess::NotRunning; }, kStartGivenUpAfterMs);
    Start start;
    start.elapsedMs = elapsed.elapsed();
    if (!ended) {
        app.kill();
        app.waitForFinished();
        return start;
    }
    start.exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    start.standardError = app.readAllStandardError();
    return start;
}

// How long the executable takes to load and end at once: its state folder cannot be made (the data home is
// a file), so it stops before anything else.
qint64 loadTimeMs()
{
    TempHome home;
    QDir(home.dataHome()).removeRecursively();
    home.writeFile(u".local/share"_s, "not a folder");
    const Start start = startAndWait(home, makeRuntimeFolder(home.path() + u"/run"_s));
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_TRUE(start.standardError.contains("Vorn의 상태 폴더를 잠글 수 없어 시작하지 않았습니다"))
        << start.standardError.toStdString();
    return start.elapsedMs;
}

// A running executable, ended with SIGTERM (or as asked) when the test is over.
struct RunningApp {
    RunningApp(const TempHome& home, const QString& runtimeFolder)
    {
        process.setProcessEnvironment(environment(runtimeFolder));
        process.setWorkingDirectory(home.path());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VORN_APP_BINARY), {});
    }
    ~RunningApp()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(15000))
            process.kill();
        process.waitForFinished();
    }
    // Up, its start-up work done and the files it writes at start written: the audit line of its start, then
    // its secrets file and, last, the usage store in its journal mode (a busy runner holds these back by
    // seconds, past the quiet second the snapshot waits for).
    bool settled(const TempHome& home, int startedLines = 1)
    {
        if (!process.waitForStarted(TestWait::childTimeoutMs))
            return false;
        const QDir state(home.dataHome() + u"/vorn"_s);
        const bool started = TestWait::until([&] {
            return TempHome::readFile(auditLog(home)).count("\tinfo\tstarted (in-app only)\n") ==
                       startedLines &&
                   state.exists(u"secrets.env"_s) && state.exists(u"usage.sqlite-wal"_s);
        });
        TestWait::spin(3000);
        return started && process.state() == QProcess::Running;
    }
    QProcess process;
};

} // namespace

// The running vorn is this test's own application; the second start is the executable. It ends at once with
// status 0, and the main window is shown again whether it was open or had been closed to the tray.
TEST(AppSecondStart, ShowsTheRunningMainWindowAndTouchesNoState)
{
    const qint64 loading = loadTimeMs();
    for (const bool closedToTheTray : {false, true}) {
        SCOPED_TRACE(closedToTheTray);
        TempHome home;
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        const QString runtimeFolder = makeRuntimeFolder(home.path() + u"/run"_s);
        const std::function<bool()> platform = DrovikScenes::trayAvailable();
        DrovikScenes::trayAvailable() = [] { return true; };
        {
            SingleInstance instance(AppPaths::appSupportPath(), runtimeFolder);
            ASSERT_EQ(instance.claim({}, std::chrono::milliseconds(0)), SingleInstance::Claim::owner);
            ASSERT_TRUE(instance.listen());
            DrovikApp app;
            app.delegate().runtime().presentAlert = [](const QString&, const QString&, const QStringList&) {
                return 0;
            };
            app.answerLaterStarts(instance);
            app.launch();
            WindowRegistry& windows = app.scenes().windows();
            ASSERT_NE(windows.window(WindowId::main()), nullptr);
            // Its start-up writes are under way before the state is read.
            ASSERT_TRUE(TestWait::until([&] {
                const QDir state(home.dataHome() + u"/vorn"_s);
                return state.exists(u"secrets.env"_s) && state.exists(u"usage.sqlite-wal"_s);
            }));
            if (closedToTheTray) {
                windows.window(WindowId::main())->close();
                ASSERT_TRUE(TestWait::until([&] { return windows.window(WindowId::main()) == nullptr; }));
                ASSERT_FALSE(windows.hasVisibleWindow());
            }
            const QMap<QString, QByteArray> before = settledSnapshot(home);

            const Start second = startAndWait(home, runtimeFolder);

            EXPECT_EQ(second.exitCode, 0) << second.standardError.toStdString();
            EXPECT_LT(second.elapsedMs, startEndsWithinMs(loading))
                << "loading alone took " << loading << " ms";
            ASSERT_TRUE(TestWait::until([&] {
                QWidget* main = windows.window(WindowId::main());
                return main && main->isVisible() && QApplication::activeWindow() == main;
            }));
            EXPECT_EQ(changes(before, snapshot(home)), "");
        }
        DrovikScenes::trayAvailable() = platform;
    }
    QApplication::setQuitOnLastWindowClosed(true);
}

// Both runs are the executable: the second ends with status 0 and leaves the first running on its state.
// After the first is killed, its lock goes with it and its socket is replaced: a new start comes up, and a
// start after that hands over to it in turn.
TEST(AppSecondStart, TheExecutableHandsOverAndComesUpAgainAfterAKill)
{
    const qint64 loading = loadTimeMs();
    TempHome home;
    const QString runtimeFolder = makeRuntimeFolder(home.path() + u"/run"_s);
    {
        RunningApp first(home, runtimeFolder);
        ASSERT_TRUE(first.settled(home));
        const QMap<QString, QByteArray> before = settledSnapshot(home);

        const Start second = startAndWait(home, runtimeFolder);

        EXPECT_EQ(second.exitCode, 0) << second.standardError.toStdString();
        EXPECT_LT(second.elapsedMs, startEndsWithinMs(loading)) << "loading alone took " << loading << " ms";
        EXPECT_EQ(changes(before, snapshot(home)), "");
        EXPECT_EQ(first.process.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(first.process.processId()), SIGKILL);
        ASSERT_TRUE(first.process.waitForFinished(TestWait::childTimeoutMs));
    }
    ASSERT_EQ(QDir(runtimeFolder).entryList({u"*.socket"_s}, QDir::System).size(), 1)
        << "the killed run left its socket behind";

    RunningApp again(home, runtimeFolder);
    ASSERT_TRUE(again.settled(home, 2));
    const Start third = startAndWait(home, runtimeFolder);
    EXPECT_EQ(third.exitCode, 0) << third.standardError.toStdString();
    EXPECT_EQ(again.process.state(), QProcess::Running);
}

// A start that finds the state folder locked but cannot reach its holder says so in one line on standard
// error and ends with a failure, without writing anything: the lock held by a process that does not listen,
// the running one's socket removed, the second start given another runtime folder.
TEST(AppSecondStart, AStartThatCannotReachTheRunningOneSaysSoAndWritesNothing)
{
    // The last: a desktop's own start in another session, whose display socket is not in this runtime
    // folder, so no dialog can be shown there either.
    enum class Case { lockHeldElsewhere, socketRemoved, otherRuntimeFolder, otherSessionsDisplay };
    for (const Case situation : {Case::lockHeldElsewhere, Case::socketRemoved, Case::otherRuntimeFolder,
                                 Case::otherSessionsDisplay}) {
        SCOPED_TRACE(static_cast<int>(situation));
        TempHome home;
        const QString runtimeFolder = makeRuntimeFolder(home.path() + u"/run"_s);
        std::unique_ptr<QProcess> holder;
        std::unique_ptr<RunningApp> first;
        if (situation == Case::lockHeldElsewhere) {
            // A process that holds the lock for as long as it runs.
            const QString folder = home.dataHome() + u"/vorn"_s;
            QDir().mkpath(folder);
            holder = std::make_unique<QProcess>();
            holder->start(u"sh"_s, {u"-c"_s, u"exec 9>>\"$0\" && flock -n 9 && exec sleep 600"_s,
                                    QDir(folder).filePath(StateFolderLock::fileName())});
            ASSERT_TRUE(holder->waitForStarted(TestWait::childTimeoutMs));
            ASSERT_TRUE(TestWait::until([&] {
                StateFolderLock probe(folder);
                return probe.tryTake() == StateFolderLock::Outcome::heldElsewhere;
            }));
        } else {
            first = std::make_unique<RunningApp>(home, runtimeFolder);
            ASSERT_TRUE(first->settled(home));
            if (situation == Case::socketRemoved) {
                for (const QString& socket : QDir(runtimeFolder).entryList({u"*.socket"_s}, QDir::System))
                    ASSERT_TRUE(QFile::remove(QDir(runtimeFolder).filePath(socket)));
            }
        }
        const QMap<QString, QByteArray> before = settledSnapshot(home);

        const bool elsewhere =
            situation == Case::otherRuntimeFolder || situation == Case::otherSessionsDisplay;
        const Start second = startAndWait(
            home, elsewhere ? makeRuntimeFolder(home.path() + u"/run-elsewhere"_s) : runtimeFolder,
            [situation](QProcessEnvironment& env) {
                if (situation != Case::otherSessionsDisplay)
                    return;
                env.remove(u"QT_QPA_PLATFORM"_s);
                env.remove(u"DISPLAY"_s);
                env.insert(u"WAYLAND_DISPLAY"_s, u"wayland-0"_s);
            });

        EXPECT_EQ(second.exitCode, 1);
        const QList<QByteArray> lines = second.standardError.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << second.standardError.toStdString();
        EXPECT_TRUE(lines.first().startsWith("vorn: " + kAlreadyRunning)) << lines.first().toStdString();
        EXPECT_EQ(changes(before, snapshot(home)), "");
        if (first) {
            EXPECT_EQ(first->process.state(), QProcess::Running);
        }
        if (holder) {
            holder->kill();
            holder->waitForFinished();
        }
    }
}

// A start from a launcher carries the launcher's startup notification id: the running vorn is handed that id
// along with the request to show itself, so it can end the launcher's busy cursor. A start without one
// hands on none.
TEST(AppSecondStart, ALaunchersStartupIdIsHandedToTheRunningOne)
{
    for (const QString& id : {u"openbox-vorn-4711-host-vorn_TIME123456"_s, QString()}) {
        SCOPED_TRACE(id.toStdString());
        TempHome home;
        const QString runtimeFolder = makeRuntimeFolder(home.path() + u"/run"_s);
        SingleInstance instance(AppPaths::appSupportPath(), runtimeFolder);
        ASSERT_EQ(instance.claim({}, std::chrono::milliseconds(0)), SingleInstance::Claim::owner);
        ASSERT_TRUE(instance.listen());
        QStringList heard;
        QObject::connect(&instance, &SingleInstance::startupIdGiven,
                         [&](const QString& given) { heard << u"id "_s + given; });
        QObject::connect(&instance, &SingleInstance::showRequested,
                         [&](const QString&) { heard << u"show"_s; });

        const Start second = startAndWait(home, runtimeFolder, [&](QProcessEnvironment& env) {
            if (id.isEmpty())
                env.remove(u"DESKTOP_STARTUP_ID"_s);
            else
                env.insert(u"DESKTOP_STARTUP_ID"_s, id);
        });

        EXPECT_EQ(second.exitCode, 0) << second.standardError.toStdString();
        ASSERT_TRUE(TestWait::until([&] { return heard.contains(u"show"_s); }));
        const QStringList expected =
            id.isEmpty() ? QStringList{u"show"_s} : QStringList{u"id "_s + id, u"show"_s};
        EXPECT_EQ(heard, expected);
    }
}

// The running vorn stopped (frozen, or stuck on a hung disk): the second start does not wait for it forever
// nor pretend it showed itself. It says so in one line and ends with a failure, within a few seconds and
// without writing anything.
TEST(AppSecondStart, AStartThatGetsNoAnswerSaysSo)
{
    const qint64 loading = loadTimeMs();
    TempHome home;
    const QString runtimeFolder = makeRuntimeFolder(home.path() + u"/run"_s);
    RunningApp first(home, runtimeFolder);
    ASSERT_TRUE(first.settled(home));
    const QMap<QString, QByteArray> before = settledSnapshot(home);
    const pid_t firstPid = pid_t(first.process.processId());
    ::kill(firstPid, SIGSTOP);
    auto resume = qScopeGuard([firstPid] { ::kill(firstPid, SIGCONT); });

    const Start second = startAndWait(home, runtimeFolder);

    EXPECT_EQ(second.exitCode, 1);
    const QList<QByteArray> lines = second.standardError.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << second.standardError.toStdString();
    EXPECT_TRUE(lines.first().startsWith("vorn: 실행 중인 Vorn이 몇 초 동안 응답하지 않아"))
        << lines.first().toStdString();
    EXPECT_LT(second.elapsedMs, stoppedStartEndsWithinMs(loading))
        << "loading alone took " << loading << " ms";
    EXPECT_EQ(changes(before, snapshot(home)), "");
}

// The running vorn stopped while a second start asked it to show itself, on a desktop: the second start says
// so in a box. Once the first goes on, takes the request and shows its window, the box goes away and the
// second start ends as one that handed over, rather than living on behind the window until its box is
// answered.
TEST(AppSecondStart, TheNoAnswerBoxGoesOnceTheRunningOneShowsItself)
{
    TempHome home;
    // No first-launch notice stands over the window.
    home.writeFile(u".local/share/vorn/secrets.env"_s, "VORN_TELEMETRY_NOTICE_SHOWN=1\n");
    const QString runtimeFolder = makeRuntimeFolder(home.path() + u"/run"_s);
    OwnDesktop desktop(runtimeFolder);
    ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
    QProcessEnvironment env = desktop.environment(QProcessEnvironment::systemEnvironment());
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder);
    env.remove(u"VORN_STALL_MS"_s);
    env.remove(u"VORN_SECRETS_FILE"_s);
    const auto started = [&](QProcess& process) {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(QStringLiteral(VORN_APP_BINARY), {});
        return process.waitForStarted(TestWait::childTimeoutMs);
    };
    QProcess first;
    const auto endFirst = qScopeGuard([&] {
        ::kill(pid_t(first.processId()), SIGCONT);
        first.terminate();
        if (!first.waitForFinished(30000))
            first.kill();
        first.waitForFinished();
    });
    ASSERT_TRUE(started(first));
    ASSERT_TRUE(TestWait::until(
        [&] {
            return TempHome::readFile(auditLog(home)).contains("\tinfo\tstarted (in-app only)\n") &&
                   desktop.shownWindowsOf(first.processId()) >= 1;
        },
        TestWait::childTimeoutMs));
    ::kill(pid_t(first.processId()), SIGSTOP);

    QProcess second;
    const auto endSecond = qScopeGuard([&] {
        if (second.state() == QProcess::NotRunning)
            return;
        second.kill();
        second.waitForFinished();
    });
    ASSERT_TRUE(started(second));
    QByteArray said;
    ASSERT_TRUE(TestWait::until(
        [&] {
            said += second.readAllStandardError();
            return said.contains("vorn: 실행 중인 Vorn이 몇 초 동안 응답하지 않아") &&
                   desktop.shownWindowsOf(second.processId()) >= 1;
        },
        TestWait::childTimeoutMs))
        << said.toStdString();

    ::kill(pid_t(first.processId()), SIGCONT);
    EXPECT_TRUE(
        TestWait::until([&] { return second.state() == QProcess::NotRunning; }, TestWait::childTimeoutMs))
        << "the second start lives on behind the running one's window";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A start made while the running vorn is quitting (its quit serves its loop for a while as its children
// end) is not handed to it: the quitting one shows nothing, and the start waits for it to be gone and then
// comes up itself.
TEST(AppSecondStart, AStartDuringAQuitWaitsForItAndThenComesUp)
{
    TempHome home;
    home.setEnv("VORN_UPDATE_FEED", std::nullopt);
    const QString runtimeFolder = makeRuntimeFolder(home.path() + u"/run"_s);
    auto instance = std::make_unique<SingleInstance>(AppPaths::appSupportPath(), runtimeFolder);
    ASSERT_EQ(instance->claim({}, std::chrono::milliseconds(0)), SingleInstance::Claim::owner);
    ASSERT_TRUE(instance->listen());
    int shown = 0;
    QObject::connect(instance.get(), &SingleInstance::showRequested, [&shown](const QString&) { ++shown; });

    QProcess second;
    second.setProcessEnvironment(environment(runtimeFolder));
    second.setWorkingDirectory(home.path());
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QMetaObject::Connection quitting = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
        second.start(QStringLiteral(VORN_APP_BINARY), {});
        second.waitForStarted(TestWait::childTimeoutMs);
        TestWait::spin(2500);
        // The quit is over: the lock and the socket go with the process.
        instance.reset();
    });
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QApplication::exec();
    QObject::disconnect(quitting);
    auto stop = qScopeGuard([&] {
        if (second.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(second.processId()), SIGTERM);
        if (!second.waitForFinished(15000))
            second.kill();
        second.waitForFinished();
    });

    EXPECT_EQ(shown, 0);
    ASSERT_TRUE(TestWait::until(
        [&] { return TempHome::readFile(auditLog(home)).contains("\tinfo\tstarted (in-app only)\n"); },
        TestWait::childTimeoutMs))
        << "exit " << second.exitCode();
    EXPECT_EQ(second.state(), QProcess::Running);
}

// The desktop's activation token is the window's alone: no program started from vorn (the CLI, a terminal)
// gets the one vorn was started with, and a later start's token reaches the running one without vorn
// changing its environment while other threads may read it.
TEST(AppSecondStart, TheActivationTokenReachesNoChildAndTheEnvironmentIsLeftAlone)
{
    TempHome home;
    home.setEnv("VORN_UPDATE_FEED", std::nullopt);
    home.setEnv("XDG_ACTIVATION_TOKEN", QByteArray("token-of-the-start"));
    const QString runtimeFolder = makeRuntimeFolder(home.path() + u"/run"_s);
    const auto childSees = [] {
        ChildProcess child;
        QString seen;
        bool ended = false;
        QObject::connect(&child, &ChildProcess::outputLine,
                         [&](quint64, const QString& line) { seen = line; });
        QObject::connect(&child, &ChildProcess::finished, [&] { ended = true; });
        ChildProcess::Setup setup;
        setup.program = u"/bin/sh"_s;
        setup.arguments = {u"-c"_s, u"echo \"${XDG_ACTIVATION_TOKEN-none}\""_s};
        setup.environment = ChildProcess::systemEnvironment();
        if (!child.start(setup) || !TestWait::until([&] { return ended; }))
            return u"(did not run)"_s;
        return seen;
    };
    {
        SingleInstance instance(AppPaths::appSupportPath(), runtimeFolder);
        ASSERT_EQ(instance.claim({}, std::chrono::milliseconds(0)), SingleInstance::Claim::owner);
        ASSERT_TRUE(instance.listen());
        QString handed;
        QObject::connect(&instance, &SingleInstance::showRequested,
                         [&handed](const QString& token) { handed = token; });
        DrovikApp app;
        app.delegate().runtime().presentAlert = [](const QString&, const QString&, const QStringList&) {
            return 0;
        };
        app.answerLaterStarts(instance);
        app.launch();
        TestWait::spin(200);
        EXPECT_EQ(childSees(), u"none"_s);

        const Start second = startAndWait(home, runtimeFolder, [](QProcessEnvironment& env) {
            env.insert(u"XDG_ACTIVATION_TOKEN"_s, u"token-of-the-second-start"_s);
        });
        EXPECT_EQ(second.exitCode, 0) << second.standardError.toStdString();
        ASSERT_TRUE(TestWait::until([&] { return handed == u"token-of-the-second-start"_s; }));
        TestWait::spin(200);
        EXPECT_EQ(childSees(), u"none"_s);
        EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-of-the-start"))
            << "the environment was changed while the application ran";
    }
    QApplication::setQuitOnLastWindowClosed(true);
}
