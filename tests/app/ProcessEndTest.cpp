// The end of the process after the quit: while a lane job or a job on vorn's own pool still runs (a call
// into a mount that stopped answering), the process ends without destroying its static objects, which the
// job could reach once they are gone; with every lane and the pool idle it ends the usual way, its static
// objects destroyed. Each case runs in a process of its own: this test again.

#include <app/ProcessEnd.h>

#include <core/process/WorkPool.h>
#include <core/projects/FolderLanes.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char kCaseVariable[] = "VORN_TEST_PROCESS_END_CASE";
constexpr char kMarkVariable[] = "VORN_TEST_PROCESS_END_MARK";
constexpr int kStatus = 7;

// A static object that leaves a file when it is destroyed.
struct Mark {
    ~Mark()
    {
        QFile file(QString::fromLocal8Bit(qgetenv(kMarkVariable)));
        if (file.open(QIODevice::WriteOnly))
            file.write("destroyed");
    }
};

[[noreturn]] void endAfterQuit(const QByteArray& atWork)
{
    static Mark mark;
    // Never released: the job stays in its call, as one in a hung mount does.
    static QSemaphore never;
    if (atWork == "lane") {
        FolderLanes::run(QString::fromLocal8Bit(qgetenv(kMarkVariable)) + u".folder"_s,
                         [] { never.acquire(); });
        TestWait::until([] { return FolderLanes::busyLanes() == 1; });
    } else if (atWork == "pool") {
        (void)WorkPool::run([] { never.acquire(); });
        TestWait::until([] { return WorkPool::busyThreads() == 1; });
    }
    ProcessEnd::afterQuit(kStatus);
    std::exit(kStatus);
}

} // namespace

TEST(ProcessEnd, AJobStillAtWorkEndsTheProcessBeforeItsStaticObjectsAreDestroyed)
{
    if (const QByteArray inside = qgetenv(kCaseVariable); !inside.isEmpty())
        endAfterQuit(inside);

    TempHome home;
    for (const QString& atWork : {u"lane"_s, u"pool"_s, u"nothing"_s}) {
        SCOPED_TRACE(atWork.toStdString() + " at work");
        const bool busy = atWork != u"nothing"_s;
        const QString mark = home.path() + u'/' + atWork + u".mark"_s;
        QProcess inside;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCaseVariable), atWork);
        env.insert(QString::fromLatin1(kMarkVariable), mark);
        // The case is picked by the filter; ctest's shard of this run might not hold it.
        env.remove(u"GTEST_TOTAL_SHARDS"_s);
        env.remove(u"GTEST_SHARD_INDEX"_s);
        inside.setProcessEnvironment(env);
        inside.setProcessChannelMode(QProcess::MergedChannels);
        inside.start(QCoreApplication::applicationFilePath(),
                     {u"--gtest_filter=ProcessEnd.AJobStillAtWork*"_s});
        ASSERT_TRUE(inside.waitForFinished(TestWait::childTimeoutMs));
        const QByteArray output = inside.readAll();
        EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(inside.exitCode(), kStatus) << output.toStdString();
        EXPECT_EQ(QFile::exists(mark), !busy) << "static objects destroyed under a job at work";
    }
}
