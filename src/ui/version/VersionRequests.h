#pragma once
// The fixed Korean requests the version window hands to the picked session, and the wording of the
// request buttons. Names go into a request unchanged: no quoting, trimming or escaping, so only plain ref
// names may be sent (the agent runs git with them; a remote can name a clone's branches).

#include <QString>
#include <optional>

namespace VersionRequests {

enum class GitAction { commit, fetch, pull, push };

QString buttonLabel(GitAction action, std::optional<int> count = std::nullopt);
QString helpText(GitAction action);
// The text sent for commit, pull and push; fetch is run by the application and has none.
std::optional<QString> requestText(GitAction action);
// Letters, digits and "/", ".", "_", "-" only: nothing a shell or the agent could read as more than a name.
bool isPlainRefName(const QString& name);
// Why a menu entry for a name that is not plain is disabled.
QString notPlainToolTip(const QString& name);
QString switchRequest(const QString& branch);
QString mergeRequest(const QString& current, const QString& target);

} // namespace VersionRequests
