#include "IssuePrinters.h"

#include <issues/IssueStatus.h>

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(IssueStatus, ParsesWordsAndAliases)
{
    struct Case {
        std::optional<QString> text;
        IssueStatus expected;
    };
    const Case cases[] = {
        {u"done"_s, IssueStatus::done()},
        {u"  DONE \n"_s, IssueStatus::done()},
        {u"In Progress"_s, IssueStatus::doing()},
        {u"WIP"_s, IssueStatus::doing()},
        {u"canceled"_s, IssueStatus::cancelled()},
        {u"wontfix"_s, IssueStatus::cancelled()},
        {u"Backlog"_s, IssueStatus::todo()},
        {u"in review"_s, IssueStatus::review()},
        {u"완료"_s, IssueStatus::done()},
        {u"진행 중"_s, IssueStatus::doing()},
        {u"대기"_s, IssueStatus::todo()},
        {u"대기중"_s, IssueStatus::blocked()},
        {u"대기 중"_s, IssueStatus::other(u"대기 중"_s)},
        {u"to  do"_s, IssueStatus::other(u"to  do"_s)},
        {u"done!"_s, IssueStatus::other(u"done!"_s)},
        {u"`done`"_s, IssueStatus::other(u"`done`"_s)},
        {u"—"_s, IssueStatus::other(u"—"_s)},
        {u"Parked  Later"_s, IssueStatus::other(u"Parked  Later"_s)},
        {u""_s, IssueStatus::unset()},
        {u" \t "_s, IssueStatus::unset()},
        {std::nullopt, IssueStatus::unset()},
        {QString(), IssueStatus::unset()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IssueStatus::parse(c.text), c.expected) << c.text.value_or(u"<none>"_s).toStdString();
}

TEST(IssueStatus, OtherWordsCompareExactly)
{
    EXPECT_NE(IssueStatus::other(u"Parked"_s), IssueStatus::other(u"parked"_s));
    const QSet<IssueStatus> set = {IssueStatus::other(u"Parked"_s), IssueStatus::other(u"parked"_s),
                                   IssueStatus::other(u"Parked"_s), IssueStatus::done()};
    EXPECT_EQ(set.size(), 3);
}

TEST(IssueStatus, TerminalAndCanonicalWords)
{
    EXPECT_TRUE(IssueStatus::done().isTerminal());
    EXPECT_TRUE(IssueStatus::cancelled().isTerminal());
    EXPECT_FALSE(IssueStatus::other(u"done."_s).isTerminal());
    EXPECT_FALSE(IssueStatus::unset().isTerminal());
    EXPECT_FALSE(IssueStatus::review().isTerminal());
    QStringList words;
    for (const IssueStatus& s : IssueStatus::knownStatuses())
        words << s.canonicalWord();
    EXPECT_EQ(words,
              (QStringList{u"todo"_s, u"doing"_s, u"blocked"_s, u"review"_s, u"done"_s, u"cancelled"_s}));
    EXPECT_EQ(IssueStatus::parse(u"진행중"_s).canonicalWord(), u"doing"_s);
    EXPECT_EQ(IssueStatus::other(u"Parked"_s).canonicalWord(), u"Parked"_s);
    EXPECT_EQ(IssueStatus::unset().canonicalWord(), u""_s);
}

TEST(IssueStatus, VocabularyAppendsDistinctOtherWordsInFirstSeenOrder)
{
    const QList<IssueStatus> seen = {IssueStatus::other(u"Parked"_s), IssueStatus::unset(),
                                     IssueStatus::done(), IssueStatus::other(u"parked"_s),
                                     IssueStatus::other(u"Parked"_s)};
    QList<IssueStatus> expected = IssueStatus::knownStatuses();
    expected << IssueStatus::other(u"Parked"_s) << IssueStatus::other(u"parked"_s);
    EXPECT_EQ(IssueStatus::vocabulary(seen), expected);
    EXPECT_EQ(IssueStatus::vocabulary({}), IssueStatus::knownStatuses());
}
