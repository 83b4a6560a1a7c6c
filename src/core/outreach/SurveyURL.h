#pragma once
// The allow-list of survey link hosts: online form and page services, and the application's own site.

#include <QString>
#include <optional>

namespace SurveyURL {

// True for an https link whose host is one of the services (or a subdomain of those that publish on
// subdomains) or `siteHost`, the host of the application's own site. vorn has no built-in site: the
// controller passes the host of the configured survey feed, and with none configured no site host passes.
bool isAllowed(const QString& text, const std::optional<QString>& siteHost = std::nullopt);

} // namespace SurveyURL
