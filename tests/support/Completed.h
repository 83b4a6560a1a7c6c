#pragma once
// Waits for a completion callback in a test: hand out sink(), then wait() for the value it was called with.

#include "Wait.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Catches the one value a completion callback is called with.
template <typename T> class Completed {
public:
    std::function<void(T)> sink()
    {
        return [state = m_state](T value) { *state = std::move(value); };
    }
    bool arrived() const { return m_state->has_value(); }
    // The value, once it came (throws when it never does).
    T wait(int timeoutMs = TestWait::defaultTimeoutMs) const
    {
        if (!TestWait::until([&] { return arrived(); }, timeoutMs))
            throw std::runtime_error("completion never called");
        return **m_state;
    }

private:
    std::shared_ptr<std::optional<T>> m_state = std::make_shared<std::optional<T>>();
};
