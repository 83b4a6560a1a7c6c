/*
 * Turns one change in the list of children into a packet of text with descriptors passed along,
 * and turns such a packet back into a Message. The builders only fill in a Message, borrowing its
 * descriptors; send() writes the fields as text and adds a mask saying which descriptors go with
 * them, and receive() uses that mask to put each one back in its place. Both sides rely on the
 * same order of fields and descriptors, so send() and receive() must change together.
 */
#include "ChildReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace ChildReport {

Message added(const ProcessHandle& child, bool ownGroup)
{
    // A child leading its own group gave that group its pid as id; 0 means it leads none.
    return {Message::Kind::added, child.pid(), ownGroup ? child.pid() : 0, ownGroup,
            child.startTime(),    child.fd()};
}

Message member(pid_t group, const ProcessHandle& process)
{
    return {Message::Kind::member, process.pid(), group, false, process.startTime(), process.fd()};
}

Message removed(pid_t pid)
{
    return {Message::Kind::removed, pid, 0, false, 0, -1};
}

Message pipes(pid_t pid, int lease, const std::array<int, 3>& ends)
{
    // The lease travels in fd, the first place, so it is the one most likely to arrive when the
    // receiver runs short of descriptors.
    Message message{Message::Kind::pipes, pid, 0, false, 0, lease};
    message.pipes = ends;
    return message;
}

namespace {

constexpr int kMostFds = 4;

// The descriptors a message carries, in order: the pidfd or lease, then the pipes. Bit i of the mask says
// whether the i-th of them is there.
int descriptorsOf(const Message& message, int (&fds)[kMostFds])
{
    const int all[kMostFds] = {message.fd, message.pipes[0], message.pipes[1], message.pipes[2]};
    int mask = 0;
    int count = 0;
    for (int i = 0; i < kMostFds; ++i)
        if (all[i] >= 0) {
            // With lease 9 and ends 12, -1 and 14, fds becomes 9, 12, 14 and the mask 1 + 2 + 8 =
            // 11.
            mask |= 1 << i;
            fds[count++] = all[i];
        }
    return mask;
}

} // namespace

bool send(int socket, const Message& message)
{
    if (socket < 0)
        return false;
    int fds[kMostFds];
    const int mask = descriptorsOf(message, fds);
    const int count = __builtin_popcount(unsigned(mask));
    char text[96];
    const int length = std::snprintf(text, sizeof text, "%c %d %d %d %llu %d", char(message.kind),
                                     int(message.pid), int(message.group), message.ownGroup ? 1 : 0,
                                     static_cast<unsigned long long>(message.startTime), mask);
    if (length <= 0)
        return false;
    iovec data{text, size_t(length)};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)]{};
    if (count > 0) {
        header.msg_control = control;
        // The buffer length counts the padding after the data, while cmsg_len below must not:
        // receive() works out the number of descriptors from it.
        header.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(rights), fds, count * sizeof(int));
    }
    // A closed peer gives an error instead of SIGPIPE, and a full socket buffer fails at once.
    // Either way the message is dropped, not kept for later.
    return ::sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT) == length;
}

std::optional<Message> receive(int socket)
{
    for (;;) {
        char text[96];
        // One byte is held back for the terminator that sscanf needs.
        iovec data{text, sizeof text - 1};
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(kMostFds * sizeof(int))]{};
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        // send() never sends an empty packet, so 0 bytes means the other end has closed. Errors
        // other than EINTR end the reading the same way.
        if (got <= 0)
            return std::nullopt;
        text[got] = '\0';
        int fds[kMostFds];
        int count = 0;
        for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part))
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS) {
                // Three descriptors of 4 bytes leave 12 after the header is taken off, so 3.
                const int inPart = int((part->cmsg_len - CMSG_LEN(0)) / sizeof(int));
                for (int i = 0; i < inPart; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
                    // A descriptor is already open in this process when it arrives, so one without
                    // a place here must be closed or it would leak.
                    if (count < kMostFds)
                        fds[count++] = fd;
                    else
                        ::close(fd);
                }
            }
        char kind = 0;
        int pid = 0;
        int group = 0;
        int ownGroup = 0;
        unsigned long long startTime = 0;
        int mask = 0;
        const bool read = std::sscanf(text, "%c %d %d %d %llu %d", &kind, &pid, &group, &ownGroup, &startTime,
                                      &mask) == 6 &&
                          pid > 0 && (kind == '+' || kind == '=' || kind == '-' || kind == 'p') &&
                          mask >= 0 && mask < (1 << kMostFds) && count <= __builtin_popcount(unsigned(mask));
        // A receiver out of descriptors gets the first ones only: the rest of the message still counts, but
        // pipes without their lease could never be let go.
        const bool leaseLost = kind == 'p' && (count == 0 || !(mask & 1));
        // A refused packet gives back its descriptors and the wait goes on, because returning
        // nothing would tell the caller the link had closed.
        if (!read || leaseLost) {
            for (int i = 0; i < count; ++i)
                ::close(fds[i]);
            continue;
        }
        Message message;
        int next = 0;
        int* places[kMostFds] = {&message.fd, &message.pipes[0], &message.pipes[1], &message.pipes[2]};
        // Mask 11 with three descriptors fills fd, pipes[0] and pipes[2]. If only two arrived, the
        // loop stops early and pipes[2] stays -1.
        for (int i = 0; i < kMostFds && next < count; ++i)
            if (mask & (1 << i))
                *places[i] = fds[next++];
        message.kind = Message::Kind(kind);
        message.pid = pid;
        message.group = group;
        message.ownGroup = ownGroup != 0;
        message.startTime = startTime;
        return message;
    }
}

} // namespace ChildReport
