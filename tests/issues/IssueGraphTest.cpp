/*
 * Checks how issue files and board rows are joined into one graph of relations, and what the graph
 * says about them. Most tests write small files with file(), which parses Markdown into an Input,
 * and pass them to IssueGraph::build; the node, ids and messages helpers then read the result.
 * From the edges come depth, readiness, the counts of waiting issues and the list of problems, so
 * one relation changed in a test's input can move several expectations. The last tests cover
 * natural ordering, random graphs held against a plain walk, and ids that differ only in case.
 */
#include "IssuePrinters.h"

#include <issues/IssueGraph.h>
#include <issues/NaturalOrder.h>

#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;
using IssueGraph::BoardRow;
using IssueGraph::Edge;
using IssueGraph::Graph;
using IssueGraph::Input;
using IssueGraph::Problem;
using IssueGraph::Readiness;

namespace IssueGraph {
// GoogleTest finds these printers through the namespace of their argument, so they have to stay in
// IssueGraph. A failing comparison then shows readable text.
void PrintTo(const Problem& p, std::ostream* os)
{
    *os << p.id().toStdString();
}
void PrintTo(const Edge& e, std::ostream* os)
{
    *os << e.from.toStdString() << ">" << e.to.toStdString() << (e.struck ? " struck" : "")
        << (e.resolved ? " resolved" : "") << (e.declaredByBlocked ? " byBlocked" : "")
        << (e.declaredByBlocker ? " byBlocker" : "");
}
} // namespace IssueGraph

namespace {

// One issue file with the given header rows ("key", "value" pairs).
Input file(const QString& id, const QList<std::pair<QString, QString>>& rows = {})
{
    // The input goes through the Markdown parser, so tests can use the key spellings and strike
    // marks of a real file. The separator row keeps the "항목" line from becoming a field.
    QString md = u"# "_s + id + u" · title of "_s + id + u"\n\n| 항목 | 값 |\n|---|---|\n"_s;
    for (const auto& [k, v] : rows)
        md += u"| "_s + k + u" | "_s + v + u" |\n"_s;
    return Input::from(IssueDocument::parse(md, id + u".md"_s));
}

QStringList ids(const QList<IssueGraph::Node>& nodes)
{
    QStringList result;
    for (const auto& n : nodes)
        result << n.id;
    return result;
}

// Looks among the connected and the isolated nodes by exact id. A miss records a failure and
// returns an empty static node, so the caller can go on reading fields. Other references lead into
// g, which must outlive them.
const IssueGraph::Node& node(const Graph& g, const QString& id)
{
    for (const auto& n : g.nodes) {
        if (n.id == id)
            return n;
    }
    for (const auto& n : g.isolatedNodes) {
        if (n.id == id)
            return n;
    }
    static const IssueGraph::Node none;
    ADD_FAILURE() << "no node " << id.toStdString();
    return none;
}

QStringList messages(const Graph& g)
{
    QStringList result;
    for (const Problem& p : g.problems)
        result << p.message();
    return result;
}

} // namespace

TEST(IssueGraph, InputFromADocument)
{
    // Keys are matched in Korean or English and without regard to case, but blockedByKey keeps the
    // written spelling because messages quote it. With no successor row, blocksKey takes the
    // default "후행". The milestone is still in full here.
    const Input input = file(u"A-1"_s, {{u"상태"_s, u"`doing` · half"_s},
                                        {u"Milestone"_s, u"**M1 — first**"_s},
                                        {u"depends on"_s, u"`A-2` · ~~A-3~~"_s}});
    EXPECT_EQ(input.status, u"doing"_s);
    EXPECT_EQ(input.milestone, u"M1 — first"_s);
    EXPECT_EQ(input.blockedBy, (QList<IssueDocument::Ref>{{u"A-2"_s, false}, {u"A-3"_s, true}}));
    EXPECT_EQ(input.blockedByKey, u"depends on"_s);
    EXPECT_EQ(input.blocksKey, u"후행"_s);
}

