#include "LoopWorkProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The probes alive and the deliveries being measured: touched on the main thread only.
std::vector<LoopWorkProbe*>& probes()
{
    static std::vector<LoopWorkProbe*> list;
    return list;
}
// Read on every thread before anything else, so that the other threads' deliveries cost a load.
std::atomic<int> g_live{0};

qint64 monotonicUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// How long the main thread has waited for a core while it could run, in microseconds: the second figure of
// its schedstat. 0 where the kernel keeps none, and then a wait counts what a busy machine adds too.
qint64 mainThreadRunDelayUs()
{
    // Opened on the main thread, the first time a delivery is measured: the file stays the main thread's.
    static const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128];
    const ssize_t read = ::pread(file, text, sizeof text - 1, 0);
    if (read <= 0)
        return 0;
    text[read] = '\0';
    char* rest = nullptr;
    (void)std::strtoull(text, &rest, 10);
    return qint64(std::strtoull(rest, nullptr, 10) / 1000);
}

// What the main thread did between two readings: its work, and its wait (neither working nor waiting for a
// core).
struct Reading {
    qint64 cpuUs = 0;
    qint64 wallUs = 0;
    qint64 delayUs = 0;

    static Reading now() { return {LoopWorkProbe::threadCpuUs(), monotonicUs(), mainThreadRunDelayUs()}; }
    qint64 cpuSinceUs() const { return LoopWorkProbe::threadCpuUs() - cpuUs; }
    qint64 waitSinceUs(qint64 cpuSince) const
    {
        return std::max<qint64>(monotonicUs() - wallUs - (mainThreadRunDelayUs() - delayUs) - cpuSince, 0);
    }
};

struct Frame {
    Reading start;
    int loopLevel = 0;
    int type = 0;
    // What deliveries made by an event loop run inside this one took.
    qint64 nestedCpuUs = 0;
    qint64 nestedWaitUs = 0;
};
std::vector<Frame>& frames()
{
    static std::vector<Frame> list;
    return list;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString typeName(int type)
{
    const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return name ? QStringLiteral("QEvent::") + QString::fromLatin1(name) : QString::number(type);
}

} // namespace

LoopWorkProbe::LoopWorkProbe()
{
    Q_ASSERT(onMainThread());
    probes().push_back(this);
    g_live.fetch_add(1, std::memory_order_relaxed);
}

LoopWorkProbe::~LoopWorkProbe()
{
    std::erase(probes(), this);
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

void LoopWorkProbe::restart()
{
    m_longestUs = 0;
    m_longestType = 0;
    m_totalUs = 0;
    m_longestWaitUs = 0;
    m_longestWaitType = 0;
    m_deliveries = 0;
}

QString LoopWorkProbe::describe() const
{
    return QStringLiteral("at most %1 ms of CPU in one delivery (%2), %3 ms in all %4; "
                          "a wait of at most %5 ms (%6)")
        .arg(longestMs())
        .arg(typeName(m_longestType))
        .arg(totalMs())
        .arg(m_deliveries)
        .arg(longestWaitMs())
        .arg(typeName(m_longestWaitType));
}

qint64 LoopWorkProbe::threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void LoopWorkProbe::note(qint64 cpuUs, qint64 waitUs, int type)
{
    ++m_deliveries;
    m_totalUs += cpuUs;
    if (cpuUs > m_longestUs) {
        m_longestUs = cpuUs;
        m_longestType = type;
    }
    if (waitUs > m_longestWaitUs) {
        m_longestWaitUs = waitUs;
        m_longestWaitType = type;
    }
}

LoopWorkProbe::Span::Span()
{
    Q_ASSERT(onMainThread());
    const Reading start = Reading::now();
    m_cpuUs = start.cpuUs;
    m_wallUs = start.wallUs;
    m_delayUs = start.delayUs;
}

qint64 LoopWorkProbe::Span::cpuMs() const
{
    return (threadCpuUs() - m_cpuUs) / 1000;
}

qint64 LoopWorkProbe::Span::waitedMs() const
{
    const Reading start{m_cpuUs, m_wallUs, m_delayUs};
    return start.waitSinceUs(start.cpuSinceUs()) / 1000;
}

LoopWorkProbe::Aside::Aside()
{
    if (g_live.load(std::memory_order_relaxed) == 0 || !onMainThread() || frames().empty())
        return;
    m_depth = frames().size();
    const Reading start = Reading::now();
    m_cpuUs = start.cpuUs;
    m_wallUs = start.wallUs;
    m_delayUs = start.delayUs;
    m_nestedCpuUs = frames().back().nestedCpuUs;
    m_nestedWaitUs = frames().back().nestedWaitUs;
}

LoopWorkProbe::Aside::~Aside()
{
    if (m_depth == 0 || frames().size() != m_depth)
        return;
    const Reading start{m_cpuUs, m_wallUs, m_delayUs};
    const qint64 cpu = start.cpuSinceUs();
    const qint64 wait = start.waitSinceUs(cpu);
    // Taken from the asking delivery as a loop's deliveries inside it are; those of them that were measured
    // on their own are taken already.
    Frame& asking = frames().back();
    asking.nestedCpuUs += std::max<qint64>(cpu - (asking.nestedCpuUs - m_nestedCpuUs), 0);
    asking.nestedWaitUs += std::max<qint64>(wait - (asking.nestedWaitUs - m_nestedWaitUs), 0);
}

LoopWorkProbe::Delivery::Delivery(const QEvent* event)
{
    if (g_live.load(std::memory_order_relaxed) == 0 || !onMainThread())
        return;
    // An event sent from a handler is that handler's work; one delivered by a loop the handler runs
    // (a modal dialog's, a local QEventLoop) is a delivery of its own.
    const int level = QThread::currentThread()->loopLevel();
    if (!frames().empty() && level <= frames().back().loopLevel)
        return;
    frames().push_back({Reading::now(), level, event ? int(event->type()) : 0, 0, 0});
    m_measured = true;
}

LoopWorkProbe::Delivery::~Delivery()
{
    if (!m_measured)
        return;
    const Frame frame = frames().back();
    frames().pop_back();
    const qint64 cpu = frame.start.cpuSinceUs();
    const qint64 wait = frame.start.waitSinceUs(cpu);
    if (!frames().empty()) {
        frames().back().nestedCpuUs += cpu;
        frames().back().nestedWaitUs += wait;
    }
    for (LoopWorkProbe* probe : probes())
        probe->note(std::max<qint64>(cpu - frame.nestedCpuUs, 0),
                    std::max<qint64>(wait - frame.nestedWaitUs, 0), frame.type);
}
