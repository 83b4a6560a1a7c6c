#include "IssuePrinters.h"

#include <issues/IssueRecommendationMap.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(IssueRecommendationMap, Models)
{
    const std::pair<std::optional<QString>, std::optional<ClaudeModel>> cases[] = {
        {u"Opus"_s, ClaudeModel::opus},
        {u" OPUS\t"_s, ClaudeModel::opus},
        {u"haiku"_s, ClaudeModel::haiku},
        {u"Fable"_s, ClaudeModel::fable},
        {u"Claude Opus"_s, std::nullopt},
        {u"opus-4"_s, std::nullopt},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(IssueRecommendationMap::model(value), expected)
            << value.value_or(u"<none>"_s).toStdString();
}

TEST(IssueRecommendationMap, Efforts)
{
    const std::pair<std::optional<QString>, std::optional<AgentEffort>> cases[] = {
        {u"X-High"_s, AgentEffort::xhigh},
        {u"xhigh"_s, AgentEffort::xhigh},
        {u"ULTRACODE"_s, AgentEffort::ultracode},
        {u"Medium"_s, AgentEffort::medium},
        {u"x high"_s, std::nullopt},
        {u"turbo"_s, std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(IssueRecommendationMap::effort(value), expected)
            << value.value_or(u"<none>"_s).toStdString();
}

TEST(IssueRecommendationMap, UnknownNotes)
{
    using Note = UnknownIssueRecommendation;
    const QString letters32(32, u'a');
    const QString letters33(33, u'a');
    struct Case {
        std::optional<QString> value;
        bool known;
        std::optional<Note> expected;
    };
    const Case cases[] = {
        {std::nullopt, false, std::nullopt}, {u""_s, false, std::nullopt},
        {u"Opus"_s, true, std::nullopt},     {u"turbo"_s, false, Note{u"turbo"_s}},
        {u"turbo2"_s, false, Note{}},        {u"Claude Opus"_s, false, Note{}},
        {u"터보"_s, false, Note{}},          {letters32, false, Note{letters32}},
        {letters33, false, Note{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IssueRecommendationMap::unknown(c.value, c.known), c.expected)
            << c.value.value_or(u"<none>"_s).toStdString();
}

TEST(IssueRecommendationMap, RecommendedRunOfAnIssue)
{
    const IssueDocument doc = IssueDocument::parse(
        u"| 항목 | 값 |\n|---|---|\n| 추천 모델 | `Sonnet` |\n| 추천 Effort | turbo |\n"_s, u"A-1.md"_s);
    EXPECT_EQ(IssueRecommendationMap::recommendedRun(doc),
              (IssueRecommendedRun{ClaudeModel::sonnet, std::nullopt, std::nullopt,
                                   UnknownIssueRecommendation{u"turbo"_s}}));
    // A dash placeholder is neither a recommendation nor a note; a missing row likewise.
    const IssueDocument dashes =
        IssueDocument::parse(u"| 추천 모델 | — |\n| recommended effort | `-` |\n"_s, u"A-2.md"_s);
    EXPECT_EQ(IssueRecommendationMap::recommendedRun(dashes), IssueRecommendedRun{});
    EXPECT_EQ(IssueRecommendationMap::recommendedRun(IssueDocument::parse(u"# A-3\n"_s, u"A-3.md"_s)),
              IssueRecommendedRun{});
}