TEST(IssueGraph, EmptyInputsGiveTheEmptyGraph)
{
    EXPECT_EQ(IssueGraph::build({}, {}, {u"## 요약"_s}), Graph{});
}

TEST(IssueGraph, RelationsEdgesAndProblems)
{
    const QList<Input> inputs = {
        file(u"A-1"_s, {{u"후행"_s, u"`A-2`"_s}}),
        // Both sides written: one edge, no problem.
        file(u"A-2"_s, {{u"선행"_s, u"A-1"_s}, {u"blocks"_s, u"A-3, B-9"_s}}),
        // Written only by the predecessor (A-2 blocks A-3): A-3 lacks it, under its own key.
        file(u"A-3"_s, {{u"의존"_s, u"—"_s}, {u"후행"_s, u"a-3"_s}}),
        // Only in the successor's cell: A-4 lacks the successor row, named "후행" by default.
        file(u"A-4"_s),
        file(u"A-5"_s, {{u"선행"_s, u"A-4 · A-10 · no such thing"_s}}),
        file(u"a-1"_s, {{u"선행"_s, u"A-5"_s}}),
    };
    // A-10 has no file, only this row, and its blank title falls back to the id.
    const QList<BoardRow> rows = {{u"A-10"_s, u""_s, u""_s, u"M2 (later)"_s}, {u"A-2"_s, u"dup"_s, {}, {}}};
    const Graph g = IssueGraph::build(inputs, rows, {});

    // Edge ends are lower-case keys. The last two flags tell whether the blocked and the blocking
    // side wrote the relation. The "a-1" file is a duplicate of "A-1", so its "선행" A-5 gives no
    // edge, and A-3's mention of itself becomes a problem instead.
    EXPECT_EQ(g.edges, (QList<Edge>{{u"a-1"_s, u"a-2"_s, false, false, true, true},
                                    {u"a-2"_s, u"a-3"_s, false, false, false, true},
                                    {u"a-4"_s, u"a-5"_s, false, false, true, false},
                                    {u"a-10"_s, u"a-5"_s, false, false, true, false}}));
    // Problems are grouped by kind: missing, duplicate, one-sided, self reference. A-10 did not
    // write its relation to A-5 either, but it has no file with a cell to fill, so no one-sided
    // problem names it.
    EXPECT_EQ(messages(g),
              (QStringList{
                  u"없는 이슈 참조: A-2의 `blocks`에 적힌 B-9 — 파일도 보드 행도 없습니다"_s,
                  u"없는 이슈 참조: A-5의 `선행`에 적힌 no such thing — 파일도 보드 행도 없습니다"_s,
                  u"같은 번호 파일 2개: A-1 — 그래프엔 하나만 그려집니다"_s,
                  u"한쪽만 적힌 관계: A-2 → A-3 — A-3의 `의존` 칸에 반대쪽이 없습니다"_s,
                  u"한쪽만 적힌 관계: A-4 → A-5 — A-4의 `후행` 칸에 반대쪽이 없습니다"_s,
                  u"자기 참조: A-3의 `후행` 칸이 자기 자신을 가리킵니다"_s,
              }));
    EXPECT_EQ(ids(g.nodes), (QStringList{u"A-1"_s, u"A-2"_s, u"A-3"_s, u"A-4"_s, u"A-5"_s, u"A-10"_s}));
    EXPECT_EQ(node(g, u"A-10"_s).kind, IssueGraph::Kind::boardOnly);
    EXPECT_EQ(node(g, u"A-10"_s).title, u"A-10"_s);
    EXPECT_EQ(node(g, u"A-2"_s).title, u"title of A-2"_s); // the file wins over its board row
    EXPECT_EQ(node(g, u"A-5"_s).unresolved, (QStringList{u"A-4"_s, u"A-10"_s}));
    EXPECT_EQ(node(g, u"A-1"_s).downstream, 2);
    EXPECT_EQ(node(g, u"A-3"_s).depth, 2);
    EXPECT_EQ(g.milestones, (QStringList{u"M2"_s}));
    // The fifth problem is the one-sided A-4 → A-5; its main id is the issue whose cell needs the
    // entry, not the one that wrote the relation.
    EXPECT_EQ(IssueGraph::primaryID(g.problems[4]), u"A-4"_s);
}

