#pragma once
// A process given only a share of one processor, as on a machine far busier than its processors.

#include "Wait.h"

#include <QProcess>
#include <QString>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

// One processor of this process's own shared by `pid` and `loops` busy loops, for as long as this lives: the
// child gets a share of it, as on a machine far busier than its processors.
class Crowded {
public:
    Crowded(qint64 pid, int loops)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        EXPECT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
            ++cpu;
        CPU_ZERO(&m_one);
        CPU_SET(cpu, &m_one);
        EXPECT_EQ(::sched_setaffinity(pid_t(pid), sizeof m_one, &m_one), 0) << std::strerror(errno);
        for (int i = 0; i < loops; ++i) {
            auto loop = std::make_unique<QProcess>();
            // A session of its own, as the child has: where the kernel shares a processor between sessions
            // first, loops in this process's session would leave the child half of it.
            loop->setChildProcessModifier([] { ::setsid(); });
            loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            EXPECT_TRUE(loop->waitForStarted(TestWait::childTimeoutMs));
            EXPECT_EQ(::sched_setaffinity(pid_t(loop->processId()), sizeof m_one, &m_one), 0);
            m_loops.push_back(std::move(loop));
        }
    }
    ~Crowded()
    {
        for (const auto& loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }

private:
    cpu_set_t m_one;
    std::vector<std::unique_ptr<QProcess>> m_loops;
};
