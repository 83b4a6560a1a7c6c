#pragma once
// The fixed Korean requests the version window hands to the picked session, and the wording of the
// request buttons. Names go into a request unchanged: no quoting, trimming or escaping.

#include <QString>
#include <optional>

namespace VersionRequests {

enum class GitAction { commit, fetch, pull, push };

QString buttonLabel(GitAction action, std::optional<int> count = std::nullopt);
QString helpText(GitAction action);
// The text sent for commit, pull and push; fetch is run by the application and has none.
std::optional<QString> requestText(GitAction action);
QString switchRequest(const QString& branch);
QString mergeRequest(const QString& current, const QString& target);

} // namespace VersionRequests