TEST(IssueGraph, ReadinessFollowsStatusAndStrikeThrough)
{
    // R-3 has one predecessor done and one struck out, so it is ready although R-2 itself is open.
    // R-4 names the same R-2 without a strike and is blocked.
    const QList<Input> inputs = {
        file(u"R-1"_s, {{u"상태"_s, u"done"_s}}),
        file(u"R-2"_s, {{u"상태"_s, u"todo"_s}}),
        file(u"R-3"_s, {{u"상태"_s, u"todo"_s}, {u"선행"_s, u"R-1 · ~~R-2~~"_s}}),
        file(u"R-4"_s, {{u"상태"_s, u"parked"_s}, {u"선행"_s, u"R-2"_s}}),
        file(u"R-5"_s, {{u"상태"_s, u"완료"_s}, {u"선행"_s, u"R-4"_s}}),
    };
    const Graph g = IssueGraph::build(inputs, {}, {});
    ASSERT_EQ(g.edges.size(), 4);
    EXPECT_TRUE(g.edges[0].resolved && !g.edges[0].struck); // done predecessor
    EXPECT_TRUE(g.edges[1].resolved && g.edges[1].struck);
    EXPECT_EQ(node(g, u"R-3"_s).readiness, Readiness::ready);
    EXPECT_EQ(node(g, u"R-4"_s).readiness, Readiness::blocked);
    // A finished status wins over open predecessors, though they remain listed in unresolved.
    EXPECT_EQ(node(g, u"R-5"_s).readiness, Readiness::settled);
    EXPECT_EQ(node(g, u"R-5"_s).unresolved, (QStringList{u"R-4"_s}));
    // The struck relation to R-3 does not count, which leaves R-4 directly and R-5 behind it.
    EXPECT_EQ(node(g, u"R-2"_s).blocking, 1);
    EXPECT_EQ(node(g, u"R-2"_s).downstream, 2);
    EXPECT_EQ(g.readyCount(), 2);   // R-2, R-3 (R-1 and R-5 are settled)
    EXPECT_EQ(g.blockedCount(), 1);
}

TEST(IssueGraph, CycleIsReportedOnceWhereverItIsEntered)
{
    // The same cycle is given in three file orders, since a walk may enter it at a different issue
    // each time.
    for (const QStringList& order :
         {QStringList{u"C-1"_s, u"C-2"_s, u"C-3"_s}, QStringList{u"C-3"_s, u"C-2"_s, u"C-1"_s},
          QStringList{u"C-2"_s, u"C-3"_s, u"C-1"_s}}) {
        QList<Input> inputs;
        for (const QString& id : order) {
            const QString next = id == u"C-1"_s ? u"C-2"_s : id == u"C-2"_s ? u"C-3"_s : u"C-1"_s;
            const QString prev = id == u"C-1"_s ? u"C-3"_s : id == u"C-2"_s ? u"C-1"_s : u"C-2"_s;
            inputs << file(id, {{u"선행"_s, prev}, {u"후행"_s, next}});
        }
        inputs << file(u"C-0"_s, {{u"후행"_s, u"C-1"_s}});
        inputs << file(u"C-1"_s.toLower()); // no effect on the cycle
        const Graph g = IssueGraph::build(inputs, {}, {});
        QStringList cycles;
        // C-0 and the lower-case file add a one-sided and a duplicate problem, so the cycle kind
        // is picked out.
        for (const Problem& p : g.problems) {
            if (p.kind == Problem::Kind::cycle)
                cycles << p.message();
        }
        ASSERT_EQ(cycles.size(), 1) << order.join(u' ').toStdString();
        EXPECT_TRUE(cycles[0].startsWith(u"순환 의존: "_s));
        EXPECT_TRUE(cycles[0].endsWith(u" — 이 사슬은 서로를 막아 영원히 안 풀립니다"_s));
        // The opening "순환 의존: " is 7 characters long. What follows up to the dash is the chain:
        // three ids and the first one again, hence 4.
        const QStringList chain = cycles[0].mid(7).section(u" — "_s, 0, 0).split(u" → "_s);
        EXPECT_EQ(chain.size(), 4);
        EXPECT_EQ(chain.first(), chain.last());
        // One relation of the cycle is left out of the layering, so its issues stand in three layers.
        const QSet<int> depths = {node(g, u"C-1"_s).depth, node(g, u"C-2"_s).depth, node(g, u"C-3"_s).depth};
        EXPECT_EQ(depths.size(), 3);
        EXPECT_EQ(node(g, u"C-0"_s).depth, 0);
    }
}

