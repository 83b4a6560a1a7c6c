/*
 * Picks the first feed entry that passes the checks in eligible: an unseen id, an allowed link,
 * the date window and the minimum version. Nothing is remembered between calls; the caller
 * supplies the seen ids, the day and the version.
 */
#include "SurveyGate.h"

#include "SurveyURL.h"
#include "VersionCompare.h"

namespace SurveyGate {

namespace {

// An optional field holding an empty text sets no limit, just like an absent one.
bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

bool eligible(const SurveyEntry& e, const QSet<QString>& seenIDs, const QString& today,
              const QString& appVersion, const std::optional<QString>& siteHost)
{
    if (e.id.isEmpty() || seenIDs.contains(e.id) || !SurveyURL::isAllowed(e.url, siteHost))
        return false;
    // Texts of the form "yyyy-MM-dd" sort by date when compared as strings. Both comparisons are
    // strict, so the start day and the end day themselves are inside the window.
    if (present(e.startDate) && today < *e.startDate)
        return false;
    if (present(e.endDate) && *e.endDate < today)
        return false;
    if (present(e.minVersion) && !VersionCompare::atLeast(appVersion, *e.minVersion))
        return false;
    return true;
}

} // namespace

std::optional<SurveyEntry> pick(const QList<SurveyEntry>& entries, const QSet<QString>& seenIDs,
                                const QString& today, const QString& appVersion,
                                const std::optional<QString>& siteHost)
{
    for (const SurveyEntry& e : entries) {
        if (eligible(e, seenIDs, today, appVersion, siteHost))
            return e;
    }
    return std::nullopt;
}

} // namespace SurveyGate
