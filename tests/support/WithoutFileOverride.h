#pragma once
// While alive, the calling thread obeys file mode bits even as root: the two capabilities that let root
// read, search and write past them are taken out of its effective set, and put back afterwards. So do the
// threads of the folder lanes: they are let go, and new ones inherit the caller's set.

#include <core/projects/FolderLanes.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        set(false);
        FolderLanes::waitForDone(-1);
    }
    ~WithoutFileOverride()
    {
        set(true);
        FolderLanes::waitForDone(-1);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    static void set(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective =
            on ? (data[0].effective | (data[0].permitted & bits)) : (data[0].effective & ~bits);
        ::syscall(SYS_capset, &header, data);
    }
};
