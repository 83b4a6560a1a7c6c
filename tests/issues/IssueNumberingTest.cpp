#include "IssuePrinters.h"

#include <issues/IssueNumbering.h>
#include <issues/IssueScaffold.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using IssueNumbering::Source;
using IssueNumbering::Token;

TEST(IssueNumbering, ParsesTokens)
{
    const std::pair<QString, std::optional<Token>> cases[] = {
        {u"ISS-007"_s, Token{u"ISS"_s, 7, 3}},
        {u"ISS-012-add-login"_s, Token{u"ISS"_s, 12, 3}},
        {u"my key-42"_s, Token{u"my key"_s, 42, 2}},
        {u"이슈-0001"_s, Token{u"이슈"_s, 1, 4}},
        {u"ISS007"_s, std::nullopt},
        {u"2026-01-04"_s, std::nullopt},
        {u"ISS-"_s, std::nullopt},
        {u"-7"_s, std::nullopt},
        {u"ISS-7a"_s, std::nullopt},
        {u"ISS-٣"_s, std::nullopt},
        {u"ISS-99999999999999999999"_s, std::nullopt},
        {u"ISS-9223372036854775807"_s, std::nullopt},
        {u"ISS-9223372036854775806"_s, Token{u"ISS"_s, 9223372036854775806LL, 19}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IssueNumbering::parse(text), expected) << text.toStdString();
}

TEST(IssueNumbering, FindsTokensOutsideFences)
{
    const QString text = u"See `ISS-003`, ~~ISS-004~~ and [ISS-005](ISS-005-x.md).\n"
                         "```\nISS-900\n```\n"
                         "dated 2026-01-04; a word-12 too\n"_s;
    QStringList found;
    for (const Token& t : IssueNumbering::idTokens(text))
        found << IssueNumbering::format(t.prefix, t.number, t.width);
    EXPECT_EQ(found, (QStringList{u"ISS-003"_s, u"ISS-004"_s, u"ISS-005"_s, u"ISS-005"_s, u"word-12"_s}));
}

TEST(IssueNumbering, SurveyPicksTheMajorityPrefixAndWidth)
{
    const IssueNumbering::Survey s = IssueNumbering::survey(
        {u"ISS-001"_s, u"iss-002"_s, u"ISS-00003"_s, u"OPS-9"_s, u"notes"_s}, {u"ISS-004"_s}, {});
    EXPECT_EQ(s.prefix, u"ISS"_s);
    EXPECT_EQ(s.digits, 3);
    EXPECT_EQ(s.used, (std::set<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(s.fileMax, 3);
    EXPECT_EQ(s.boardMax, 4);
    EXPECT_EQ(s.next, 5);
    EXPECT_EQ(s.maxSource(), Source::board);

    // A tie goes to the prefix met first; four-digit ids give four digits.
    const IssueNumbering::Survey tie = IssueNumbering::survey({u"B-0001"_s, u"A-0002"_s}, {}, {});
    EXPECT_EQ(tie.prefix, u"B"_s);
    EXPECT_EQ(tie.digits, 4);
    EXPECT_EQ(tie.next, 2);
}

TEST(IssueNumbering, MentionedNumbersNeitherMoveNextNorAreTaken)
{
    const IssueNumbering::Survey s =
        IssueNumbering::survey({u"ISS-001"_s, u"ISS-002"_s}, {u"ISS-002"_s},
                               {u"Band 001–009 = M0. Reserved: ISS-008, ISS-02.\n```\nISS-050\n```\n"_s});
    EXPECT_EQ(s.mentioned, (std::set<qint64>{8}));
    EXPECT_EQ(s.referenceMax, 8);
    EXPECT_EQ(s.next, 3);
    EXPECT_EQ(s.maxSource(), Source::files);
    EXPECT_TRUE(s.isMentionedOnly(8));
    EXPECT_TRUE(s.isAvailable(8));
    EXPECT_FALSE(s.isAvailable(2));
    EXPECT_FALSE(s.isMentionedOnly(2));
    EXPECT_FALSE(s.isAvailable(0));
    EXPECT_FALSE(s.isAvailable(-3));
}

TEST(IssueNumbering, EmptyFolder)
{
    const IssueNumbering::Survey s = IssueNumbering::survey({}, {}, {u"no ids here"_s});
    EXPECT_EQ(s, IssueNumbering::Survey{});
    EXPECT_EQ(s.next, 1);
    EXPECT_EQ(s.maxSource(), std::nullopt);
    // References alone choose the prefix but never the width.
    const IssueNumbering::Survey refs = IssueNumbering::survey({}, {}, {u"KEY-00012"_s});
    EXPECT_EQ(refs.prefix, u"KEY"_s);
    EXPECT_EQ(refs.digits, 3);
    EXPECT_EQ(refs.next, 1);
    EXPECT_EQ(refs.maxSource(), std::nullopt);
}

TEST(IssueNumbering, TheFirstIssueOfANewFolderIsNumberOne)
{
    // The rules the folder setup writes quote example ids of the folder's own key.
    for (const QString& key : {u"DM"_s, u"ISS"_s}) {
        const IssueNumbering::Survey s =
            IssueNumbering::survey({}, {}, {IssueScaffold::readme(key), IssueScaffold::board(u"web"_s)});
        EXPECT_EQ(s.prefix, key);
        EXPECT_EQ(s.next, 1) << key.toStdString();
        EXPECT_EQ(IssueNumbering::format(s.prefix, s.next, s.digits), key + u"-001"_s);
    }
}

TEST(IssueNumbering, HighestNumberStillHasANext)
{
    const IssueNumbering::Survey s = IssueNumbering::survey({u"ISS-9223372036854775806"_s}, {}, {});
    EXPECT_EQ(s.next, 9223372036854775807LL);
}

TEST(IssueNumbering, Format)
{
    EXPECT_EQ(IssueNumbering::format(u"ISS"_s, 7, 3), u"ISS-007"_s);
    EXPECT_EQ(IssueNumbering::format(u"ISS"_s, 1234, 3), u"ISS-1234"_s);
    EXPECT_EQ(IssueNumbering::format(u""_s, 7, 3), u"007"_s);
    EXPECT_EQ(IssueNumbering::format(u"A"_s, 7, 0), u"A-7"_s);
    EXPECT_EQ(IssueNumbering::label(Source::references), u"규약 문서 본문"_s);
}
