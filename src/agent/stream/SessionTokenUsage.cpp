/*
 * Folds the per-model counts into one total per field, then rejects a total that counted nothing.
 */
#include "SessionTokenUsage.h"

#include "SaturatingSum.h"

std::optional<SessionTokenUsage> SessionTokenUsage::make(const QList<SessionTokenUsage>& models)
{
    if (models.isEmpty())
        return std::nullopt;
    SessionTokenUsage sum;
    for (const SessionTokenUsage& model : models) {
        sum.input = saturatingAdd(sum.input, model.input);
        sum.output = saturatingAdd(sum.output, model.output);
        sum.cacheRead = saturatingAdd(sum.cacheRead, model.cacheRead);
        sum.cacheCreation = saturatingAdd(sum.cacheCreation, model.cacheCreation);
    }
    // The four sums are added with saturation too, so large counts cannot wrap negative and be
    // taken for an empty total.
    if (saturatingAdd(saturatingAdd(sum.input, sum.output), saturatingAdd(sum.cacheRead, sum.cacheCreation)) <
        1)
        return std::nullopt;
    return sum;
}
