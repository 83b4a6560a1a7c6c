#include "IssuePrinters.h"

#include <issues/IssueScaffold.h>
#include <issues/IssueTemplate.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using IssueTemplate::Template;
using Origin = IssueTemplate::Template::Origin;

namespace {

IssueDocument doc(const QString& markdown)
{
    return IssueDocument::parse(markdown, u"X-1.md"_s);
}

} // namespace

TEST(IssueTemplate, ReadmeTemplateBlock)
{
    const QString readme =
        u"# rules\n```bash\n# comment\n| a | b |\n```\n```markdown\n# K-XXX · t\n| 상태 | x |\n```\n"_s;
    EXPECT_EQ(IssueTemplate::resolve(readme, {}, u"K"_s),
              (Template{u"# comment\n| a | b |"_s, Origin::readme}));

    // Blocks without a heading or a two-cell row are passed over; leading and trailing blank lines go.
    const QString later = u"```\n| a | b |\n```\n```\n\n# T\n|x|y|\n\n\n```"_s;
    EXPECT_EQ(IssueTemplate::templateFence(later), u"# T\n|x|y|"_s);
    EXPECT_EQ(IssueTemplate::templateFence(u"```markdown\n# T\n| a | b |\n"_s), std::nullopt);
    EXPECT_EQ(IssueTemplate::templateFence(u"# T\n| a | b |\n"_s), std::nullopt);
}

TEST(IssueTemplate, BuiltinTemplateIsTheScaffoldBlock)
{
    const Template t =
        IssueTemplate::resolve(std::nullopt, {doc(u"# X-1 · no table\n## 배경\n"_s)}, u"ISS"_s);
    EXPECT_EQ(t.origin, Origin::builtin);
    const QStringList lines = t.markdown.split(u'\n');
    ASSERT_EQ(lines.size(), 25);
    EXPECT_EQ(lines.first(), u"# ISS-XXX · 제목"_s);
    EXPECT_EQ(lines[4], u"| 상태 | `todo` |"_s);
    EXPECT_EQ(lines.last(), u"작업하며 남긴다. 날짜와 함께."_s);
    EXPECT_TRUE(IssueTemplate::resolve(std::nullopt, {}, u""_s).markdown.startsWith(u"# -XXX · 제목\n"_s));
    // A README that cannot give a block falls through to the later sources.
    EXPECT_EQ(IssueTemplate::resolve(u"no fences"_s, {}, u"ISS"_s).origin, Origin::builtin);
}

TEST(IssueTemplate, LearnsFromExistingIssues)
{
    const QList<IssueDocument> three = {
        doc(u"| 상태 | a |\n| 영역 | b |\n| 우선순위 | c |\n"_s),
        doc(u"| 상태 | a |\n| 영역 | b |\n"_s),
        doc(u"| 상태 | a |\n| 마일스톤 | b |\n"_s),
        // No header table: counts for sections only, not for the threshold.
        doc(u"## 배경\n"_s),
    };
    const Template learned = IssueTemplate::resolve(std::nullopt, three, u"K"_s);
    EXPECT_EQ(learned, (Template{u"# ID · 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n| 영역 | — |"_s,
                                 Origin::existing}));

    const QString backticked = u"# X-1 · t\n| 항목 | 값 |\n|---|---|\n| 상태 | `doing` |\n| 영역 | app |\n"
                               "## 배경\n## 할 일\n"_s;
    EXPECT_EQ(
        IssueTemplate::learn({doc(backticked)}),
        u"# ID · 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n| 영역 | — |\n\n## 배경\n\n## 할 일"_s);
    QString plain = backticked;
    plain.replace(u"`doing`"_s, u"doing"_s);
    EXPECT_TRUE(IssueTemplate::learn({doc(plain)})->contains(u"\n| 상태 | todo |\n"_s));
    EXPECT_TRUE(IssueTemplate::learn({doc(u"| Status | `x` |\n"_s)})->contains(u"\n| Status | `todo` |"_s));
    EXPECT_EQ(IssueTemplate::learn({doc(u"# no table\n"_s)}), std::nullopt);
}

