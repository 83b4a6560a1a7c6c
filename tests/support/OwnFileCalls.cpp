/*
 * A depth for each thread, so nested guards stay active until the outermost ends.
 */
#include "OwnFileCalls.h"

namespace {

thread_local int t_depth = 0;

} // namespace

OwnFileCalls::OwnFileCalls()
{
    ++t_depth;
}

OwnFileCalls::~OwnFileCalls()
{
    --t_depth;
}

bool OwnFileCalls::active()
{
    return t_depth > 0;
}
