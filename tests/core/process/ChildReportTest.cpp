// What the application tells its watchdog arrives whole, or as much of it as can be used: a watchdog with no
// descriptor left still learns of each child, and never holds a child's pipes it could not let go of.

#include <core/process/ChildReport.h>

#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct ReportCase {
    const char* name;
    // The receiver has no descriptor left when the message comes.
    bool receiverFull;
};

constexpr ReportCase kReportCases[] = {{"room for the descriptors", false}, {"no descriptor left", true}};

// Receives one message with no room for a new descriptor, when asked.
std::optional<ChildReport::Message> receiveWith(int socket, bool full)
{
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    if (full) {
        // The lowest free number is where the next descriptor would go: none fits below it.
        const int lowest = ::dup(0);
        ::close(lowest);
        rlimit none = before;
        none.rlim_cur = rlim_t(lowest);
        ::setrlimit(RLIMIT_NOFILE, &none);
    }
    std::optional<ChildReport::Message> message = ChildReport::receive(socket);
    ::setrlimit(RLIMIT_NOFILE, &before);
    return message;
}

} // namespace

TEST(ChildReport, AChildIsLearnedOfAndPipesWithoutTheirLeaseAreDropped)
{
    for (const ReportCase& one : kReportCases) {
        SCOPED_TRACE(one.name);
        // Not waiting: a message dropped whole shows as nothing received.
        int link[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, link), 0);
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);

        const ProcessHandle self = ProcessHandle::open(::getpid());
        ASSERT_TRUE(ChildReport::send(link[0], ChildReport::added(self, true)));
        const std::optional<ChildReport::Message> first = receiveWith(link[1], one.receiverFull);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->kind, ChildReport::Message::Kind::added);
        EXPECT_EQ(first->pid, ::getpid());
        EXPECT_TRUE(first->ownGroup);
        EXPECT_EQ(first->fd >= 0, !one.receiverFull);
        if (first->fd >= 0)
            ::close(first->fd);

        // Pipes and their lease, then the child's end: without room, the pipes are not taken at all.
        ASSERT_TRUE(
            ChildReport::send(link[0], ChildReport::pipes(::getpid(), pipe[0], {pipe[1], -1, pipe[0]})));
        ASSERT_TRUE(ChildReport::send(link[0], ChildReport::removed(::getpid())));
        const std::optional<ChildReport::Message> second = receiveWith(link[1], one.receiverFull);
        ASSERT_TRUE(second.has_value());
        if (one.receiverFull) {
            EXPECT_EQ(second->kind, ChildReport::Message::Kind::removed);
        } else {
            EXPECT_EQ(second->kind, ChildReport::Message::Kind::pipes);
            EXPECT_GE(second->fd, 0);
            EXPECT_GE(second->pipes[0], 0);
            EXPECT_EQ(second->pipes[1], -1);
            EXPECT_GE(second->pipes[2], 0);
            for (const int fd : {second->fd, second->pipes[0], second->pipes[2]})
                ::close(fd);
            const std::optional<ChildReport::Message> third = ChildReport::receive(link[1]);
            ASSERT_TRUE(third.has_value());
            EXPECT_EQ(third->kind, ChildReport::Message::Kind::removed);
        }
        for (const int fd : {link[0], link[1], pipe[0], pipe[1]})
            ::close(fd);
    }
}