TEST(IssueGraph, MilestonesFollowTheBoardThenNaturalOrder)
{
    const QList<Input> inputs = {
        file(u"M-1"_s, {{u"마일스톤"_s, u"Beta — polish"_s}, {u"후행"_s, u"M-2"_s}}),
        file(u"M-2"_s, {{u"마일스톤"_s, u"Stage 10"_s}, {u"선행"_s, u"M-1"_s}}),
        file(u"M-3"_s, {{u"마일스톤"_s, u"Stage 2"_s}}),
        file(u"M-4"_s, {{u"마일스톤"_s, u"Alpha"_s}}),
    };
    // Board headings give the order, but only those that match an issue's milestone stay: "요약" and
    // "Unused" drop out. The rest follow in natural order, so "Stage 2" comes before "Stage 10".
    const Graph g =
        IssueGraph::build(inputs, {}, {u"요약"_s, u"Beta (next)"_s, u"Alpha · first"_s, u"Unused"_s});
    EXPECT_EQ(g.milestones, (QStringList{u"Beta"_s, u"Alpha"_s, u"Stage 2"_s, u"Stage 10"_s}));
    EXPECT_EQ(g.isolated(), (QStringList{u"M-3"_s, u"M-4"_s}));
    EXPECT_EQ(IssueGraph::milestoneKey(u"  M1 · a (b) "_s), u"M1"_s);
    // A dash or middle dot is preferred to a bracket: this text is cut at the dash and keeps its
    // "(a)", while "Beta (next)", with no dash, is cut at the bracket.
    EXPECT_EQ(IssueGraph::milestoneKey(u"M1 (a) — b"_s), u"M1 (a)"_s);
}

