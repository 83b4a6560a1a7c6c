#include "ProcessEnd.h"

#include <core/process/WorkPool.h>
#include <core/projects/FolderLanes.h>
#include <core/storage/StateFileWriter.h>

#include <cstdio>
#include <cstdlib>

// Present only in a build made for coverage or with the leak checker.
extern "C" void __gcov_dump() __attribute__((weak));
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace ProcessEnd {

void afterQuit(int status)
{
    // What the windows and objects wrote as they went lands first, unless the disk stopped answering.
    const bool written = StateFileWriter::drain();
    if (FolderLanes::busyLanes() == 0 && WorkPool::busyThreads() == 0 && written)
        return;
    std::fflush(nullptr);
    if (__gcov_dump)
        __gcov_dump();
    // Fails the run on a leak as the end of a normal exit does; the lane's own objects are on its stack.
    if (__lsan_do_leak_check)
        __lsan_do_leak_check();
    std::_Exit(status);
}

} // namespace ProcessEnd