TEST(IssueTemplate, FrequentOrdered)
{
    EXPECT_EQ(IssueTemplate::frequentOrdered({{u"a"_s, u"b"_s, u"a"_s}, {u"c"_s, u"b"_s}, {u"a"_s}}, 2),
              (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(IssueTemplate::frequentOrdered({{u"a"_s, u"a"_s}}, 0), (QStringList{u"a"_s}));
}

TEST(IssueTemplate, HeadingAndFileName)
{
    EXPECT_EQ(IssueTemplate::replaceHeading(u"# ID · 제목\n\n| a | b |"_s, u"ISS-004"_s, u"로그인"_s),
              u"# ISS-004 · 로그인\n\n| a | b |"_s);
    EXPECT_EQ(IssueTemplate::replaceHeading(u"## Section\n  # X: 제목\n"_s, u"A-1"_s, u"t"_s),
              u"## Section\n# A-1: t\n"_s);
    EXPECT_EQ(IssueTemplate::replaceHeading(u"#Title\nbody"_s, u"A-1"_s, u"t"_s),
              u"# A-1 · t\n\n#Title\nbody"_s);
    EXPECT_EQ(IssueTemplate::headingSeparator(u"# A: b — c\n"_s), u" — "_s);
    EXPECT_EQ(IssueTemplate::headingSeparator(u"# plain\n# A · b"_s), std::nullopt);

    EXPECT_EQ(IssueTemplate::fileName(u"ISS-004"_s, u"Add Login Page"_s), u"ISS-004-add-login-page.md"_s);
    EXPECT_EQ(IssueTemplate::fileName(u"ISS-004"_s, u"?!."_s), u"ISS-004.md"_s);
    EXPECT_EQ(IssueTemplate::fileName(u"ISS-004"_s, u"로그인 화면"_s), u"ISS-004-로그인-화면.md"_s);
    EXPECT_EQ(IssueTemplate::fileName(u"ISS-004"_s, u"../../etc/passwd"_s), u"ISS-004-etcpasswd.md"_s);
    // An id read from a heading or a board row cannot lead the file out of the issue folder.
    EXPECT_EQ(IssueTemplate::fileName(u"../../home/x-1"_s, u"t"_s), u"....homex-1-t.md"_s);
    EXPECT_EQ(IssueTemplate::fileName(u"a\\b\nc-2"_s, u""_s), u"abc-2.md"_s);
}

TEST(IssueTemplate, OriginRawValues)
{
    EXPECT_EQ(Template::rawValue(Origin::existing), u"기존 이슈에서 배움"_s);
    EXPECT_EQ(Template::originFromRawValue(u"README 템플릿"_s), Origin::readme);
    EXPECT_EQ(Template::originFromRawValue(u"앱 기본 템플릿"_s), Origin::builtin);
    EXPECT_EQ(Template::originFromRawValue(u"readme 템플릿"_s), std::nullopt);
}

TEST(IssueTemplate, RenderSetsHeadingThenValuesInKeyOrderAndEndsTheLine)
{
    const QString tmpl = u"# ISS-000 — 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n| 선행 | — |"_s;
    const QMap<QString, QString> values = {
        {u"선행"_s, u"`A-1` · `A-2`"_s}, {u"상태"_s, u"doing"_s}, {u"영역"_s, u"api"_s}};
    EXPECT_EQ(
        IssueTemplate::render(tmpl, u"ISS-004"_s, u"로그인"_s, values),
        u"# ISS-004 — 로그인\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `doing` |\n| 선행 | `A-1` · `A-2` |\n"
        u"| 영역 | `api` |\n"_s);
    // Without a header table only the heading is put in; values are dropped.
    EXPECT_EQ(IssueTemplate::render(u"본문만\n"_s, u"X-1"_s, u"t"_s, {{u"상태"_s, u"todo"_s}}),
              u"# X-1 · t\n\n본문만\n"_s);
}
