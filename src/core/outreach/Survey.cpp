/*
 * Looks up the survey feed address, first in the environment and then in the preferences, and
 * yields it when it is a strictly parsed http(s) URL with a host.
 */
#include "Survey.h"

#include "core/prefs/Preferences.h"

namespace Survey {

std::optional<QUrl> pointerURL(const Preferences& preferences)
{
    QString text = qEnvironmentVariable(feedURLEnvironmentVariable()).trimmed();
    // A blank variable falls back to the preference; a malformed one does not and ends in no
    // address.
    if (text.isEmpty())
        text = preferences.string(feedURLKey()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

} // namespace Survey
