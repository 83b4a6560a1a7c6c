/*
 * Hashes the fields that equality compares, each result seeding the next, with a presence flag
 * mixed in ahead of each optional text.
 */
#include "AgentDefinition.h"

namespace {

size_t hashOptional(size_t seed, const std::optional<QString>& text)
{
    return text ? qHashMulti(seed, true, *text) : qHashMulti(seed, false);
}

} // namespace

size_t qHash(const AgentDefinition& d, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, d.name, d.description);
    h = hashOptional(h, d.tools);
    h = hashOptional(h, d.model);
    return qHashMulti(h, agentScopeRawValue(d.scope), d.filePath);
}
