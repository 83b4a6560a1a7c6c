#include "IssueGraph.h"

#include "NaturalOrder.h"

#include <core/HorizontalSpace.h>

#include <QMap>
#include <QStringBuilder>
#include <algorithm>
#include <bit>
#include <map>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

enum class Color { white, gray, black };

struct Declared {
    bool struck = false;
    bool byBlocked = false;
    bool byBlocker = false;
};

// Issues are numbered by their place in the order list, so the walks below hash no strings.
using AdjacencyLists = QList<QList<int>>;

// The key string of a cycle wherever it was entered: rotated to start at its smallest id.
QString normalized(const QStringList& cycle)
{
    if (cycle.isEmpty())
        return {};
    qsizetype smallest = 0;
    for (qsizetype i = 1; i < cycle.size(); ++i) {
        if (cycle[i] < cycle[smallest])
            smallest = i;
    }
    QStringList rotated = cycle.mid(smallest);
    rotated += cycle.mid(0, smallest);
    return rotated.join(u'>');
}

QList<QStringList> cycles(const QStringList& order, const AdjacencyLists& children)
{
    const qsizetype n = order.size();
    QList<Color> color(n, Color::white);
    std::map<QString, QStringList> found;
    struct Frame {
        int node;
        qsizetype next;
    };
    QList<int> path;
    QList<Frame> stack;
    for (int root = 0; root < n; ++root) {
        if (color[root] != Color::white)
            continue;
        color[root] = Color::gray;
        path = {root};
        stack = {{root, 0}};
        while (!stack.isEmpty()) {
            const Frame frame = stack.takeLast();
            const QList<int>& kids = children[frame.node];
            if (frame.next < kids.size()) {
                const int child = kids[frame.next];
                stack.append({frame.node, frame.next + 1});
                const Color c = color[child];
                if (c == Color::gray) {
                    QStringList cycle;
                    for (qsizetype i = path.indexOf(child); i < path.size(); ++i)
                        cycle.append(order[path[i]]);
                    found[normalized(cycle)] = cycle;
                } else if (c == Color::white) {
                    color[child] = Color::gray;
                    path.append(child);
                    stack.append({child, 0});
                }
            } else {
                color[frame.node] = Color::black;
                if (!path.isEmpty() && path.last() == frame.node)
                    path.removeLast();
            }
        }
    }
    QList<QStringList> result;
    for (const auto& [key, cycle] : found)
        result.append(cycle);
    return result;
}

// Longest-path layer depths; `children` lists each node's successors sorted by key, so the back edges
// that break cycles are the same whatever order the relations were written in.
QList<int> layerDepthsOf(const AdjacencyLists& children)
{
    const qsizetype n = children.size();
    QList<QList<bool>> back(n);
    for (qsizetype i = 0; i < n; ++i)
        back[i].resize(children[i].size(), false);
    QList<Color> color(n, Color::white);
    struct Frame {
        int node;
        qsizetype next;
    };
    QList<Frame> stack;
    for (int root = 0; root < n; ++root) {
        if (color[root] != Color::white)
            continue;
        color[root] = Color::gray;
        stack = {{root, 0}};
        while (!stack.isEmpty()) {
            const Frame frame = stack.takeLast();
            const QList<int>& kids = children[frame.node];
            if (frame.next < kids.size()) {
                const int child = kids[frame.next];
                stack.append({frame.node, frame.next + 1});
                const Color c = color[child];
                if (c == Color::gray) {
                    back[frame.node][frame.next] = true;
                } else if (c == Color::white) {
                    color[child] = Color::gray;
                    stack.append({child, 0});
                }
            } else {
                color[frame.node] = Color::black;
            }
        }
    }
    QList<int> indegree(n, 0);
    AdjacencyLists parents(n);
    for (int k = 0; k < n; ++k) {
        for (qsizetype j = 0; j < children[k].size(); ++j) {
            if (back[k][j])
                continue;
            ++indegree[children[k][j]];
            parents[children[k][j]].append(k);
        }
    }
    QList<int> depth(n, 0);
    QList<int> queue;
    queue.reserve(n);
    for (int k = 0; k < n; ++k) {
        if (indegree[k] == 0)
            queue.append(k);
    }
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const int u = queue[i];
        for (qsizetype j = 0; j < children[u].size(); ++j) {
            if (back[u][j])
                continue;
            const int c = children[u][j];
            depth[c] = std::max(depth[c], depth[u] + 1);
            if (--indegree[c] == 0)
                queue.append(c);
        }
    }
    // The walk reached a node exactly when it reached all its forward parents: its count is back at zero.
    const auto reached = [&indegree](int k) { return indegree[k] == 0; };
    for (int k = 0; k < n; ++k) {
        if (reached(k))
            continue;
        int best = -1;
        for (int p : std::as_const(parents[k])) {
            if (reached(p))
                best = std::max(best, depth[p]);
        }
        depth[k] = best + 1;
    }
    return depth;
}

