#pragma once
// vorn's own files are written off the main thread, and what became of a write is told through the event
// loop: a test asks the change with the callback given here and waits until it is told.

#include "support/Wait.h"

#include <core/storage/StateFileWriter.h>

#include <memory>
#include <optional>

namespace StateWrites {

// Asks the change with `ask(done)` and waits until `done` is told: nothing once the file holds it, else why
// not. A change never told fails the test.
template <typename Ask> StateFileWriter::Outcome outcome(Ask ask, int timeoutMs = TestWait::defaultTimeoutMs)
{
    auto told = std::make_shared<std::optional<StateFileWriter::Outcome>>();
    ask([told](const StateFileWriter::Outcome& outcome) { *told = outcome; });
    if (!TestWait::until([&] { return told->has_value(); }, timeoutMs))
        return StateFileWriter::Failure{QStringLiteral("never told what became of the write")};
    return **told;
}

// Whether the change's write landed.
template <typename Ask> bool landed(Ask ask, int timeoutMs = TestWait::defaultTimeoutMs)
{
    return !outcome(ask, timeoutMs).has_value();
}

} // namespace StateWrites
