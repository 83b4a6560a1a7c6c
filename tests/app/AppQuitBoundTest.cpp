// The quit's one bound against the display's watchdog: the whole application in this process, ended by
// SIGTERM while one of vorn's writes is on a disk that answers slowly, with every part of the bound shrunk
// together so that a drain outlasting the children's grace and kill takes seconds, not a minute.

#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/storage/StateFileWriter.h>
#include <runtime/Runtime.h>

#include "app/AppLoop.h"
#include "support/NotAnsweringAfter.h"
#include "support/StandardError.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

// The parts of the quit's bound as a test sets them, until it ends.
class QuitBoundAs {
public:
    explicit QuitBoundAs(const AppDelegate::QuitBound& bound)
        : m_before(std::exchange(AppDelegate::quitBound(), bound))
    {}
    ~QuitBoundAs() { AppDelegate::quitBound() = m_before; }
    QuitBoundAs(const QuitBoundAs&) = delete;
    QuitBoundAs& operator=(const QuitBoundAs&) = delete;

private:
    const AppDelegate::QuitBound m_before;
};

int dismissFirstNotice(const QString&, const QString&, const QStringList&)
{
    return 0;
}

} // namespace

// A write on a disk that answers slowly (slow is not dead) keeps the quit's drain waiting: for longer than
// the children's grace, their kill and the slack together, yet within the drain's own bound, the quit waits
// for it to land and ends before the display's watchdog would end the process; a write still going past the
// drain's bound is given up on, named on standard error, and the quit still ends before the watchdog.
TEST(AppQuitBound, TheDisplaysWatchdogOutlastsADrainWithinTheQuitsBound)
{
    const NotAnsweringAfter measure(1000);
    const QuitBoundAs shrunk({.graceAtMost = milliseconds(1000),
                              .killWaitAtMost = milliseconds(1000),
                              .drainAtMost = milliseconds(8000),
                              .displayLossSlack = milliseconds(1000)});
    const struct {
        const char* name;
        milliseconds writeTakes;
        bool lands;
    } cases[] = {
        {"a write that lands within the drain's bound", milliseconds(4000), true},
        {"a write still going past the drain's bound", milliseconds(30000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        DrovikApp app;
        Runtime& runtime = app.delegate().runtime();
        runtime.presentAlert = dismissFirstNotice;
        app.launch();
        ASSERT_TRUE(TestWait::stateWritten());

        // The disk answers each step of the write, a tenth of a second apart, until the write is done.
        const QString slowFile = home.path() + u"/slow-disk.log"_s;
        auto landed = std::make_shared<std::atomic<bool>>(false);
        auto letGo = std::make_shared<std::atomic<bool>>(false);
        StateFileWriter::append(slowFile, [takes = c.writeTakes, landed, letGo] {
            QElapsedTimer writing;
            writing.start();
            while (writing.elapsed() < takes.count()) {
                if (*letGo)
                    return;
                std::this_thread::sleep_for(milliseconds(100));
                StateFileWriter::answered();
            }
            *landed = true;
        });
        const auto endTheWrite = [&] {
            *letGo = true;
            StateFileWriter::waitForPath(slowFile, TestWait::defaultTimeoutMs);
        };

        StandardError standardError;
        QElapsedTimer quitting;
        quitting.start();
        EXPECT_EQ(AppLoop::run([] { ::kill(::getpid(), SIGTERM); }), 0);
        const qint64 took = quitting.elapsed();
        const QStringList said = standardError.lines().filter(u"vorn: "_s);
        standardError.restore();
        const bool landedInTheQuit = *landed;
        endTheWrite();

        EXPECT_EQ(landedInTheQuit, c.lands);
        if (c.lands)
            EXPECT_GE(took, c.writeTakes.count()) << "the quit did not wait for the write";
        else
            EXPECT_EQ(said.filter(u"slow-disk.log"_s).size(), 1) << said.join(u'\n').toStdString();
        // The watchdog's limit runs from the loss of the display, which comes before the quit's request.
        EXPECT_LT(took, AppDelegate::displayLossLimit().count())
            << "the display's watchdog would end the quit's drain";
    }
}
