#pragma once
// What a link clicked in an assistant reply may do: open an issue file that lies inside the project's issue
// folder, open an https page, or be refused with a note for the chat. Pure: reads no files.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace ChatLinkPolicy {

struct Refusal {
    enum class Kind { issuesFolderNotSet, outsideIssuesFolder, unsafeScheme, unusableLink };
    Kind kind = Kind::unusableLink;
    QString path;   // issuesFolderNotSet, outsideIssuesFolder: the resolved path
    QString scheme; // unsafeScheme: lower-cased
    QString link;   // unsafeScheme, unusableLink: the link's text
    bool operator==(const Refusal&) const = default;

    static Refusal issuesFolderNotSet(const QString& path)
    {
        return {Kind::issuesFolderNotSet, path, {}, {}};
    }
    static Refusal outsideIssuesFolder(const QString& path)
    {
        return {Kind::outsideIssuesFolder, path, {}, {}};
    }
    static Refusal unsafeScheme(const QString& scheme, const QString& link)
    {
        return {Kind::unsafeScheme, {}, scheme, link};
    }
    static Refusal unusableLink(const QString& link) { return {Kind::unusableLink, {}, {}, link}; }

    // The Korean note shown in the chat.
    QString note() const;
};

struct Action {
    enum class Kind { openIssue, openExternally, refuse };
    Kind kind = Kind::refuse;
    QString path;    // openIssue: standardised absolute path
    QUrl url;        // openExternally: the clicked URL, unchanged
    Refusal refusal; // refuse
    bool operator==(const Action&) const = default;

    static Action openIssue(const QString& path) { return {Kind::openIssue, path, {}, {}}; }
    static Action openExternally(const QUrl& url) { return {Kind::openExternally, {}, url, {}}; }
    static Action refuse(const Refusal& refusal) { return {Kind::refuse, {}, {}, refusal}; }
};

using Resolver = std::function<QString(const QString& path)>;

// `cwd` is the session's project folder (absolute); `issuesFolder` the project's issue folder, if set.
// `resolve` is applied to the folder and the candidate path before the second containment test.
Action decide(const QUrl& link, const QString& cwd, const std::optional<QString>& issuesFolder,
              const Resolver& resolve);

// The chat's resolver: symbolic links resolved along the part of the path that exists.
QString resolveSymlinks(const QString& path);

// Both paths split at "/" (empty parts dropped); the folder has at least one part and is a strict prefix.
bool contains(const QString& folder, const QString& path);

} // namespace ChatLinkPolicy
