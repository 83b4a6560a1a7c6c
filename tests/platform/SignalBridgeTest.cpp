/*
 * Raises three termination signals in its own process, one after another, and waits for the bridge
 * to report each with its number.
 */
#include <platform/SignalBridge.h>

#include "support/Wait.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

TEST(SignalBridge, TerminationSignalArrivesOnTheEventLoop)
{
    SignalBridge bridge;
    // Must precede the first raise: by default these signals end the process.
    ASSERT_TRUE(bridge.install());
    QSignalSpy spy(&bridge, &SignalBridge::terminationRequested);
    ::raise(SIGTERM);
    ASSERT_TRUE(TestWait::until([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(TestWait::until([&] { return spy.count() == 2; }));
    EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
    // The desktop session (or the terminal) ending.
    ::raise(SIGHUP);
    ASSERT_TRUE(TestWait::until([&] { return spy.count() == 3; }));
    EXPECT_EQ(spy.at(2).at(0).toInt(), SIGHUP);
}
