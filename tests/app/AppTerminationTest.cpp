#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString auditLog(const TempHome& home)
{
    return home.dataHome() + u"/vorn/audit.log"_s;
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
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(TestWait::until(
            [&] { return TempHome::readFile(auditLog(home)).contains("\tinfo\tstarted (in-app only)\n"); },
            30000));
        EXPECT_EQ(app.state(), QProcess::Running) << "the app keeps running once launched";

        ::kill(static_cast<pid_t>(app.processId()), signalNumber);

        ASSERT_TRUE(app.waitForFinished(15000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
}
