#pragma once
// What the context gauge shows: the live figure or the start-up baseline, and how close it is to the
// point where the CLI compacts the conversation.

#include "ContextBaseline.h"
#include "ContextLive.h"

#include <optional>

struct ContextGauge {
    enum class Level { normal, warning, critical };

    qint64 used = 0;
    std::optional<qint64> window;
    std::optional<qint64> compactAt;
    bool isBaseline = false;
    bool isRestored = false;

    bool operator==(const ContextGauge&) const = default;

    static std::optional<ContextGauge> make(const std::optional<ContextLive>& live,
                                            const std::optional<ContextBaseline>& baseline);
    // Against the compaction point when known, else the window: warning from 0.7, critical from 0.9.
    Level level() const;
};
