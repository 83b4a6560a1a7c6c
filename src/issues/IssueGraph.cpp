#include "IssueGraph.h"

#include "NaturalOrder.h"

#include <core/HorizontalSpace.h>

#include <QMap>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

enum class Color { white, gray, black };

struct Declared {
    bool struck = false;
    bool byBlocked = false;
    bool byBlocker = false;
};

QString pairKey(const QString& from, const QString& to)
{
    return from + u'>' + to;
}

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

QList<QStringList> cycles(const QStringList& order, const QHash<QString, QStringList>& children)
{
    QHash<QString, Color> color;
    for (const QString& key : order)
        color.insert(key, Color::white);
    std::map<QString, QStringList> found;
    struct Frame {
        QString key;
        qsizetype next;
    };
    for (const QString& root : order) {
        if (color.value(root) != Color::white)
            continue;
        color[root] = Color::gray;
        QStringList path = {root};
        QList<Frame> stack = {{root, 0}};
        while (!stack.isEmpty()) {
            const Frame frame = stack.takeLast();
            const QStringList kids = children.value(frame.key);
            if (frame.next < kids.size()) {
                const QString& child = kids[frame.next];
                stack.append({frame.key, frame.next + 1});
                const Color c = color.value(child, Color::white);
                if (c == Color::gray) {
                    const QStringList cycle = path.mid(path.indexOf(child));
                    found[normalized(cycle)] = cycle;
                } else if (c == Color::white) {
                    color[child] = Color::gray;
                    path.append(child);
                    stack.append({child, 0});
                }
            } else {
                color[frame.key] = Color::black;
                if (!path.isEmpty() && path.last() == frame.key)
                    path.removeLast();
            }
        }
    }
    QList<QStringList> result;
    for (const auto& [key, cycle] : found)
        result.append(cycle);
    return result;
}

QSet<QString> backEdges(const QStringList& order, const QHash<QString, QStringList>& children)
{
    QHash<QString, Color> color;
    for (const QString& key : order)
        color.insert(key, Color::white);
    QSet<QString> back;
    struct Frame {
        QString key;
        qsizetype next;
    };
    QHash<QString, QStringList> sorted;
    const auto kidsOf = [&](const QString& key) -> const QStringList& {
        auto it = sorted.find(key);
        if (it == sorted.end()) {
            QStringList kids = children.value(key);
            std::sort(kids.begin(), kids.end());
            it = sorted.insert(key, kids);
        }
        return *it;
    };
    for (const QString& root : order) {
        if (color.value(root) != Color::white)
            continue;
        color[root] = Color::gray;
        QList<Frame> stack = {{root, 0}};
        while (!stack.isEmpty()) {
            const Frame frame = stack.takeLast();
            const QStringList& kids = kidsOf(frame.key);
            if (frame.next < kids.size()) {
                const QString child = kids[frame.next];
                stack.append({frame.key, frame.next + 1});
                const Color c = color.value(child, Color::white);
                if (c == Color::gray) {
                    back.insert(pairKey(frame.key, child));
                } else if (c == Color::white) {
                    color[child] = Color::gray;
                    stack.append({child, 0});
                }
            } else {
                color[frame.key] = Color::black;
            }
        }
    }
    return back;
}

// Distinct issues reachable from `start`, the start itself never counted. Keys are numbered by their
// position in the order list and `seen` is stamped per call, so the walk hashes no strings.
int reachableCount(int start, const QList<QList<int>>& successors, QList<int>& seen, int stamp)
{
    seen[start] = stamp;
    QList<int> stack = successors[start];
    int count = 0;
    while (!stack.isEmpty()) {
        const int next = stack.takeLast();
        if (seen[next] == stamp)
            continue;
        seen[next] = stamp;
        ++count;
        stack += successors[next];
    }
    return count;
}

