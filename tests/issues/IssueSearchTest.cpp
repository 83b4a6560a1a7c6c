#include "IssuePrinters.h"

#include <issues/IssueSearch.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

IssueDocument issue(const QString& id, const QString& title, const QString& table)
{
    return IssueDocument::parse(u"# "_s + id + u" · "_s + title + u"\n"_s + table, id + u".md"_s);
}

} // namespace

TEST(IssueSearch, MatchesOneIssue)
{
    const IssueDocument doc =
        issue(u"ISS-003"_s, u"Fix Login flow"_s, u"| 우선 | **P0** |\n| 상태 | `todo` |\n| 후행 | — |\n"_s);
    struct Case {
        QString query;
        bool expected;
    };
    const Case cases[] = {
        {u""_s, true},        {u"login"_s, true},  {u"iss-00"_s, true}, {u"p0"_s, true},
        {u"**p0"_s, true},    {u"`"_s, true},      {u"—"_s, true},      {u".md"_s, true},
        {u"deploy"_s, false}, {u"Login"_s, false}, // the query arrives lower-cased; upper-case letters never
                                                   // match
    };
    for (const Case& c : cases)
        EXPECT_EQ(IssueSearch::matches(doc, u"ISS-003-fix-login.md"_s, c.query), c.expected)
            << c.query.toStdString();
}

TEST(IssueSearch, MatchedKeysForTheGraph)
{
    const QList<IssueSearch::LoadedIssue> docs = {
        {issue(u"ISS-001"_s, u"Deploy scripts"_s, {}), u"ISS-001.md"_s},
        {issue(u"ISS-002"_s, u"Login"_s, u"| 영역 | infra |\n"_s), u"ISS-002.md"_s},
    };
    IssueBoard::Row onlyOnBoard;
    onlyOnBoard.id = u"ISS-010"_s;
    onlyOnBoard.title = u"Deploy"_s;
    onlyOnBoard.area = u"login"_s; // board columns other than id and title are not searched
    IssueBoard::Row alsoAFile;
    alsoAFile.id = u"iss-001"_s;
    alsoAFile.title = u"Deploy scripts"_s;
    const QList<IssueBoard::Row> rows = {onlyOnBoard, alsoAFile};

    EXPECT_EQ(IssueSearch::matchedKeys(docs, rows, u"  "_s), std::nullopt);
    EXPECT_EQ(IssueSearch::matchedKeys(docs, rows, u"nowhere"_s), QSet<QString>());
    EXPECT_EQ(IssueSearch::matchedKeys(docs, rows, u" DEPLOY\n"_s),
              (QSet<QString>{u"iss-001"_s, u"iss-010"_s}));
    EXPECT_EQ(IssueSearch::matchedKeys(docs, rows, u"login"_s), (QSet<QString>{u"iss-002"_s}));
    EXPECT_EQ(IssueSearch::matchedKeys(docs, rows, u"INFRA"_s), (QSet<QString>{u"iss-002"_s}));
}
