#include "StallDetector.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <csignal>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#define VORN_STALL_STACKS 1
#endif

using namespace Qt::StringLiterals;

namespace StallDetector {
namespace {

using Clock = std::chrono::steady_clock;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// What the main thread publishes for the watchdog; plain atomics, written on every event.
std::atomic<qint64> g_lastBeatMs{0};
std::atomic<const char*> g_lastReceiver{nullptr};
std::atomic<int> g_lastEventType{0};
// Event scopes: how deep the main thread is in event deliveries, and the outermost one.
std::atomic<bool> g_scopesInUse{false};
std::atomic<int> g_depth{0};
std::atomic<const char*> g_outerReceiver{nullptr};
std::atomic<int> g_outerEventType{0};
std::atomic<qint64> g_outerStartMs{0};

QString eventText(int type, const char* receiver)
{
    const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    const QString event =
        name ? u"QEvent::"_s + QString::fromLatin1(name) : u"QEvent("_s + QString::number(type) + u')';
    return event + u" → "_s + (receiver ? QString::fromLatin1(receiver) : u"?"_s);
}

#if VORN_STALL_STACKS
constexpr int kMaxFrames = 64;
void* g_frames[kMaxFrames];
std::atomic<int> g_frameCount{-1};
pthread_t g_mainThread;
bool g_handlerInstalled = false;
// Not used by Qt or the libraries the application loads; taken only when nobody else has it.
constexpr int kStackSignal = SIGUSR2;

void onStackSignal(int)
{
    g_frameCount.store(backtrace(g_frames, kMaxFrames), std::memory_order_release);
}

void installStackSignal()
{
    if (g_handlerInstalled)
        return;
    struct sigaction current {};
    if (sigaction(kStackSignal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    // The first backtrace() may load its unwinder, which must not happen inside the handler.
    void* warm[4];
    backtrace(warm, 4);
    g_mainThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = onStackSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    g_handlerInstalled = sigaction(kStackSignal, &action, nullptr) == 0;
}

void removeStackSignal()
{
    if (!g_handlerInstalled)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(kStackSignal, &action, nullptr);
    g_handlerInstalled = false;
}

QString frameText(const char* symbol)
{
    // "binary(mangled+0x1f) [0x…]": the mangled name is made readable where it can be.
    QString text = QString::fromLocal8Bit(symbol);
    const qsizetype open = text.indexOf(u'(');
    const qsizetype plus = text.indexOf(u'+', open);
    if (open < 0 || plus <= open + 1)
        return text;
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLatin1();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    if (status == 0 && readable) {
        text = text.left(open + 1) + QString::fromLatin1(readable) + text.mid(plus);
        std::free(readable);
    }
    return text;
}

QStringList mainThreadStack()
{
    if (!g_handlerInstalled)
        return {};
    g_frameCount.store(-1, std::memory_order_release);
    if (pthread_kill(g_mainThread, kStackSignal) != 0)
        return {};
    const qint64 giveUpAt = nowMs() + 500;
    while (g_frameCount.load(std::memory_order_acquire) < 0 && nowMs() < giveUpAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int count = g_frameCount.load(std::memory_order_acquire);
    if (count <= 0)
        return {};
    QStringList lines;
    char** symbols = backtrace_symbols(g_frames, count);
    if (!symbols)
        return {};
    // The first two frames are the handler and the signal trampoline.
    for (int i = 2; i < count; ++i)
        lines << frameText(symbols[i]);
    std::free(symbols);
    return lines;
}
#else
void installStackSignal() {}
void removeStackSignal() {}
QStringList mainThreadStack()
{
    return {};
}
#endif

void report(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString stallText(const Stall& stall)
{
    QString text = (stall.ended ? u"[stall] the main thread stood still for %1 ms in "_s
                                : u"[stall] the main thread has stood still for %1 ms in "_s)
                       .arg(stall.durationMs) +
                   stall.event;
    for (const QString& frame : stall.stack)
        text += u"\n    "_s + frame;
    return text;
}

// Lives on the main thread: beats, and notes every event delivered there.
class Heartbeat : public QObject {
public:
    explicit Heartbeat(int intervalMs)
    {
        g_lastBeatMs.store(nowMs());
        m_timer = startTimer(intervalMs, Qt::PreciseTimer);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Heartbeat() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (receiver != this) {
            // No class name: the receiver may be in the middle of its destruction (see EventScope).
            g_lastReceiver.store(nullptr, std::memory_order_relaxed);
            g_lastEventType.store(event->type(), std::memory_order_relaxed);
        }
        return false;
    }
    void timerEvent(QTimerEvent*) override { g_lastBeatMs.store(nowMs(), std::memory_order_relaxed); }

private:
    int m_timer = 0;
};

// Whether the delivery the main thread is in has gone on for more than `thresholdMs` since `beat`. The
// delivery is read again after the clock: a busy machine can keep this thread waiting between the reads,
// and a delivery that ended meanwhile is not the one the clock measured.
bool deliveryLongerThan(qint64 beat, qint64 thresholdMs)
{
    if (g_depth.load() == 0)
        return false;
    const qint64 start = g_outerStartMs.load();
    const qint64 now = nowMs();
    return now - std::max(beat, start) > thresholdMs && g_depth.load() != 0 && g_outerStartMs.load() == start;
}

class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds threshold) : m_threshold(threshold.count())
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Watchdog()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    qint64 threshold() const { return m_threshold.load(); }
    void setThreshold(qint64 ms) { m_threshold.store(ms); }
    QList<Stall> stalls()
    {
        std::lock_guard guard(m_lock);
        return m_stalls;
    }
    void clear()
    {
        std::lock_guard guard(m_lock);
        m_stalls.clear();
        m_open = false;
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            m_wake.wait_for(lock,
                            std::chrono::milliseconds(std::clamp<qint64>(m_threshold.load() / 4, 5, 100)));
            if (m_stop)
                break;
            const qint64 beat = g_lastBeatMs.load(std::memory_order_relaxed);
            const qint64 gap = nowMs() - beat;
            if (m_open && beat != m_openBeat) {
                // The loop turned again: the stall lasted until that beat.
                Stall& stall = m_stalls.last();
                stall.durationMs = std::max(stall.durationMs, beat - m_openBeat);
                stall.ended = true;
                m_open = false;
                const QString line = stallText(Stall{stall.durationMs, stall.event, {}, true});
                lock.unlock();
                report(line);
                lock.lock();
                continue;
            }
            if (m_open) {
                m_stalls.last().durationMs = gap;
                continue;
            }
            if (gap <= m_threshold)
                continue;
            const bool scoped = g_scopesInUse.load(std::memory_order_relaxed);
            // With scopes, the time outside any delivery is not the loop's: the stall is the part of the
            // gap that the current delivery has taken.
            if (scoped && !deliveryLongerThan(beat, m_threshold))
                continue;
            Stall stall;
            stall.durationMs = gap;
            stall.event = scoped ? eventText(g_outerEventType.load(), g_outerReceiver.load())
                                 : eventText(g_lastEventType.load(), g_lastReceiver.load());
            lock.unlock();
            stall.stack = mainThreadStack();
            report(stallText(stall));
            lock.lock();
            m_stalls.append(stall);
            m_open = true;
            m_openBeat = beat;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<qint64> m_threshold;
    QList<Stall> m_stalls;
    bool m_open = false;
    qint64 m_openBeat = 0;
    std::thread m_thread;
};

struct Installed {
    QPointer<Heartbeat> heartbeat;
    std::unique_ptr<Watchdog> watchdog;
};

Installed& installed()
{
    static Installed state;
    return state;
}

} // namespace

EventScope::EventScope(const QObject* receiver, const QEvent* event)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        m_counted = true;
        // Only this thread changes the depth. The outer delivery's start is written before the depth says
        // a delivery runs: a watchdog that sees the depth then never reads the start of an earlier one.
        if (g_depth.load(std::memory_order_relaxed) == 0) {
            // The receiver's class is not asked for: events reach objects in the middle of their destruction,
            // where a virtual call is undefined.
            (void)receiver;
            g_outerReceiver.store(nullptr, std::memory_order_relaxed);
            g_outerEventType.store(event ? event->type() : 0, std::memory_order_relaxed);
            g_outerStartMs.store(nowMs());
        }
        g_depth.fetch_add(1);
        g_scopesInUse.store(true, std::memory_order_relaxed);
    }
}

EventScope::~EventScope()
{
    if (m_counted)
        g_depth.fetch_sub(1);
}

void install(std::chrono::milliseconds threshold)
{
    Installed& state = installed();
    const qint64 ms = std::max<qint64>(threshold.count(), 1);
    if (state.watchdog) {
        state.watchdog->setThreshold(ms);
        return;
    }
    installStackSignal();
    state.heartbeat = new Heartbeat(static_cast<int>(std::clamp<qint64>(ms / 4, 1, 50)));
    state.watchdog = std::make_unique<Watchdog>(std::chrono::milliseconds(ms));
}

bool installFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VORN_STALL_MS", &ok);
    if (!ok || ms <= 0)
        return false;
    install(std::chrono::milliseconds(ms));
    return true;
}

void uninstall()
{
    Installed& state = installed();
    state.watchdog.reset();
    delete state.heartbeat;
    removeStackSignal();
}

bool isInstalled()
{
    return installed().watchdog != nullptr;
}

std::chrono::milliseconds threshold()
{
    const auto& watchdog = installed().watchdog;
    return std::chrono::milliseconds(watchdog ? watchdog->threshold() : 0);
}

QList<Stall> stalls()
{
    const auto& watchdog = installed().watchdog;
    return watchdog ? watchdog->stalls() : QList<Stall>();
}

void clear()
{
    if (const auto& watchdog = installed().watchdog)
        watchdog->clear();
}

QString describe(const QList<Stall>& stalls)
{
    QStringList lines;
    for (const Stall& stall : stalls)
        lines << stallText(stall);
    return lines.join(u'\n');
}

} // namespace StallDetector
