#include "QuitInProgress.h"

namespace {

QuitInProgress::Stage g_stage = QuitInProgress::Stage::none;

} // namespace

namespace QuitInProgress {

Stage stage()
{
    return g_stage;
}

bool now()
{
    return g_stage != Stage::none;
}

bool closing()
{
    return g_stage == Stage::closing;
}

void set(Stage stage)
{
    g_stage = stage;
}

} // namespace QuitInProgress
