/*
 * Combines the live figure and the start-up baseline into one gauge, with live values taking
 * precedence. The baseline can still supply a missing window and the compaction point. level()
 * then grades the result.
 */
#include "ContextGauge.h"

std::optional<ContextGauge> ContextGauge::make(const std::optional<ContextLive>& live,
                                               const std::optional<ContextBaseline>& baseline)
{
    if (!live && !baseline)
        return std::nullopt;
    ContextGauge gauge;
    if (live) {
        gauge.used = live->tokens;
        gauge.isRestored = live->isRestored;
        gauge.window = live->window;
        if (!gauge.window && baseline) {
            // A window belongs to a model, so it is borrowed when the names match without their
            // bracket suffix, or when the live model is unknown.
            const bool sameModel =
                !live->model || (baseline->modelRaw && ContextLive::stripSuffix(*live->model) ==
                                                           ContextLive::stripSuffix(*baseline->modelRaw));
            if (sameModel)
                gauge.window = baseline->window;
        }
    } else {
        gauge.used = baseline->used;
        gauge.window = baseline->window;
        gauge.isBaseline = true;
    }
    // The buffer was reported for the baseline's window, so it applies to an equal one: 200000
    // less 45000 gives 155000.
    if (baseline && gauge.window && *gauge.window == baseline->window && baseline->autocompactBuffer)
        gauge.compactAt = *gauge.window - *baseline->autocompactBuffer;
    return gauge;
}

ContextGauge::Level ContextGauge::level() const
{
    const std::optional<qint64> denominator = compactAt ? compactAt : window;
    // Without a positive limit there is no meaningful ratio, so the level stays normal.
    if (!denominator || *denominator < 1)
        return Level::normal;
    const double ratio = static_cast<double>(used) / static_cast<double>(*denominator);
    if (ratio >= 0.9)
        return Level::critical;
    if (ratio >= 0.7)
        return Level::warning;
    return Level::normal;
}