// Each node's successors sorted by key, as the depth walk wants them.
AdjacencyLists sortedByKey(AdjacencyLists children, const QStringList& order)
{
    for (QList<int>& kids : children)
        std::sort(kids.begin(), kids.end(), [&](int a, int b) { return order[a] < order[b]; });
    return children;
}

// Distinct issues reachable over `successors` from each node, the node itself never counted. Nodes on one
// cycle reach the same set, so the strongly connected parts are found once (Tarjan) and each part's set is
// the union of its members and the sets of the parts it leads to, as bits.
QList<int> reachableCounts(const AdjacencyLists& successors)
{
    const qsizetype n = successors.size();
    QList<int> index(n, -1);
    QList<int> low(n, 0);
    QList<int> part(n, -1);
    QList<bool> onStack(n, false);
    QList<int> open;
    QList<QList<int>> parts; // in the order Tarjan closes them: every part after the parts it leads to
    struct Frame {
        int node;
        qsizetype next;
    };
    QList<Frame> calls;
    int counter = 0;
    for (int start = 0; start < n; ++start) {
        if (index[start] != -1)
            continue;
        index[start] = low[start] = counter++;
        open.append(start);
        onStack[start] = true;
        calls = {{start, 0}};
        while (!calls.isEmpty()) {
            const int v = calls.last().node;
            const qsizetype next = calls.last().next;
            if (next < successors[v].size()) {
                ++calls.last().next;
                const int w = successors[v][next];
                if (index[w] == -1) {
                    index[w] = low[w] = counter++;
                    open.append(w);
                    onStack[w] = true;
                    calls.append({w, 0});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            if (low[v] == index[v]) {
                QList<int> members;
                int w = -1;
                do {
                    w = open.takeLast();
                    onStack[w] = false;
                    part[w] = int(parts.size());
                    members.append(w);
                } while (w != v);
                parts.append(std::move(members));
            }
            calls.removeLast();
            if (!calls.isEmpty()) {
                const int parent = calls.last().node;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    const qsizetype words = (n + 63) / 64;
    std::vector<quint64> bits(size_t(parts.size() * words), 0);
    QList<int> counts(n, 0);
    for (qsizetype p = 0; p < parts.size(); ++p) {
        quint64* mine = bits.data() + p * words;
        for (int u : std::as_const(parts[p])) {
            mine[u / 64] |= quint64(1) << (u % 64);
            for (int w : successors[u]) {
                if (part[w] == p)
                    continue;
                const quint64* theirs = bits.data() + qsizetype(part[w]) * words;
                for (qsizetype i = 0; i < words; ++i)
                    mine[i] |= theirs[i];
            }
        }
        int count = 0;
        for (qsizetype i = 0; i < words; ++i)
            count += std::popcount(mine[i]);
        for (int u : std::as_const(parts[p]))
            counts[u] = count - 1;
    }
    return counts;
}

QStringList milestones(const QList<IssueGraph::Node>& nodes, const QStringList& boardOrder)
{
    QStringList board;
    QSet<QString> boardSet;
    for (const QString& title : boardOrder) {
        const QString key = IssueGraph::milestoneKey(title);
        if (key.isEmpty() || boardSet.contains(key))
            continue;
        boardSet.insert(key);
        board.append(key);
    }
    QSet<QString> used;
    QStringList extras;
    QSet<QString> extraSet;
    for (const IssueGraph::Node& node : nodes) {
        const QString& milestone = node.milestone;
        used.insert(milestone);
        if (!milestone.isEmpty() && !boardSet.contains(milestone) && !extraSet.contains(milestone)) {
            extraSet.insert(milestone);
            extras.append(milestone);
        }
    }
    std::stable_sort(extras.begin(), extras.end(),
                     [](const QString& a, const QString& b) { return NaturalOrder::less(a, b); });
    QStringList result;
    for (const QString& name : std::as_const(board) + extras) {
        if (used.contains(name))
            result.append(name);
    }
    return result;
}

int rank(IssueGraph::Problem::Kind kind)
{
    using K = IssueGraph::Problem::Kind;
    switch (kind) {
    case K::cycle:
        return 0;
    case K::missing:
        return 1;
    case K::duplicate:
        return 2;
    case K::oneSided:
        return 3;
    case K::selfReference:
        break;
    }
    return 4;
}

} // namespace

namespace IssueGraph {

Input Input::from(const IssueDocument& doc)
{
    Input input;
    input.id = doc.id;
    input.title = doc.title;
    input.status = doc.status().value_or(QString());
    input.milestone = doc.value(IssueDocument::milestoneKeys()).value_or(QString());
    input.blockedBy = IssueDocument::refDetails(doc.rawValue(IssueDocument::predecessorKeys()));
    input.blocks = IssueDocument::refDetails(doc.rawValue(IssueDocument::successorKeys()));
    input.blockedByKey = doc.key(IssueDocument::predecessorKeys()).value_or(u"선행"_s);
    input.blocksKey = doc.key(IssueDocument::successorKeys()).value_or(u"후행"_s);
    return input;
}

QString milestoneKey(const QString& milestone)
{
    const QStringView t = HorizontalSpace::trimmed(milestone);
    for (QStringView separator :
         {QStringView(u" · "), QStringView(u" — "), QStringView(u" – "), QStringView(u" (")}) {
        const qsizetype at = t.indexOf(separator);
        if (at >= 0)
            return HorizontalSpace::trimmed(t.left(at)).toString();
    }
    return t.toString();
}

QHash<QString, int> layerDepths(const QStringList& order, const QHash<QString, QStringList>& children)
{
    QHash<QString, int> indexOf;
    indexOf.reserve(order.size());
    for (int i = 0; i < order.size(); ++i)
        indexOf.insert(order[i], i);
    AdjacencyLists kids(order.size());
    for (int i = 0; i < order.size(); ++i) {
        for (const QString& c : children.value(order[i])) {
            const auto it = indexOf.constFind(c);
            if (it != indexOf.constEnd())
                kids[i].append(*it);
        }
    }
    const QList<int> depths = layerDepthsOf(sortedByKey(std::move(kids), order));
    QHash<QString, int> result;
    result.reserve(order.size());
    for (int i = 0; i < order.size(); ++i)
        result.insert(order[i], depths[i]);
    return result;
}

Graph build(const QList<Input>& inputs, const QList<BoardRow>& boardRows, const QStringList& milestoneOrder)
{
    QHash<QString, int> indexOf;
    indexOf.reserve(inputs.size() + boardRows.size());
    QList<Node> nodes;
    QList<const Input*> inputOf;
    QList<int> fileCount;
    QStringList order;
    QList<Problem> problems;
    const qsizetype most = inputs.size() + boardRows.size();
    nodes.reserve(most);
    inputOf.reserve(most);
    fileCount.reserve(most);
    order.reserve(most);

    const auto add = [&](const QString& id, const QString& key, const QString& title, const QString& status,
                         const QString& milestone, Kind kind, const Input* input) {
        indexOf.insert(key, int(order.size()));
        order.append(key);
        Node node;
        node.id = id;
        node.key = key;
        node.title = title;
        node.status = IssueStatus::parse(status);
        node.milestone = milestoneKey(milestone);
        node.kind = kind;
        nodes.append(std::move(node));
        inputOf.append(input);
        fileCount.append(1);
    };
    for (const Input& input : inputs) {
        const QString key = input.id.toLower();
        if (key.isEmpty())
            continue;
        const auto it = indexOf.constFind(key);
        if (it != indexOf.constEnd()) {
            ++fileCount[*it];
            continue;
        }
        add(input.id, key, input.title, input.status, input.milestone, Kind::file, &input);
    }
    for (const BoardRow& row : boardRows) {
        const QString key = row.id.toLower();
        if (key.isEmpty() || indexOf.contains(key))
            continue;
        add(row.id, key, row.title.isEmpty() ? row.id : row.title, row.status, row.milestone, Kind::boardOnly,
            nullptr);
    }
    const int n = int(order.size());
    for (int i = 0; i < n; ++i) {
        if (fileCount[i] > 1)
            problems.append(Problem::makeDuplicate(nodes[i].id, fileCount[i]));
    }

    // Each related pair once, in order of first declaration, with what both sides wrote about it.
    QHash<quint64, qsizetype> pairAt;
    QList<std::pair<int, int>> pairs;
    QList<Declared> declared;
    const auto note = [&](int from, int to, bool struck, bool byBlocked) {
        const quint64 k = (quint64(quint32(from)) << 32) | quint32(to);
        const auto it = pairAt.constFind(k);
        if (it != pairAt.constEnd()) {
            Declared& d = declared[*it];
            d.struck = d.struck || struck;
            d.byBlocked = d.byBlocked || byBlocked;
            d.byBlocker = d.byBlocker || !byBlocked;
            return;
        }
        pairAt.insert(k, pairs.size());
        pairs.append({from, to});
        declared.append({struck, byBlocked, !byBlocked});
    };
    for (int i = 0; i < n; ++i) {
        const Input* in = inputOf[i];
        if (!in)
            continue;
        for (const IssueDocument::Ref& ref : in->blockedBy) {
            const QString r = ref.id.toLower();
            const auto it = indexOf.constFind(r);
            if (r == order[i])
                problems.append(Problem::makeSelfReference(in->id, in->blockedByKey));
            else if (it == indexOf.constEnd())
                problems.append(Problem::makeMissing(in->id, in->blockedByKey, ref.id));
            else
                note(*it, i, ref.struck, true);
        }
        for (const IssueDocument::Ref& ref : in->blocks) {
            const QString r = ref.id.toLower();
            const auto it = indexOf.constFind(r);
            if (r == order[i])
                problems.append(Problem::makeSelfReference(in->id, in->blocksKey));
            else if (it == indexOf.constEnd())
                problems.append(Problem::makeMissing(in->id, in->blocksKey, ref.id));
            else
                note(i, *it, ref.struck, false);
        }
    }

    qsizetype oneSided = 0;
    for (const Declared& d : std::as_const(declared))
        oneSided += d.byBlocked != d.byBlocker;
    problems.reserve(problems.size() + oneSided);

    Graph graph;
    graph.edges.reserve(pairs.size());
    AdjacencyLists successors(n);
    AdjacencyLists open(n);
    QList<bool> related(n, false);
    for (qsizetype e = 0; e < pairs.size(); ++e) {
        const auto [from, to] = pairs[e];
        const Declared d = declared[e];
        const Node& fromNode = nodes[from];
        const Node& toNode = nodes[to];
        const bool resolved = d.struck || fromNode.status.isTerminal();
        graph.edges.append({order[from], order[to], d.struck, resolved, d.byBlocked, d.byBlocker});
        if (fromNode.kind == Kind::file && toNode.kind == Kind::file && d.byBlocked != d.byBlocker) {
            if (!d.byBlocked)
                problems.append(
                    Problem::makeOneSided(fromNode.id, toNode.id, toNode.id, inputOf[to]->blockedByKey));
            else
                problems.append(
                    Problem::makeOneSided(fromNode.id, toNode.id, fromNode.id, inputOf[from]->blocksKey));
        }
        successors[from].append(to);
        if (!resolved) {
            open[from].append(to);
            nodes[to].unresolved.append(fromNode.id);
        }
        related[from] = related[to] = true;
    }

    const QList<int> downstream = reachableCounts(open);
    const QList<int> depths = layerDepthsOf(sortedByKey(successors, order));
    for (int i = 0; i < n; ++i) {
        Node& node = nodes[i];
        if (node.status.isTerminal())
            node.readiness = Readiness::settled;
        else
            node.readiness = node.unresolved.isEmpty() ? Readiness::ready : Readiness::blocked;
        node.blocking = int(open[i].size());
        node.downstream = downstream[i];
        node.depth = depths[i];
    }

    for (const QStringList& cycle : cycles(order, successors)) {
        QStringList ids;
        for (const QString& key : cycle)
            ids.append(nodes[indexOf.value(key)].id);
        problems.append(Problem::makeCycle(ids));
    }

    // Sorted by rank and identity through their indices, so no problem is copied while sorting.
    QList<std::pair<int, QString>> keys;
    keys.reserve(problems.size());
    for (const Problem& problem : std::as_const(problems))
        keys.append({rank(problem.kind), problem.id()});
    QList<qsizetype> sorted(problems.size());
    std::iota(sorted.begin(), sorted.end(), qsizetype(0));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    graph.problems.reserve(problems.size());
    for (qsizetype i : std::as_const(sorted))
        graph.problems.append(std::move(problems[i]));

    graph.milestones = milestones(nodes, milestoneOrder);
    const qsizetype relatedCount = std::count(related.begin(), related.end(), true);
    graph.nodes.reserve(relatedCount);
    graph.isolatedNodes.reserve(n - relatedCount);
    for (int i = 0; i < n; ++i)
        (related[i] ? graph.nodes : graph.isolatedNodes).append(std::move(nodes[i]));
    return graph;
}

Graph scoped(const Graph& graph, const std::optional<QString>& milestone)
{
    if (!milestone || milestone->isEmpty())
        return graph;
    QSet<QString> inside;
    for (const Node& node : graph.nodes) {
        if (node.milestone == *milestone)
            inside.insert(node.key);
    }
    if (inside.isEmpty())
        return graph;
    QSet<QString> scope = inside;
    for (const Edge& edge : graph.edges) {
        if (inside.contains(edge.from))
            scope.insert(edge.to);
        if (inside.contains(edge.to))
            scope.insert(edge.from);
    }
    Graph result;
    QStringList order;
    for (const Node& node : graph.nodes) {
        if (!scope.contains(node.key))
            continue;
        Node copy = node;
        copy.context = !inside.contains(node.key);
        result.nodes.append(copy);
        order.append(node.key);
    }
    QHash<QString, QStringList> children;
    for (const Edge& edge : graph.edges) {
        if (scope.contains(edge.from) && scope.contains(edge.to)) {
            result.edges.append(edge);
            children[edge.from].append(edge.to);
        }
    }
    const QHash<QString, int> depths = layerDepths(order, children);
    for (Node& node : result.nodes)
        node.depth = depths.value(node.key, 0);
    result.problems = graph.problems;
    result.isolatedNodes = graph.isolatedNodes;
    result.milestones = graph.milestones;
    return result;
}

QSet<QString> Graph::chain(const QString& id) const
{
    const QString key = id.toLower();
    const bool known = std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) { return n.key == key; });
    if (!known)
        return {};
    QHash<QString, QStringList> predecessors;
    QHash<QString, QStringList> successors;
    for (const Edge& edge : edges) {
        predecessors[edge.to].append(edge.from);
        successors[edge.from].append(edge.to);
    }
    // Each direction walks with its own visited set: on a cycle through the start, the ancestors already
    // hold the nodes the descendant walk must still pass through to reach what lies beyond the cycle.
    QSet<QString> result = {key};
    for (const QHash<QString, QStringList>* direction : {&predecessors, &successors}) {
        QSet<QString> seen = {key};
        QStringList stack = direction->value(key);
        while (!stack.isEmpty()) {
            const QString next = stack.takeLast();
            if (seen.contains(next))
                continue;
            seen.insert(next);
            result.insert(next);
            stack += direction->value(next);
        }
    }
    return result;
}

QStringList Graph::isolated() const
{
    QStringList ids;
    for (const Node& node : isolatedNodes)
        ids.append(node.id);
    return ids;
}

int Graph::readyCount() const
{
    return int(std::count_if(nodes.begin(), nodes.end(),
                             [](const Node& n) { return !n.context && n.readiness == Readiness::ready; }));
}

int Graph::blockedCount() const
{
    return int(std::count_if(nodes.begin(), nodes.end(),
                             [](const Node& n) { return !n.context && n.readiness == Readiness::blocked; }));
}

Problem Problem::makeCycle(const QStringList& ids)
{
    Problem p;
    p.kind = Kind::cycle;
    p.cycle = ids;
    return p;
}

Problem Problem::makeMissing(const QString& from, const QString& key, const QString& ref)
{
    Problem p;
    p.kind = Kind::missing;
    p.from = from;
    p.key = key;
    p.ref = ref;
    return p;
}

Problem Problem::makeOneSided(const QString& from, const QString& to, const QString& missingIn,
                              const QString& missingKey)
{
    Problem p;
    p.kind = Kind::oneSided;
    p.from = from;
    p.to = to;
    p.missingIn = missingIn;
    p.missingKey = missingKey;
    return p;
}

Problem Problem::makeSelfReference(const QString& id, const QString& key)
{
    Problem p;
    p.kind = Kind::selfReference;
    p.issueID = id;
    p.key = key;
    return p;
}

Problem Problem::makeDuplicate(const QString& id, int count)
{
    Problem p;
    p.kind = Kind::duplicate;
    p.issueID = id;
    p.count = count;
    return p;
}

QString Problem::message() const
{
    switch (kind) {
    case Kind::cycle: {
        QStringList ids = cycle;
        if (!ids.isEmpty())
            ids.append(ids.first());
        return u"순환 의존: "_s + ids.join(u" → "_s) + u" — 이 사슬은 서로를 막아 영원히 안 풀립니다"_s;
    }
    case Kind::missing:
        return u"없는 이슈 참조: "_s + from + u"의 `"_s + key + u"`에 적힌 "_s + ref +
               u" — 파일도 보드 행도 없습니다"_s;
    case Kind::oneSided:
        return u"한쪽만 적힌 관계: "_s + from + u" → "_s + to + u" — "_s + missingIn + u"의 `"_s +
               missingKey + u"` 칸에 반대쪽이 없습니다"_s;
    case Kind::selfReference:
        return u"자기 참조: "_s + issueID + u"의 `"_s + key + u"` 칸이 자기 자신을 가리킵니다"_s;
    case Kind::duplicate:
        break;
    }
    return u"같은 번호 파일 "_s + QString::number(count) + u"개: "_s + issueID +
           u" — 그래프엔 하나만 그려집니다"_s;
}

QString Problem::id() const
{
    // Built with one allocation each: the sort of a large folder's problems makes one per problem.
    switch (kind) {
    case Kind::cycle:
        return QStringView(u"cycle:") % cycle.join(u'>');
    case Kind::missing:
        return QStringView(u"missing:") % from % u':' % key % u':' % ref;
    case Kind::oneSided:
        return QStringView(u"one:") % from % u':' % to % u':' % missingIn % u':' % missingKey;
    case Kind::selfReference:
        return QStringView(u"self:") % issueID % u':' % key;
    case Kind::duplicate:
        break;
    }
    return QStringView(u"dup:") % issueID % u':' % QString::number(count);
}

QString primaryID(const Problem& problem)
{
    switch (problem.kind) {
    case Problem::Kind::cycle:
        return problem.cycle.value(0);
    case Problem::Kind::missing:
        return problem.from;
    case Problem::Kind::oneSided:
        return problem.missingIn;
    case Problem::Kind::selfReference:
    case Problem::Kind::duplicate:
        break;
    }
    return problem.issueID;
}

QHash<QString, QString> refNotes(const QString& issueID, const QList<Problem>& problems)
{
    QHash<QString, QString> notes;
    const QString me = issueID.toLower();
    if (me.isEmpty())
        return notes;
    for (const Problem& p : problems) {
        if (p.kind == Problem::Kind::selfReference && p.issueID.toLower() == me) {
            notes[me] = u"자기 자신을 가리킵니다 — `"_s + p.key + u"` 칸에서 지우세요"_s;
        } else if (p.kind == Problem::Kind::oneSided && (p.from.toLower() == me || p.to.toLower() == me)) {
            const QString other = p.missingIn.toLower();
            if (other != me)
                notes[other] = u"반대쪽이 비어 있습니다 — "_s + p.missingIn + u"의 `"_s + p.missingKey +
                               u"` 칸에 "_s + issueID + u"를 적으세요"_s;
        }
    }
    return notes;
}

} // namespace IssueGraph
