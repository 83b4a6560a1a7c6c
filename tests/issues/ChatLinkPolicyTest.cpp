/*
 * Checks which links in a chat are opened in the browser, opened as an issue file or refused, and
 * the Korean note that goes with a refusal. Most tests go through decide, which passes an identity
 * function in place of link resolution, so they judge paths as text and need no files. The last
 * test builds real folders and symbolic links and passes resolveSymlinks instead. Expected values
 * are built with the same Action and Refusal factories that the policy's results are compared to.
 */
#include <issues/ChatLinkPolicy.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;
using ChatLinkPolicy::Action;
using ChatLinkPolicy::Refusal;

namespace ChatLinkPolicy {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Action. It prints the kinds as numbers, in the order of their enums.
void PrintTo(const Action& a, std::ostream* os)
{
    *os << "kind " << int(a.kind) << " path " << a.path.toStdString() << " url "
        << a.url.toString().toStdString() << " refusal " << int(a.refusal.kind) << " "
        << a.refusal.path.toStdString() << " " << a.refusal.scheme.toStdString() << " "
        << a.refusal.link.toStdString();
}
} // namespace ChatLinkPolicy

namespace {

// Stands in for the symlink resolver and returns the path as given. The table below can then use
// paths such as /p/issues that need not exist on the machine.
QString identity(const QString& path)
{
    return path;
}

// The project folder is fixed at /p, and relative links are resolved against it, not against the
// issue folder: "issues/x.md" means /p/issues/x.md.
Action decide(const QString& link, const std::optional<QString>& folder = u"/p/issues"_s)
{
    return ChatLinkPolicy::decide(QUrl(link), u"/p"_s, folder, identity);
}

} // namespace