QStringList milestones(const QStringList& order, const QHash<QString, IssueGraph::Node>& nodes,
                       const QStringList& boardOrder)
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
    for (const QString& key : order) {
        const QString& milestone = nodes[key].milestone;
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
    const QSet<QString> back = backEdges(order, children);
    QHash<QString, QStringList> kids;
    QHash<QString, QStringList> parents;
    for (const QString& k : order) {
        for (const QString& c : children.value(k)) {
            if (back.contains(pairKey(k, c)))
                continue;
            kids[k].append(c);
            parents[c].append(k);
        }
    }
    QHash<QString, int> indegree;
    QHash<QString, int> depth;
    for (const QString& k : order) {
        indegree.insert(k, int(parents.value(k).size()));
        depth.insert(k, 0);
    }
    QStringList queue;
    QSet<QString> reached;
    for (const QString& k : order) {
        if (indegree.value(k) == 0) {
            queue.append(k);
            reached.insert(k);
        }
    }
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const QString u = queue[i];
        QStringList sortedKids = kids.value(u);
        std::sort(sortedKids.begin(), sortedKids.end());
        for (const QString& c : std::as_const(sortedKids)) {
            depth[c] = std::max(depth.value(c, 0), depth.value(u) + 1);
            const int remaining = indegree.value(c, 1) - 1;
            indegree[c] = remaining;
            if (remaining == 0) {
                queue.append(c);
                reached.insert(c);
            }
        }
    }
    for (const QString& k : order) {
        if (reached.contains(k))
            continue;
        int best = -1;
        for (const QString& p : parents.value(k)) {
            if (reached.contains(p))
                best = std::max(best, depth.value(p));
        }
        depth[k] = best + 1;
    }
    return depth;
}

