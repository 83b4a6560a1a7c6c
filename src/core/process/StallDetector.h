#pragma once
// A watchdog for the main thread's event loop: a timer on the main thread beats, a thread of its own
// watches the beats, and when the loop has not turned for longer than a threshold it records what the
// main thread was doing — the last event delivered there and its receiver, and on Linux the main thread's
// stack — and writes one report line to standard error when the stall is noticed and one when it ends.
// Off unless switched on: by the test main, or in the application by VORN_STALL_MS (the threshold in ms).

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>

class QEvent;
class QObject;

namespace StallDetector {

struct Stall {
    // How long the loop stood still; grows while the stall lasts.
    qint64 durationMs = 0;
    // The last event delivered on the main thread before the stall: "QEvent::Timer → QTimer".
    QString event;
    // The main thread's stack when the stall was noticed, innermost frame first; empty where the
    // platform gives none.
    QStringList stack;
    bool ended = false;
};

// Starts watching the event loop of the calling thread, which must be the application's main thread,
// with a QCoreApplication already made. Installing again changes the threshold.
void install(std::chrono::milliseconds threshold);
// Installs with the threshold in VORN_STALL_MS when that is a positive number; returns whether it did.
bool installFromEnvironment();
void uninstall();
bool isInstalled();
std::chrono::milliseconds threshold();

// Marks the delivery of one event on the main thread, for an application whose notify() wraps each
// delivery in it. Once scopes are in use, only a stall inside an event's delivery counts (code outside
// the event loop, such as a test body between waits, is not the loop standing still), and the report
// names the outermost event still being delivered.
class EventScope {
public:
    EventScope(const QObject* receiver, const QEvent* event);
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    bool m_counted = false;
};

// The stalls recorded since installation or the last clear(), oldest first.
QList<Stall> stalls();
void clear();
// The stalls recorded so far as report lines, for a test's failure message.
QString describe(const QList<Stall>& stalls);

} // namespace StallDetector