TEST(ChatLinkPolicy, Decisions)
{
    struct Case {
        QString link;
        std::optional<QString> folder;
        Action expected;
    };
    const Case cases[] = {
        {u"https://example.com/a?b#c"_s, u"/p/issues"_s,
         Action::openExternally(QUrl(u"https://example.com/a?b#c"_s))},
        {u"HTTPS://Example.com"_s, std::nullopt, Action::openExternally(QUrl(u"HTTPS://Example.com"_s))},
        {u"http://example.com"_s, u"/p/issues"_s,
         Action::refuse(Refusal::unsafeScheme(u"http"_s, u"http://example.com"_s))},
        {u"mailto:a@b.example"_s, u"/p/issues"_s,
         Action::refuse(Refusal::unsafeScheme(u"mailto"_s, u"mailto:a@b.example"_s))},
        {u"javascript:alert(1)"_s, u"/p/issues"_s,
         Action::refuse(Refusal::unsafeScheme(u"javascript"_s, u"javascript:alert(1)"_s))},
        {u"issues/ISS-002-login.md"_s, u"/p/issues"_s, Action::openIssue(u"/p/issues/ISS-002-login.md"_s)},
        {u"./issues/sub/../ISS-003.md"_s, u"/p/issues/"_s, Action::openIssue(u"/p/issues/ISS-003.md"_s)},
        {u"issues/ISS%20004%20a.md"_s, u"/p/issues"_s, Action::openIssue(u"/p/issues/ISS 004 a.md"_s)},
        {u"file:///p/issues/ISS-001.md"_s, u"/p/issues"_s, Action::openIssue(u"/p/issues/ISS-001.md"_s)},
        {u"issues/../README.md"_s, u"/p/issues"_s,
         Action::refuse(Refusal::outsideIssuesFolder(u"/p/README.md"_s))},
        {u"file:///p/issues"_s, u"/p/issues"_s, Action::refuse(Refusal::outsideIssuesFolder(u"/p/issues"_s))},
        {u"issues/ISS-002-login.md"_s, std::nullopt,
         Action::refuse(Refusal::issuesFolderNotSet(u"/p/issues/ISS-002-login.md"_s))},
        {u"issues/ISS-002-login.md"_s, u" \t "_s,
         Action::refuse(Refusal::issuesFolderNotSet(u"/p/issues/ISS-002-login.md"_s))},
        {u"/p/issues/x.md"_s, u"/p/iss"_s, Action::refuse(Refusal::outsideIssuesFolder(u"/p/issues/x.md"_s))},
        {u"/etc/passwd"_s, u"/"_s, Action::refuse(Refusal::outsideIssuesFolder(u"/etc/passwd"_s))},
        {u"../../etc/passwd"_s, u"/p/issues"_s,
         Action::refuse(Refusal::outsideIssuesFolder(u"/etc/passwd"_s))},
        {u"#section"_s, u"/p/issues"_s, Action::refuse(Refusal::unusableLink(u"#section"_s))},
        {u"?q=1"_s, u"/p/issues"_s, Action::refuse(Refusal::unusableLink(u"?q=1"_s))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide(c.link, c.folder), c.expected) << c.link.toStdString();
}

// A plain prefix test would accept /a/bc/d.md for the folder /a/b; comparing component by
// component does not. Doubled and trailing slashes make no difference, letter case does. A folder
// does not contain itself, and the root contains nothing, which keeps a wrongly set folder from
// opening the whole disk.
TEST(ChatLinkPolicy, ContainmentComparesWholeComponents)
{
    EXPECT_TRUE(ChatLinkPolicy::contains(u"/a/b"_s, u"/a/b/c.md"_s));
    EXPECT_TRUE(ChatLinkPolicy::contains(u"/a//b/"_s, u"/a/b/c/d.md"_s));
    EXPECT_FALSE(ChatLinkPolicy::contains(u"/a/b"_s, u"/a/bc/d.md"_s));
    EXPECT_FALSE(ChatLinkPolicy::contains(u"/a/b"_s, u"/a/b"_s));
    EXPECT_FALSE(ChatLinkPolicy::contains(u"/"_s, u"/a"_s));
    EXPECT_FALSE(ChatLinkPolicy::contains(u"/A/b"_s, u"/a/b/c"_s));
}

// The notes are compared in full because the user reads them as they are. Each ends with the path
// or link concerned, and the scheme refusal also names the scheme in brackets.
TEST(ChatLinkPolicy, NotesInKorean)
{
    EXPECT_EQ(Refusal::issuesFolderNotSet(u"/p/issues/ISS-002-login.md"_s).note(),
              u"링크를 열지 않았습니다 — 이 프로젝트의 이슈 폴더가 지정되지 않았습니다(이슈 창에서 지정하면 "
              u"열립니다): "
              u"/p/issues/ISS-002-login.md"_s);
    EXPECT_EQ(Refusal::outsideIssuesFolder(u"/p/README.md"_s).note(),
              u"링크를 열지 않았습니다 — 이슈 폴더 밖의 파일입니다: /p/README.md"_s);
    EXPECT_EQ(decide(u"http://example.com/x"_s).refusal.note(),
              u"링크를 열지 않았습니다 — https가 아닌 주소는 열지 않습니다(http): http://example.com/x"_s);
    EXPECT_EQ(Refusal::unusableLink(u"#section"_s).note(),
              u"링크를 열지 않았습니다 — 주소를 해석하지 못했습니다: #section"_s);
}

TEST(ChatLinkPolicy, LongPathsAreClippedAtHundredFortyCharacters)
{
    const QString head = u"링크를 열지 않았습니다 — 이슈 폴더 밖의 파일입니다: "_s;
    // One slash and 139 letters make exactly 140 characters, the longest path that is shown whole.
    // The ellipsis is added after the 140 kept characters and is not counted among them.
    const QString exact = u"/"_s + QString(139, u'a');
    EXPECT_EQ(Refusal::outsideIssuesFolder(exact).note(), head + exact);
    const QString long200 = u"/"_s + QString(199, u'b');
    EXPECT_EQ(Refusal::outsideIssuesFolder(long200).note(), head + long200.left(140) + u"…"_s);
    // Characters, not code units: 141 family emoji are clipped after 140 whole emoji.
    const QString family = u"👨‍👩‍👧"_s;
    // Each family is three emoji held together by joiners, 8 UTF-16 units but one character for
    // the reader. The string has 1128 units; cutting at unit 140 would keep 17 families and half
    // of another.
    const QString emoji = family.repeated(141);
    EXPECT_EQ(Refusal::outsideIssuesFolder(emoji).note(), head + family.repeated(140) + u"…"_s);
    // The scheme is never clipped, only the link.
    const QString scheme = u"x"_s + QString(150, u'y');
    const Refusal unsafe = Refusal::unsafeScheme(scheme, QString(150, u'z'));
    EXPECT_EQ(unsafe.note(), u"링크를 열지 않았습니다 — https가 아닌 주소는 열지 않습니다("_s + scheme +
                                 u"): "_s + QString(140, u'z') + u"…"_s);
}

// A link can look right as text and still lead elsewhere on disk. Containment is therefore judged
// on the resolved paths of both the file and the folder, while the resulting action carries the
// path as it was asked for.
TEST(ChatLinkPolicy, SymbolicLinkOutOfTheIssueFolderIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = QDir(dir.path()).filePath(u"proj"_s);
    ASSERT_TRUE(QDir().mkpath(project + u"/issues"_s));
    QFile secret(dir.path() + u"/secret.md"_s);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    // Opening for writing and closing leaves an empty file, which is enough: the policy is asked
    // about the path, not the content.
    secret.close();
    QFile real(project + u"/issues/ISS-001.md"_s);
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.close();
    // This name lies inside the issue folder, but its target is secret.md two levels above.
    ASSERT_TRUE(QFile::link(dir.path() + u"/secret.md"_s, project + u"/issues/ISS-009.md"_s));
    // A project reached through a link of its own still opens its issues.
    ASSERT_TRUE(QFile::link(project, dir.path() + u"/alias"_s));

    // The issue folder is derived from the same cwd, so a project opened through its alias has its
    // folder spelled through the alias as well.
    const auto decideIn = [&](const QString& cwd, const QString& link) {
        return ChatLinkPolicy::decide(QUrl(link), cwd, cwd + u"/issues"_s, ChatLinkPolicy::resolveSymlinks);
    };
    EXPECT_EQ(decideIn(project, u"issues/ISS-001.md"_s),
              Action::openIssue(project + u"/issues/ISS-001.md"_s));
    // The refusal names the link inside the project, not the file it points to.
    EXPECT_EQ(decideIn(project, u"issues/ISS-009.md"_s),
              Action::refuse(Refusal::outsideIssuesFolder(project + u"/issues/ISS-009.md"_s)));
    const QString alias = dir.path() + u"/alias"_s;
    // Both sides resolve to the real project folder, so the check passes, and the path that is
    // opened keeps the alias spelling.
    EXPECT_EQ(decideIn(alias, u"issues/ISS-001.md"_s), Action::openIssue(alias + u"/issues/ISS-001.md"_s));
    // A file that does not exist yet is judged by where its folder really is.
    EXPECT_EQ(decideIn(alias, u"issues/ISS-404.md"_s), Action::openIssue(alias + u"/issues/ISS-404.md"_s));
}
