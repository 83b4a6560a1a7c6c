#pragma once
// The test programs' application object and their run of every case, with the stall detector watching the
// event loop.

#include "LoopWorkProbe.h"

#include <core/process/StallDetector.h>

#include <QApplication>
#include <chrono>
#include <gtest/gtest.h>

// Marks each event delivery, so that only a handler that holds up the loop counts as a stall, not a test
// body that runs between waits, and so that a probe can measure the work of each.
class TestApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const StallDetector::EventScope scope(receiver, event);
        const LoopWorkProbe::Delivery delivery(event);
        return QApplication::notify(receiver, event);
    }
};

// Every GoogleTest case, with a stall reported past the environment's threshold, or past a second.
inline int runAllTestsWatched(int& argc, char** argv)
{
    if (!StallDetector::installFromEnvironment())
        StallDetector::install(std::chrono::milliseconds(1000));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    StallDetector::uninstall();
    return result;
}