TEST(IssueGraph, ScopedToOneMilestone)
{
    const QList<Input> inputs = {
        file(u"S-1"_s, {{u"마일스톤"_s, u"M0"_s}, {u"후행"_s, u"S-2 · S-4"_s}}),
        file(u"S-2"_s, {{u"마일스톤"_s, u"M1"_s}, {u"선행"_s, u"S-1"_s}, {u"후행"_s, u"S-3 · S-4"_s}}),
        file(u"S-3"_s, {{u"마일스톤"_s, u"M2"_s}, {u"선행"_s, u"S-2 · S-4"_s}, {u"후행"_s, u"S-5"_s}}),
        file(u"S-4"_s, {{u"마일스톤"_s, u"M9"_s}, {u"선행"_s, u"S-1 · S-2"_s}, {u"후행"_s, u"S-3"_s}}),
        file(u"S-5"_s, {{u"마일스톤"_s, u"M2"_s}, {u"선행"_s, u"S-3"_s}}),
        file(u"S-6"_s, {{u"마일스톤"_s, u"M7"_s}}),
    };
    const Graph g = IssueGraph::build(inputs, {}, {});
    // No milestone, an empty one and one without a connected issue return the graph unchanged.
    EXPECT_EQ(IssueGraph::scoped(g, std::nullopt), g);
    EXPECT_EQ(IssueGraph::scoped(g, u""_s), g);
    EXPECT_EQ(IssueGraph::scoped(g, u"M7"_s), g); // only an unrelated issue has it

    // M1: S-2 and its neighbours; the edge between the neighbours S-1 and S-4 stays, S-4>S-3 too.
    const Graph m1 = IssueGraph::scoped(g, u"M1"_s);
    EXPECT_EQ(ids(m1.nodes), (QStringList{u"S-1"_s, u"S-2"_s, u"S-3"_s, u"S-4"_s}));
    EXPECT_TRUE(node(m1, u"S-1"_s).context);
    EXPECT_FALSE(node(m1, u"S-2"_s).context);
    // Of the six relations only S-3 → S-5 falls away, because S-5 is no direct neighbour of S-2.
    EXPECT_EQ(m1.edges.size(), 5);
    EXPECT_EQ(m1.problems, g.problems);
    EXPECT_EQ(m1.isolatedNodes, g.isolatedNodes);
    EXPECT_EQ(m1.milestones, g.milestones);

    // M2: the depths are those of the scoped graph, readiness that of the whole.
    const Graph m2 = IssueGraph::scoped(g, u"M2"_s);
    EXPECT_EQ(ids(m2.nodes), (QStringList{u"S-2"_s, u"S-3"_s, u"S-4"_s, u"S-5"_s}));
    // The longest path in the whole graph is S-1, S-2, S-4, S-3, S-5, so S-5 has depth 4. Without
    // S-1 the layers start at S-2 and S-5 has depth 3. S-2 still reads as blocked, by S-1, which
    // is outside this scope.
    EXPECT_EQ(node(g, u"S-5"_s).depth, 4);
    EXPECT_EQ(node(m2, u"S-5"_s).depth, 3);
    EXPECT_EQ(node(m2, u"S-2"_s).depth, 0);
    EXPECT_EQ(node(m2, u"S-2"_s).readiness, Readiness::blocked);
    EXPECT_EQ(m2.readyCount(), 0);
    EXPECT_EQ(m2.blockedCount(), 2); // S-3 and S-5; the context issues are not counted
}

TEST(IssueGraph, ChainAndRefNotes)
{
    const QList<Input> inputs = {
        file(u"K-1"_s, {{u"후행"_s, u"K-2"_s}}),
        file(u"K-2"_s, {{u"선행"_s, u"K-1"_s}, {u"후행"_s, u"K-3"_s}}),
        file(u"K-3"_s, {{u"선행"_s, u"~~K-2~~"_s}, {u"후행"_s, u"K-3"_s}}),
        file(u"K-4"_s, {{u"선행"_s, u"K-3"_s}}),
    };
    const Graph g = IssueGraph::build(inputs, {}, {});
    // The chain runs both ways from the start and includes it. K-2 reaches K-4 through K-3
    // although K-3 struck the relation. The argument may be in either case, while the result holds
    // lower-case keys.
    EXPECT_EQ(g.chain(u"k-2"_s), (QSet<QString>{u"k-1"_s, u"k-2"_s, u"k-3"_s, u"k-4"_s}));
    EXPECT_EQ(g.chain(u"K-9"_s), QSet<QString>());

    // A cycle with an exit: every start on the cycle reaches the exit, and the exit sees the whole cycle.
    const Graph cyc = IssueGraph::build(
        {
            file(u"C-1"_s, {{u"선행"_s, u"C-3"_s}, {u"후행"_s, u"C-2"_s}}),
            file(u"C-2"_s, {{u"선행"_s, u"C-1"_s}, {u"후행"_s, u"C-3"_s}}),
            file(u"C-3"_s, {{u"선행"_s, u"C-2"_s}, {u"후행"_s, u"C-1 · C-4"_s}}),
            file(u"C-4"_s, {{u"선행"_s, u"C-3"_s}}),
            file(u"C-0"_s, {{u"후행"_s, u"C-1"_s}}),
        },
        {}, {});
    const QSet<QString> all = {u"c-0"_s, u"c-1"_s, u"c-2"_s, u"c-3"_s, u"c-4"_s};
    for (const QString& start : {u"C-1"_s, u"C-2"_s, u"C-3"_s})
        EXPECT_EQ(cyc.chain(start), all) << start.toStdString();
    EXPECT_EQ(cyc.chain(u"C-4"_s), all);
    EXPECT_EQ(cyc.chain(u"C-0"_s), all);

    // K-3 never wrote K-4 as its successor: K-4's detail notes it under K-3.
    const QHash<QString, QString> notes = IssueGraph::refNotes(u"K-4"_s, g.problems);
    EXPECT_EQ(notes, (QHash<QString, QString>{
                         {u"k-3"_s, u"반대쪽이 비어 있습니다 — K-3의 `후행` 칸에 K-4를 적으세요"_s}}));
    const QHash<QString, QString> self = IssueGraph::refNotes(u"k-3"_s, g.problems);
    EXPECT_EQ(self.value(u"k-3"_s), u"자기 자신을 가리킵니다 — `후행` 칸에서 지우세요"_s);
    EXPECT_EQ(self.size(), 1); // K-3 is where K-4's relation is missing: no note to itself
    EXPECT_TRUE(IssueGraph::refNotes(u""_s, g.problems).isEmpty());
}

