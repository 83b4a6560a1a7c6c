#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString auditLog(const TempHome& home)
{
    return home.dataHome() + u"/vorn/audit.log"_s;
}

// The offscreen platform, which a desktop never uses, says what it cannot do (raise a window, grab the
// keyboard); those lines are its own, not the application's.
QString withoutOffscreenNotes(const QByteArray& printed)
{
    QStringList kept;
    for (const QString& line : QString::fromUtf8(printed).split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u"This plugin does not support "_s))
            kept << line;
    return kept.join(u'\n');
}

} // namespace

// SIGTERM, SIGINT and SIGHUP quit through the normal path: the controller started, then the process exits 0.
TEST(AppTermination, TerminationSignalsQuitCleanly)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TempHome home;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(home.path());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(VORN_APP_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(TestWait::childTimeoutMs));
        ASSERT_TRUE(TestWait::until(
            [&] { return TempHome::readFile(auditLog(home)).contains("\tinfo\tstarted (in-app only)\n"); },
            TestWait::childTimeoutMs));
        EXPECT_EQ(app.state(), QProcess::Running) << "the app keeps running once launched";

        ::kill(static_cast<pid_t>(app.processId()), signalNumber);

        ASSERT_TRUE(app.waitForFinished(TestWait::childTimeoutMs));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
}

// A start prints nothing on standard error: no warning of Qt's or of the application's, only what the README
// documents (a stall report, asked for with VORN_STALL_MS). The window is shown and the deferred start-up
// work done before the quit. Also where the session gives no runtime folder (a start from a bare login, a
// cron job's desktop), whose absence Qt would warn of at every start.
TEST(AppTermination, AStartAndAQuitPrintNothingOnStandardError)
{
    for (const bool sessionRuntimeFolder : {true, false}) {
        SCOPED_TRACE(sessionRuntimeFolder);
        TempHome home;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        if (sessionRuntimeFolder) {
            // What a desktop session gives every program.
            const QString runtimeDir = home.path() + u"/run"_s;
            ASSERT_TRUE(QDir().mkpath(runtimeDir));
            QFile::setPermissions(runtimeDir,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
        } else {
            env.remove(u"XDG_RUNTIME_DIR"_s);
        }
        env.remove(u"VORN_STALL_MS"_s);
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(home.path());
        app.start(QStringLiteral(VORN_APP_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(TestWait::childTimeoutMs));
        ASSERT_TRUE(TestWait::until(
            [&] { return TempHome::readFile(auditLog(home)).contains("\tinfo\tstarted (in-app only)\n"); },
            TestWait::childTimeoutMs));
        // The first frame releases the start-up work held for it (the CLI lookup, the usage store): the
        // store's journal is there once it is open; then a while in which the application keeps running.
        ASSERT_TRUE(
            TestWait::until([&] { return QFileInfo::exists(home.dataHome() + u"/vorn/usage.sqlite-wal"_s); },
                            TestWait::childTimeoutMs));
        TestWait::spin(3000);
        ASSERT_EQ(app.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(TestWait::childTimeoutMs));
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_EQ(withoutOffscreenNotes(app.readAllStandardError()).toStdString(), std::string());
    }
}
