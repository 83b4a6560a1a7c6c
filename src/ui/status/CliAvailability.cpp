#include "CliAvailability.h"

#include <agent/ClaudeCLI.h>
#include <core/FutureOnOwner.h>
#include <runtime/Runtime.h>

CliAvailability& CliAvailability::shared()
{
    static CliAvailability* instance = new CliAvailability;
    return *instance;
}

bool CliAvailability::canFetchRateLimit(const Runtime& runtime)
{
    if (runtime.claudeExecutableLookup)
        return runtime.claudeExecutableLookup().has_value();
    if (m_found)
        return *m_found;
    if (!m_started) {
        m_started = true;
        FutureOnOwner::onFinished(this, ClaudeCLI::executableURLAsync(),
                                  [this](const std::optional<QString>& path) {
                                      m_found = path.has_value();
                                      if (*m_found)
                                          emit changed();
                                  });
    }
    return false;
}

bool CliAvailability::activeAccountNeedsLogin(const Runtime& runtime)
{
    return runtime.usageLookupFoundNoSubscription() && canFetchRateLimit(runtime);
}
