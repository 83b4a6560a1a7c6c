/*
 * Checks a link against fixed lists of hosts. isAllowed parses the text strictly, demands https,
 * then tries the exact hosts, the caller's site host and the suffixes in turn; one match is
 * enough.
 */
#include "SurveyURL.h"

#include <QSet>
#include <QStringList>
#include <QUrl>

namespace SurveyURL {

namespace {

const QSet<QString>& exactHosts()
{
    static const QSet<QString> hosts = {
        QStringLiteral("docs.google.com"),  QStringLiteral("forms.gle"),
        QStringLiteral("forms.office.com"), QStringLiteral("tally.so"),
        QStringLiteral("www.tally.so"),     QStringLiteral("typeform.com"),
        QStringLiteral("www.typeform.com"), QStringLiteral("www.surveymonkey.com"),
        QStringLiteral("github.com"),
    };
    return hosts;
}

// Each suffix starts with a dot so that a match falls on a label boundary: "a.notion.site" ends
// with ".notion.site", "anotion.site" does not. The bare domain does not match either and needs
// its own entry in exactHosts.
const QStringList& suffixHosts()
{
    static const QStringList suffixes = {
        QStringLiteral(".typeform.com"),  QStringLiteral(".surveymonkey.com"), QStringLiteral(".jotform.com"),
        QStringLiteral(".qualtrics.com"), QStringLiteral(".notion.site"),
    };
    return suffixes;
}

} // namespace

bool isAllowed(const QString& text, const std::optional<QString>& siteHost)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // QUrl folds the scheme to lower case; the text itself must already be written that way.
    if (url.scheme() != QLatin1String("https") || !text.startsWith(QLatin1String("https:")))
        return false;
    // The list entries are lower case, and the site host is folded the same way below.
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    if (exactHosts().contains(host))
        return true;
    // The site host is compared whole, so its subdomains do not pass by this test.
    if (siteHost && !siteHost->isEmpty() && host == siteHost->toLower())
        return true;
    for (const QString& suffix : suffixHosts()) {
        if (host.endsWith(suffix))
            return true;
    }
    return false;
}

} // namespace SurveyURL
