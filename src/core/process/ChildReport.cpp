#include "ChildReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace ChildReport {

Message added(const ProcessHandle& child, bool ownGroup)
{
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

void send(int socket, const Message& message)
{
    if (socket < 0)
        return;
    char text[96];
    const int length = std::snprintf(text, sizeof text, "%c %d %d %d %llu", char(message.kind),
                                     int(message.pid), int(message.group), message.ownGroup ? 1 : 0,
                                     static_cast<unsigned long long>(message.startTime));
    if (length <= 0)
        return;
    iovec data{text, size_t(length)};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    if (message.fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &message.fd, sizeof(int));
    }
    (void)::sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::optional<Message> receive(int socket)
{
    for (;;) {
        char text[96];
        iovec data{text, sizeof text - 1};
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        text[got] = '\0';
        Message message;
        for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part))
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS)
                std::memcpy(&message.fd, CMSG_DATA(part), sizeof(int));
        char kind = 0;
        int pid = 0;
        int group = 0;
        int ownGroup = 0;
        unsigned long long startTime = 0;
        if (std::sscanf(text, "%c %d %d %d %llu", &kind, &pid, &group, &ownGroup, &startTime) != 5 ||
            pid <= 0 || (kind != '+' && kind != '=' && kind != '-')) {
            if (message.fd >= 0)
                ::close(message.fd);
            continue;
        }
        message.kind = Message::Kind(kind);
        message.pid = pid;
        message.group = group;
        message.ownGroup = ownGroup != 0;
        message.startTime = startTime;
        return message;
    }
}

} // namespace ChildReport
