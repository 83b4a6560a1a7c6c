/*
 * Sorts a clicked link by scheme first and by location second. decide() hands https links on,
 * refuses other schemes except file, and makes an absolute path of what is left. That path has to
 * lie in the issue folder twice, as written and again after the resolver has run on both sides, so
 * a symbolic link in the folder that points elsewhere is refused. A refusal carries the path or
 * link text along, and note() turns it into the chat's wording.
 */
#include "ChatLinkPolicy.h"

#include "IssueFolderPreference.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// The first 140 user-perceived characters and "…" when the text has 141 or more.
QString clipped(const QString& text)
{
    constexpr int limit = 140;
    // Counting graphemes instead of QChars keeps an emoji or a combining sequence from being cut
    // in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() >= 0) {
        ++count;
        if (count == limit)
            cut = finder.position();
        if (count > limit)
            return text.left(cut) + QChar(0x2026);
    }
    return text;
}

bool isBlank(const QString& s)
{
    for (QChar c : s) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

namespace ChatLinkPolicy {

QString Refusal::note() const
{
    const QString head = QStringLiteral("링크를 열지 않았습니다 — ");
    switch (kind) {
    case Kind::issuesFolderNotSet:
        return head +
               QStringLiteral(
                   "이 프로젝트의 이슈 폴더가 지정되지 않았습니다(이슈 창에서 지정하면 열립니다): ") +
               clipped(path);
    case Kind::outsideIssuesFolder:
        return head + QStringLiteral("이슈 폴더 밖의 파일입니다: ") + clipped(path);
    case Kind::unsafeScheme:
        return head + QStringLiteral("https가 아닌 주소는 열지 않습니다(") + scheme + QStringLiteral("): ") +
               clipped(link);
    case Kind::unusableLink:
        return head + QStringLiteral("주소를 해석하지 못했습니다: ") + clipped(link);
    }
    return head;
}

bool contains(const QString& folder, const QString& path)
{
    // Comparing whole parts keeps "/a/issues2/x" out of "/a/issues", which a plain text prefix
    // would let in. The folder itself does not count as inside.
    const QStringList f = folder.split(u'/', Qt::SkipEmptyParts);
    const QStringList p = path.split(u'/', Qt::SkipEmptyParts);
    if (f.isEmpty() || f.size() >= p.size())
        return false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f.at(i) != p.at(i))
            return false;
    }
    return true;
}

Action decide(const QUrl& link, const QString& cwd, const std::optional<QString>& issuesFolder,
              const Resolver& resolve)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == u"https")
        return Action::openExternally(link);
    if (!scheme.isEmpty() && scheme != u"file")
        return Action::refuse(Refusal::unsafeScheme(scheme, link.toString()));
    // Decoding comes before the path is standardised, so an encoded slash or dot counts like a
    // plain one. A link that is only a fragment, such as "#top", has no path and is refused as
    // unusable.
    QString candidate = link.path(QUrl::FullyDecoded);
    if (candidate.isEmpty())
        return Action::refuse(Refusal::unusableLink(link.toString()));
    if (!candidate.startsWith(u'/'))
        candidate = cwd + u'/' + candidate;
    const QString resolved = IssueFolderPreference::standardisedPath(candidate);
    if (!issuesFolder || isBlank(*issuesFolder))
        return Action::refuse(Refusal::issuesFolderNotSet(resolved));
    const QString folder = IssueFolderPreference::standardisedPath(*issuesFolder);
    // The test on the written paths runs first, so the resolver is not called for a path already
    // outside.
    if (contains(folder, resolved) && contains(resolve(folder), resolve(resolved)))
        return Action::openIssue(resolved);
    return Action::refuse(Refusal::outsideIssuesFolder(resolved));
}

QString resolveSymlinks(const QString& path)
{
    // Resolve the longest part that exists, then put the missing rest back on.
    QString existing = QDir::cleanPath(path);
    QStringList missing;
    // With only "/a/b" present, "/a/b/c/d.md" leaves "c" and "d.md" in missing, in path order
    // because each name is prepended.
    while (!existing.isEmpty() && existing != u"/" && !QFileInfo::exists(existing)) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    for (const QString& part : missing)
        canonical = QDir::cleanPath(canonical + u'/' + part);
    return canonical;
}

} // namespace ChatLinkPolicy