Graph build(const QList<Input>& inputs, const QList<BoardRow>& boardRows, const QStringList& milestoneOrder)
{
    QHash<QString, Node> nodes;
    QHash<QString, Input> inputByKey;
    QHash<QString, int> fileCount;
    QStringList order;
    QList<Problem> problems;

    for (const Input& input : inputs) {
        const QString key = input.id.toLower();
        if (key.isEmpty())
            continue;
        if (nodes.contains(key)) {
            fileCount[key] = fileCount.value(key, 1) + 1;
            continue;
        }
        inputByKey.insert(key, input);
        order.append(key);
        Node node;
        node.id = input.id;
        node.key = key;
        node.title = input.title;
        node.status = IssueStatus::parse(input.status);
        node.milestone = milestoneKey(input.milestone);
        node.kind = Kind::file;
        nodes.insert(key, node);
    }
    for (const BoardRow& row : boardRows) {
        const QString key = row.id.toLower();
        if (key.isEmpty() || nodes.contains(key))
            continue;
        order.append(key);
        Node node;
        node.id = row.id;
        node.key = key;
        node.title = row.title.isEmpty() ? row.id : row.title;
        node.status = IssueStatus::parse(row.status);
        node.milestone = milestoneKey(row.milestone);
        node.kind = Kind::boardOnly;
        nodes.insert(key, node);
    }
    for (const QString& key : order) {
        if (fileCount.contains(key))
            problems.append(Problem::makeDuplicate(nodes[key].id, fileCount[key]));
    }

    QHash<QString, Declared> declared;
    QList<std::pair<QString, QString>> pairs;
    const auto note = [&](const QString& from, const QString& to, bool struck, bool byBlocked) {
        const QString k = pairKey(from, to);
        auto it = declared.find(k);
        if (it != declared.end()) {
            it->struck = it->struck || struck;
            it->byBlocked = it->byBlocked || byBlocked;
            it->byBlocker = it->byBlocker || !byBlocked;
            return;
        }
        pairs.append({from, to});
        declared.insert(k, {struck, byBlocked, !byBlocked});
    };
    for (const QString& key : order) {
        const auto in = inputByKey.constFind(key);
        if (in == inputByKey.constEnd())
            continue;
        for (const IssueDocument::Ref& ref : in->blockedBy) {
            const QString r = ref.id.toLower();
            if (r == key)
                problems.append(Problem::makeSelfReference(in->id, in->blockedByKey));
            else if (!nodes.contains(r))
                problems.append(Problem::makeMissing(in->id, in->blockedByKey, ref.id));
            else
                note(r, key, ref.struck, true);
        }
        for (const IssueDocument::Ref& ref : in->blocks) {
            const QString r = ref.id.toLower();
            if (r == key)
                problems.append(Problem::makeSelfReference(in->id, in->blocksKey));
            else if (!nodes.contains(r))
                problems.append(Problem::makeMissing(in->id, in->blocksKey, ref.id));
            else
                note(key, r, ref.struck, false);
        }
    }

    Graph graph;
    for (const auto& [from, to] : std::as_const(pairs)) {
        const Declared d = declared.value(pairKey(from, to));
        const Node& fromNode = nodes[from];
        const Node& toNode = nodes[to];
        graph.edges.append(
            {from, to, d.struck, d.struck || fromNode.status.isTerminal(), d.byBlocked, d.byBlocker});
        if (fromNode.kind == Kind::file && toNode.kind == Kind::file && d.byBlocked != d.byBlocker) {
            if (!d.byBlocked)
                problems.append(Problem::makeOneSided(fromNode.id, toNode.id, toNode.id,
                                                      inputByKey.value(to).blockedByKey));
            else
                problems.append(Problem::makeOneSided(fromNode.id, toNode.id, fromNode.id,
                                                      inputByKey.value(from).blocksKey));
        }
    }

    QHash<QString, QStringList> successors;
    QHash<QString, QList<qsizetype>> incoming;
    for (qsizetype i = 0; i < graph.edges.size(); ++i) {
        const Edge& edge = graph.edges[i];
        successors[edge.from].append(edge.to);
        incoming[edge.to].append(i);
    }
    QHash<QString, int> indexOf;
    for (int i = 0; i < order.size(); ++i)
        indexOf.insert(order[i], i);
    QList<QList<int>> openByIndex(order.size());
    for (const Edge& edge : std::as_const(graph.edges)) {
        if (!edge.resolved)
            openByIndex[indexOf.value(edge.from)].append(indexOf.value(edge.to));
    }
    QList<int> seen(order.size(), -1);
    for (int i = 0; i < order.size(); ++i) {
        const QString& key = order[i];
        Node& node = nodes[key];
        for (qsizetype e : incoming.value(key)) {
            const Edge& edge = graph.edges[e];
            if (!edge.resolved && nodes.contains(edge.from))
                node.unresolved.append(nodes[edge.from].id);
        }
        if (node.status.isTerminal())
            node.readiness = Readiness::settled;
        else
            node.readiness = node.unresolved.isEmpty() ? Readiness::ready : Readiness::blocked;
        node.blocking = int(openByIndex[i].size());
        node.downstream = reachableCount(i, openByIndex, seen, i);
    }

    const QHash<QString, int> depths = layerDepths(order, successors);
    for (auto it = depths.begin(); it != depths.end(); ++it) {
        if (nodes.contains(it.key()))
            nodes[it.key()].depth = it.value();
    }

    for (const QStringList& cycle : cycles(order, successors)) {
        QStringList ids;
        for (const QString& key : cycle) {
            if (nodes.contains(key))
                ids.append(nodes[key].id);
        }
        problems.append(Problem::makeCycle(ids));
    }

    QSet<QString> related;
    for (const Edge& edge : std::as_const(graph.edges)) {
        related.insert(edge.from);
        related.insert(edge.to);
    }
    for (const QString& key : order)
        (related.contains(key) ? graph.nodes : graph.isolatedNodes).append(nodes[key]);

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

    graph.milestones = milestones(order, nodes, milestoneOrder);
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
    switch (kind) {
    case Kind::cycle:
        return u"cycle:"_s + cycle.join(u'>');
    case Kind::missing:
        return u"missing:"_s + from + u':' + key + u':' + ref;
    case Kind::oneSided:
        return u"one:"_s + from + u':' + to + u':' + missingIn + u':' + missingKey;
    case Kind::selfReference:
        return u"self:"_s + issueID + u':' + key;
    case Kind::duplicate:
        break;
    }
    return u"dup:"_s + issueID + u':' + QString::number(count);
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
