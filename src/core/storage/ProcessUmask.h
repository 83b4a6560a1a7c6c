#pragma once
// The process's umask, read without changing it: umask(2) can only be read by setting it, which would
// race with other threads creating files.

#include <sys/types.h>

mode_t processUmask();