TEST(IssueGraph, ProblemTextsAndIds)
{
    // Building a cycle from no ids still works: the chain in the text is blank and the main id is
    // empty.
    EXPECT_EQ(Problem::makeCycle({}).message(), u"순환 의존:  — 이 사슬은 서로를 막아 영원히 안 풀립니다"_s);
    // The id joins the kind and the values that tell one problem from another. It also orders
    // problems of the same kind, so changing its form can change their order.
    EXPECT_EQ(Problem::makeCycle({u"A"_s, u"B"_s}).id(), u"cycle:A>B"_s);
    EXPECT_EQ(IssueGraph::primaryID(Problem::makeCycle({})), u""_s);
    EXPECT_EQ(Problem::makeDuplicate(u"X-1"_s, 3).id(), u"dup:X-1:3"_s);
    EXPECT_EQ(Problem::makeOneSided(u"a"_s, u"b"_s, u"c"_s, u"d"_s).id(), u"one:a:b:c:d"_s);
    EXPECT_EQ(Problem::makeSelfReference(u"a"_s, u"k"_s).id(), u"self:a:k"_s);
    EXPECT_EQ(Problem::makeMissing(u"a"_s, u"k"_s, u"r"_s).id(), u"missing:a:k:r"_s);
}

TEST(NaturalOrder, IgnoresCaseAndComparesDigitRunsByValue)
{
    EXPECT_TRUE(NaturalOrder::less(u"X-9", u"X-10"));
    EXPECT_TRUE(NaturalOrder::less(u"abc-3", u"ABC-4"));
    EXPECT_TRUE(NaturalOrder::less(u"ABC-2", u"abc-10"));
    EXPECT_TRUE(NaturalOrder::less(u"later", u"Waiting"));
    EXPECT_EQ(NaturalOrder::compare(u"Stage", u"stage"), 0);
    // Leading zeros do not count, so these two are equal. Code that needs a strict order of
    // distinct ids cannot rely on this comparison alone.
    EXPECT_EQ(NaturalOrder::compare(u"x-007", u"X-7"), 0);
    EXPECT_TRUE(NaturalOrder::less(u"a", u"a1"));
    // These runs are too long for a 64-bit integer, so they cannot be compared by converting them
    // to one.
    EXPECT_TRUE(NaturalOrder::less(u"99999999999999999999998", u"99999999999999999999999"));
}

