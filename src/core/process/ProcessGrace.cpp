#include "ProcessGrace.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace ProcessGrace {

qint64 cpuWaitMs(qint64 pid)
{
    qint64 waitedNs = 0;
    std::error_code error;
    // Every thread: which of them does a child's work at its end is the child's own affair.
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        // "time on the processor, time waiting for it, slices", in nanoseconds.
        std::ifstream stats(task.path() / "schedstat");
        unsigned long long ran = 0;
        unsigned long long waited = 0;
        if (stats >> ran >> waited)
            waitedNs += qint64(waited);
    }
    return waitedNs / 1000000;
}

namespace {

struct Wait {
    qint64 pid = 0;
    int graceMs = 0;
    qint64 waitedBefore = 0;
    // Never taken back: threads that end take their count of waiting along.
    qint64 withheld = 0;
    QElapsedTimer clock;
    std::function<void()> then;
};

void check(QObject* context, const std::shared_ptr<Wait>& wait)
{
    wait->withheld = std::max(wait->withheld, cpuWaitMs(wait->pid) - wait->waitedBefore);
    const qint64 elapsed = wait->clock.elapsed();
    const qint64 ceiling = std::max(atMostMs, wait->graceMs);
    const qint64 left = std::min(wait->graceMs + wait->withheld - elapsed, ceiling - elapsed);
    if (left <= 0) {
        wait->then();
        return;
    }
    QTimer::singleShot(int(left), context, [context, wait] { check(context, wait); });
}

} // namespace

void after(QObject* context, qint64 pid, int graceMs, std::function<void()> then)
{
    auto wait = std::make_shared<Wait>();
    wait->pid = pid;
    wait->graceMs = graceMs;
    wait->waitedBefore = cpuWaitMs(pid);
    wait->clock.start();
    wait->then = std::move(then);
    QTimer::singleShot(graceMs, context, [context, wait] { check(context, wait); });
}

} // namespace ProcessGrace
