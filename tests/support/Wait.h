#pragma once
// Spins the event loop until a condition holds or a time-out passes.

#include <functional>

namespace TestWait {
// Returns whether `condition` held before `timeoutMs` passed.
bool until(const std::function<bool()>& condition, int timeoutMs = 5000);
// Processes events for `ms` milliseconds.
void spin(int ms);
} // namespace TestWait