// Random folders with cycles, duplicates, dangling and one-sided relations: the counts match a plain walk
// over the edges, each pair is one edge, and the problems come in case order, then by identity.
TEST(IssueGraph, RandomFoldersAgreeWithPlainWalks)
{
    std::mt19937 rng(7);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QStringList statuses = {u"todo"_s, u"done"_s, u""_s, u"doing"_s};
    const QList<Problem::Kind> caseOrder = {Problem::Kind::cycle, Problem::Kind::missing,
                                            Problem::Kind::duplicate, Problem::Kind::oneSided,
                                            Problem::Kind::selfReference};
    for (int round = 0; round < 60; ++round) {
        const int n = 2 + pick(40);
        const auto id = [](int k) { return (k % 2 ? u"ISS-"_s : u"iss-"_s) + QString::number(k); };
        QList<Input> inputs;
        for (int i = 0; i < n; ++i) {
            Input in;
            // One file in twenty draws a random number in place of its own, which can make a
            // duplicate and leave its own number without a file.
            in.id = id(pick(20) == 0 ? pick(n) : i);
            in.status = statuses[pick(statuses.size())];
            // Up to three relations each. The range runs two past the last file, so n and n + 1
            // name issues that do not exist.
            for (int r = pick(4); r > 0; --r)
                (pick(2) ? in.blockedBy : in.blocks).append({id(pick(n + 2)), pick(5) == 0});
            inputs.append(in);
        }
        const Graph g = IssueGraph::build(inputs, {}, {});
        SCOPED_TRACE(round);
        QSet<std::pair<QString, QString>> pairs;
        // Only unresolved relations block, so the walk below follows just these.
        QHash<QString, QStringList> open;
        for (const Edge& e : g.edges) {
            EXPECT_FALSE(pairs.contains({e.from, e.to}));
            pairs.insert({e.from, e.to});
            if (!e.resolved)
                open[e.from].append(e.to);
        }
        for (const IssueGraph::Node& node : g.nodes) {
            QSet<QString> seen;
            // Walks depth-first over the open relations. The seen set ends the walk on a cycle,
            // and the node itself is left out, so a cycle does not make an issue wait for itself.
            QStringList stack = open.value(node.key);
            while (!stack.isEmpty()) {
                const QString next = stack.takeLast();
                if (next != node.key && !seen.contains(next)) {
                    seen.insert(next);
                    stack += open.value(next);
                }
            }
            EXPECT_EQ(node.downstream, seen.size()) << node.key.toStdString();
            EXPECT_EQ(node.blocking, open.value(node.key).size()) << node.key.toStdString();
        }
        // Comparing neighbours is enough to prove the order of the whole list. Equal ids are
        // allowed.
        for (qsizetype i = 1; i < g.problems.size(); ++i) {
            const Problem& a = g.problems[i - 1];
            const Problem& b = g.problems[i];
            const auto ra = caseOrder.indexOf(a.kind);
            const auto rb = caseOrder.indexOf(b.kind);
            EXPECT_TRUE(ra < rb || (ra == rb && a.id() <= b.id())) << a.id().toStdString();
        }
    }
}

TEST(IssueGraph, RelationsFindTheirIssueWhateverTheCase)
{
    // ASCII ids and ids with letters beyond it (lowered by the Unicode rules, "Ä" to "ä").
    const Graph g = IssueGraph::build({file(u"Ärger-1"_s), file(u"Ab-2"_s, {{u"선행"_s, u"äRGER-1"_s}}),
                                       file(u"ab-3"_s, {{u"선행"_s, u"AB-2"_s}, {u"후행"_s, u"zz-4"_s}}),
                                       file(u"ZZ-4"_s), file(u"AB-2"_s)},
                                      {}, {});
    QStringList edges;
    for (const Edge& e : g.edges)
        edges << e.from + u'>' + e.to;
    // Relations match although the cell and the file spell the id in different case, and the keys
    // come out in lower case. The expected order is that in which the files declare them.
    EXPECT_EQ(edges, (QStringList{u"ärger-1>ab-2"_s, u"ab-2>ab-3"_s, u"ab-3>zz-4"_s}));
    // The second file of "ab-2" is a duplicate of the first, whatever its case.
    int duplicates = 0;
    for (const Problem& p : g.problems)
        duplicates += p.kind == Problem::Kind::duplicate;
    EXPECT_EQ(duplicates, 1);
}
