/*
 * Builds the dependency graph of a set of issues: nodes with readiness, layer depth and blocking
 * counts, edges from the blocking issue to the blocked one, and a sorted list of problems. Ids are
 * lowered to keys and numbered by position, relations become pairs of those numbers, and the walks
 * run over flat arrays made from the pairs. The build steps share member buffers and must run in
 * the order given in run, since each reads what earlier ones filled. The finished graph is
 * addressed by key again: it can be narrowed to one milestone or asked for the chain around an
 * issue. Problems carry their own wording, sort identity and the notes shown beside references.
 */
#include "IssueGraph.h"

#include "NaturalOrder.h"

#include <core/text/HorizontalSpace.h>
#include <core/text/KoreanParticle.h>

#include <QMap>
#include <QStringBuilder>
#include <algorithm>
#include <bit>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// White is not visited yet, gray is on the current walk's path, black is finished. An edge that
// meets a gray node closes a cycle; one that meets a black node cannot.
enum class Color { white, gray, black };

// What both sides wrote about one pair, joined by "or". If just one of byBlocked and byBlocker is
// set, only one of the two issues mentions the relation.
struct Declared {
    bool struck = false;
    bool byBlocked = false;
    bool byBlocker = false;
};

// Issues are numbered by their place in the order list, so the walks below hash no strings. Each node's
// successors lie in one flat array, [start[u], start[u + 1]), in the order the relations were given.
struct NodeEdges {
    // Holds one entry more than there are nodes, so the last node's range needs no special case
    // and a node without successors has two equal bounds.
    std::vector<int> start;
    std::vector<int> to;

    // A counting sort by first node. With n = 3 and edges (0,1), (2,0), (0,2) the counts give
    // start = [0,2,0,1], the running sum makes it [0,2,2,3], and `to` ends as [1,2,0]. Both
    // numbers of an edge must lie in 0..n-1, as they are used as indices unchecked.
    NodeEdges(int n, const std::vector<std::pair<int, int>>& edges)
        : start(size_t(n) + 1, 0), to(edges.size())
    {
        int* s = start.data();
        for (const auto& e : edges)
            ++s[e.first + 1];
        for (int i = 0; i < n; ++i)
            s[i + 1] += s[i];
        // The write positions advance in a copy, because `start` must keep the range bounds.
        // Placing the edges in input order is what preserves the given order within each node.
        std::vector<int> fill(start.begin(), start.end() - 1);
        int* f = fill.data();
        int* t = to.data();
        for (const auto& e : edges)
            t[f[e.first]++] = e.second;
    }
    int size() const { return int(start.size()) - 1; }
    int degree(int u) const { return start[size_t(u) + 1] - start[size_t(u)]; }
};

// The saved state of one node in a depth-first walk. The walks keep these in a vector instead of
// recursing, so a long chain of issues does not deepen the call stack.
struct Frame {
    int node;
    int next; // position in the flat array of the next successor to visit
};

// The key string of a cycle wherever it was entered: rotated to start at its smallest id.
QString normalized(const QStringList& cycle)
{
    if (cycle.isEmpty())
        return {};
    // Comparison is by plain string order. For [c, a, b] the smallest is at 1, so the parts [a, b]
    // and [c] join to "a>b>c", the same text that [a, b, c] gives.
    qsizetype smallest = 0;
    for (qsizetype i = 1; i < cycle.size(); ++i) {
        if (cycle[i] < cycle[smallest])
            smallest = i;
    }
    QStringList rotated = cycle.mid(smallest);
    rotated += cycle.mid(0, smallest);
    return rotated.join(u'>');
}

// Walks depth first from each unvisited node and records one cycle for each edge that leads back
// into the current path. Each cycle is listed from the node where the path was re-entered, without
// repeating that node at the end.
QList<QStringList> cycles(const QStringList& order, const NodeEdges& children)
{
    const int n = children.size();
    const int* start = children.start.data();
    const int* to = children.to.data();
    std::vector<Color> colors(size_t(n), Color::white);
    Color* color = colors.data();
    // The map is ordered by the rotated key, so the cycles come out in key order and not in the
    // order in which the walk met them.
    std::map<QString, QStringList> found;
    std::vector<int> path;
    std::vector<Frame> stack;
    for (int root = 0; root < n; ++root) {
        if (color[root] != Color::white)
            continue;
        color[root] = Color::gray;
        path.assign(1, root);
        stack.assign(1, {root, start[root]});
        while (!stack.empty()) {
            // This reference points into `stack` and may dangle once a frame is pushed, so nothing
            // below may use it after the push.
            Frame& frame = stack.back();
            if (frame.next < start[frame.node + 1]) {
                const int child = to[frame.next++];
                const Color c = color[child];
                // The child is on the path, so the path from it to the end is the cycle. With path
                // a, b, c and an edge from c to b, the cycle is [b, c].
                if (c == Color::gray) {
                    QStringList cycle;
                    for (auto it = std::find(path.begin(), path.end(), child); it != path.end(); ++it)
                        cycle.append(order[*it]);
                    found[normalized(cycle)] = cycle;
                } else if (c == Color::white) {
                    color[child] = Color::gray;
                    path.push_back(child);
                    stack.push_back({child, start[child]});
                }
            } else {
                // All successors are done. Blackening the node keeps later roots from walking it
                // again or taking it for part of their own path.
                color[frame.node] = Color::black;
                if (!path.empty() && path.back() == frame.node)
                    path.pop_back();
                stack.pop_back();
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
QList<int> layerDepthsOf(const NodeEdges& children)
{
    const int n = children.size();
    const int* start = children.start.data();
    const int* to = children.to.data();
    // One flag per edge, at the same position as in `to`. The passes below must skip exactly the
    // edges the walk marked, and a node pair would need a lookup to say the same.
    std::vector<char> backs(children.to.size(), 0);
    char* back = backs.data();
    std::vector<Color> colors(size_t(n), Color::white);
    Color* color = colors.data();
    std::vector<Frame> stack;
    for (int root = 0; root < n; ++root) {
        if (color[root] != Color::white)
            continue;
        color[root] = Color::gray;
        stack.assign(1, {root, start[root]});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < start[frame.node + 1]) {
                const int at = frame.next++;
                const int child = to[at];
                const Color c = color[child];
                // Leaving out every edge that returns to the current path makes the rest free of
                // cycles, which the counting pass below relies on to bring each count down to
                // zero.
                if (c == Color::gray) {
                    back[at] = 1;
                } else if (c == Color::white) {
                    color[child] = Color::gray;
                    stack.push_back({child, start[child]});
                }
            } else {
                color[frame.node] = Color::black;
                stack.pop_back();
            }
        }
    }
    // Counts only the edges that were kept; counting a marked one would leave its target waiting
    // for a predecessor that comes later.
    std::vector<int> indegrees(size_t(n), 0);
    int* indegree = indegrees.data();
    for (size_t e = 0; e < children.to.size(); ++e) {
        if (!back[e])
            ++indegree[to[e]];
    }
    QList<int> depths(n, 0);
    int* depth = depths.data();
    std::vector<int> queue;
    queue.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        if (indegree[k] == 0)
            queue.push_back(k);
    }
    // The queue grows while it is read. A node enters when its last kept predecessor has been
    // handled, so its depth is final by then. With a→b, b→c and a→c, c first gets 1 from a and
    // then 2 from b, and is queued only after b.
    for (size_t i = 0; i < queue.size(); ++i) {
        const int u = queue[i];
        for (int e = start[u]; e < start[u + 1]; ++e) {
            if (back[e])
                continue;
            const int c = to[e];
            depth[c] = std::max(depth[c], depth[u] + 1);
            if (--indegree[c] == 0)
                queue.push_back(c);
        }
    }
    if (queue.size() == size_t(n))
        return depths;
    // The walk reached a node exactly when it reached all its forward parents: its count is back at zero.
    // The rest sit one past their deepest reached parent.
    std::vector<int> best(size_t(n), -1);
    for (int u = 0; u < n; ++u) {
        if (indegree[u] != 0)
            continue;
        for (int e = start[u]; e < start[u + 1]; ++e) {
            if (!back[e])
                best[size_t(to[e])] = std::max(best[size_t(to[e])], depth[u]);
        }
    }
    for (int k = 0; k < n; ++k) {
        if (indegree[k] != 0)
            depth[k] = best[size_t(k)] + 1;
    }
    return depths;
}

// Each node's successors sorted by key, as the depth walk wants them.
NodeEdges sortedByKey(NodeEdges children, const QStringList& order)
{
    // The list was taken by value, so the caller's own copy keeps its successors in the order the
    // relations were written.
    const QString* keys = order.constData();
    for (int u = 0; u < children.size(); ++u) {
        if (children.degree(u) < 2)
            continue;
        // Only the node's own slice is reordered. The range bounds stay valid because no slice
        // changes its length.
        int* first = children.to.data() + children.start[size_t(u)];
        std::sort(first, first + children.degree(u), [keys](int a, int b) { return keys[a] < keys[b]; });
    }
    return children;
}

// Distinct issues reachable over `successors` from each node, the node itself never counted. Nodes on one
// cycle reach the same set, so the strongly connected parts are found once (Tarjan) and each part's set is
// the union of its members and the sets of the parts it leads to, as bits.
QList<int> reachableCounts(const NodeEdges& successors)
{
    const int n = successors.size();
    const int* start = successors.start.data();
    const int* to = successors.to.data();
    // `index` is the order of first visit, with -1 for not visited. `low` is the smallest such
    // number the node is known to reach among the open nodes, and `part` is the number of the
    // closed part it ended in.
    std::vector<int> indexes(size_t(n), -1);
    std::vector<int> lows(size_t(n), 0);
    std::vector<int> parts(size_t(n), -1);
    std::vector<char> onStacks(size_t(n), 0);
    int* index = indexes.data();
    int* low = lows.data();
    int* part = parts.data();
    char* onStack = onStacks.data();
    std::vector<int> open;
    open.reserve(size_t(n));
    // Members of each part, parts in the order Tarjan closes them: every part after the parts it leads to.
    std::vector<int> members;
    members.reserve(size_t(n));
    // Starts with 0 so that part p is always the members from partStart[p] up to partStart[p + 1].
    // The number of parts is therefore one less than the size.
    std::vector<int> partStart = {0};
    std::vector<Frame> calls;
    int counter = 0;
    for (int first = 0; first < n; ++first) {
        if (index[first] != -1)
            continue;
        index[first] = low[first] = counter++;
        open.push_back(first);
        onStack[first] = 1;
        calls.assign(1, {first, start[first]});
        while (!calls.empty()) {
            Frame& call = calls.back();
            const int v = call.node;
            if (call.next < start[v + 1]) {
                const int w = to[call.next++];
                // An unvisited successor gets its own frame and is finished before v goes on. The
                // push may move the frames, so the loop fetches the top one again instead of going
                // on with `call`.
                if (index[w] == -1) {
                    index[w] = low[w] = counter++;
                    open.push_back(w);
                    onStack[w] = 1;
                    calls.push_back({w, start[w]});
                } else if (onStack[w]) {
                    // Only a node still on the open stack can share a part with v. One that is
                    // visited but off the stack lies in a closed part, and using its number would
                    // wrongly lower v's.
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            // Nothing v reaches leads to an earlier open node, so v is the first visited node of
            // its part, and the part is everything on the open stack from v upwards.
            if (low[v] == index[v]) {
                const int p = int(partStart.size()) - 1;
                int w = -1;
                // Pops down to and including v, so a node on no cycle becomes a part of one
                // member.
                do {
                    w = open.back();
                    open.pop_back();
                    onStack[w] = 0;
                    part[w] = p;
                    members.push_back(w);
                } while (w != v);
                partStart.push_back(int(members.size()));
            }
            calls.pop_back();
            if (!calls.empty()) {
                // A finished node passes its low number up here, as a return from a recursive call
                // would. Without it a parent could not learn that a deeper node leads back above
                // it.
                const int parent = calls.back().node;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    const size_t partCount = partStart.size() - 1;
    // Rounded up to whole 64-bit words: 64 nodes need 1 word, 65 need 2.
    const size_t words = (size_t(n) + 63) / 64;
    // One row of bits per part, so memory grows with parts times nodes. For 6400 issues without
    // cycles that is 6400 rows of 100 words, about 5 MB.
    std::vector<quint64> bits(partCount * words, 0);
    QList<int> counts(n, 0);
    int* count = counts.data();
    // Parts are taken in closing order, so the row of each part this one leads to is already
    // complete. Any other order could merge rows that are only half filled.
    for (size_t p = 0; p < partCount; ++p) {
        quint64* mine = bits.data() + p * words;
        const int* begin = members.data() + partStart[p];
        const int* end = members.data() + partStart[p + 1];
        for (const int* u = begin; u != end; ++u) {
            // Node 70 is bit 6 of word 1. Setting a bit twice changes nothing, so an issue reached
            // by several ways is counted once.
            mine[*u / 64] |= quint64(1) << (*u % 64);
            for (int e = start[*u]; e < start[*u + 1]; ++e) {
                const int w = to[e];
                // An edge inside the part adds nothing, since all of the part's members set their
                // own bits.
                if (size_t(part[w]) == p)
                    continue;
                const quint64* theirs = bits.data() + size_t(part[w]) * words;
                for (size_t i = 0; i < words; ++i)
                    mine[i] |= theirs[i];
            }
        }
        int reached = 0;
        for (size_t i = 0; i < words; ++i)
            reached += std::popcount(mine[i]);
        // The row includes the node itself, hence minus one. With a→b, b→a and b→c, the part of a
        // and b holds three bits, so both get 2, while c gets 0.
        for (const int* u = begin; u != end; ++u)
            count[*u] = reached - 1;
    }
    return counts;
}

// `used`: the milestone key of every node, in node order.
QStringList milestones(const QStringList& used, const QStringList& boardOrder)
{
    // Board titles are compared by milestone key, and when several reduce to the same key the
    // first one sets the place.
    QStringList board;
    QSet<QString> boardSet;
    for (const QString& title : boardOrder) {
        const QString key = IssueGraph::milestoneKey(title);
        if (key.isEmpty() || boardSet.contains(key))
            continue;
        boardSet.insert(key);
        board.append(key);
    }
    QSet<QString> usedSet;
    QStringList extras;
    QSet<QString> extraSet;
    for (qsizetype i = 0; i < used.size(); ++i) {
        const QString& milestone = used.at(i);
        // Runs of one milestone are common: each run is looked up once.
        if (i > 0 && milestone == used.at(i - 1))
            continue;
        usedSet.insert(milestone);
        // The empty key of issues without a milestone does enter usedSet, but neither list takes
        // it, so it never appears in the result.
        if (!milestone.isEmpty() && !boardSet.contains(milestone) && !extraSet.contains(milestone)) {
            extraSet.insert(milestone);
            extras.append(milestone);
        }
    }
    // Milestones the board does not know have no given place, so they are put in natural order;
    // equal ones stay in node order.
    std::stable_sort(extras.begin(), extras.end(),
                     [](const QString& a, const QString& b) { return NaturalOrder::less(a, b); });
    QStringList result;
    // Board milestones come first, then the others, and those no issue uses are dropped. A board
    // of [B, A] with issues in A and C gives [A, C].
    for (const QString& name : std::as_const(board) + extras) {
        if (usedSet.contains(name))
            result.append(name);
    }
    return result;
}

int rank(IssueGraph::Problem::Kind kind)
{
    using K = IssueGraph::Problem::Kind;
    // The smaller number is listed first. The last kind leaves the switch for the return below, so
    // every path returns a value.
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

// An id's key: the id in lower case. Ids are nearly always ASCII, lowered here without the Unicode
// tables; any other id is lowered by Qt.
QString lowerKey(const QString& id)
{
    const QChar* chars = id.constData();
    const qsizetype size = id.size();
    bool upper = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        // One character outside ASCII hands the whole id to Qt, so an id is never lowered partly
        // by one rule and partly by the other.
        if (c >= 0x80)
            return id.toLower();
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    // An id already in lower case is returned as it is, sharing its text instead of allocating a
    // new string.
    if (!upper)
        return id;
    // The buffer starts with undefined content, so the loop below must write every position,
    // including characters that do not change.
    QString key(size, Qt::Uninitialized);
    QChar* out = key.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        // Upper and lower case ASCII letters lie 32 apart: 'A' is 65 and 'a' is 97. The range test
        // leaves digits and signs alone.
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return key;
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
    // The relation cells are passed on as written, not normalised. A missing row arrives as an
    // empty optional, which refDetails accepts by its signature.
    input.blockedBy = IssueDocument::refDetails(doc.rawValue(IssueDocument::predecessorKeys()));
    input.blocks = IssueDocument::refDetails(doc.rawValue(IssueDocument::successorKeys()));
    // Keeps the key name this file really uses, so that a problem can point to the row as its
    // reader sees it. The fixed name only stands in when the file has no such row.
    input.blockedByKey = doc.key(IssueDocument::predecessorKeys()).value_or(u"선행"_s);
    input.blocksKey = doc.key(IssueDocument::successorKeys()).value_or(u"후행"_s);
    return input;
}

QString milestoneKey(const QString& milestone)
{
    const QStringView t = HorizontalSpace::trimmed(milestone);
    // Separators are tried in this order, not by their place in the text. "v1 (beta) · later" is
    // cut at " · " and gives "v1 (beta)", because the bracket comes last in the list. Each one
    // includes a leading space, so "v1(beta)" stays whole.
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
    // Maps each key to its position. `order` should hold a key once, since both this map and the
    // result have a single entry per key.
    QHash<QString, int> indexOf;
    indexOf.reserve(order.size());
    for (int i = 0; i < order.size(); ++i)
        indexOf.insert(order[i], i);
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < order.size(); ++i) {
        for (const QString& c : children.value(order[i])) {
            // A child outside `order` is skipped. Callers may pass relations that lead out of the
            // set being laid out, and those must not influence its depths.
            const auto it = indexOf.constFind(c);
            if (it != indexOf.constEnd())
                edges.emplace_back(i, *it);
        }
    }
    const QList<int> depths = layerDepthsOf(sortedByKey(NodeEdges(int(order.size()), edges), order));
    QHash<QString, int> result;
    result.reserve(order.size());
    for (int i = 0; i < order.size(); ++i)
        result.insert(order[i], depths[i]);
    return result;
}

namespace {

// One build, step by step. The steps share the buffers below, which all live until the graph is done, as
// they did when this was one function: freeing them sooner lets the allocator give the top of the heap
// back and fetch it again on every build, which costs more than the build itself.
class GraphBuild {
public:
    // Only references are kept, and the build stores pointers into these lists as well, so both
    // must outlive the run and stay unchanged during it.
    GraphBuild(const QList<Input>& inputs, const QList<BoardRow>& boardRows)
        : inputs(inputs), boardRows(boardRows)
    {}

    Graph run(const QStringList& milestoneOrder)
    {
        numberIssues();
        readRelations();
        mergePairs();
        makeNodes();
        linkEdges();
        // Two views of the relations: `successors` holds every pair, resolved or not, and serves
        // layers and cycles; `open` holds only the pairs that still block and serves the counts.
        const NodeEdges successors(n, pairs);
        const NodeEdges open(n, openPairs);
        rankNodes(successors, open);
        appendCycles(successors);
        sortProblems();
        graph.problems = std::move(problems);
        // milestoneKeys covers isolated issues too, so a milestone whose issues have no relations
        // is still listed.
        graph.milestones = milestones(milestoneKeys, milestoneOrder);
        // A member is not moved by a plain return, so the move is spelled out. It empties the
        // builder, which is therefore good for one run only.
        return std::move(graph);
    }

private:
    // What each issue's node is made of, kept by reference until it is known which list the node goes in.
    struct Source {
        // The pointers lead into the caller's inputs and board rows. `input` is null for an issue
        // known only from the board, and `files` counts the files that gave the same id.
        const QString* id;
        const QString* title;
        const QString* status;
        const QString* milestone;
        Kind kind;
        const Input* input;
        int files;
    };

    // One relation as one side wrote it. `from` is the blocking issue and `to` the blocked one,
    // whichever of them wrote it; byBlocked tells that it came from the blocked issue's file.
    struct Written {
        int from;
        int to;
        bool struck;
        bool byBlocked;
    };

    // Issue files first, then the board's rows no file has; each id numbered by its place in `order`. An
    // id given by more than one file is a problem.
    void numberIssues()
    {
        indexOf.reserve(inputs.size() + boardRows.size());
        const qsizetype most = inputs.size() + boardRows.size();
        sources.reserve(size_t(most));
        order.reserve(most);

        for (const Input& input : inputs) {
            QString key = lowerKey(input.id);
            // An issue without an id cannot be referred to, so it gets neither a number nor a
            // node.
            if (key.isEmpty())
                continue;
            const auto it = indexOf.constFind(key);
            // The first file with an id provides the node. Later ones only raise the count, and
            // their relations are not read, because readRelations goes through `sources`.
            if (it != indexOf.constEnd()) {
                ++sources[size_t(*it)].files;
                continue;
            }
            // The number is taken before the append, so it equals the key's position. `order` and
            // `sources` must always grow together for one index to serve both.
            indexOf.insert(key, int(order.size()));
            order.append(std::move(key));
            sources.push_back(
                {&input.id, &input.title, &input.status, &input.milestone, Kind::file, &input, 1});
        }
        for (const BoardRow& row : boardRows) {
            QString key = lowerKey(row.id);
            // A file wins over a board row with the same id, and of several rows with one id the
            // first is used.
            if (key.isEmpty() || indexOf.contains(key))
                continue;
            indexOf.insert(key, int(order.size()));
            order.append(std::move(key));
            // A row without a title shows its id instead. A board row has no relation cells, hence
            // the null input.
            sources.push_back({&row.id, row.title.isEmpty() ? &row.id : &row.title, &row.status,
                               &row.milestone, Kind::boardOnly, nullptr, 1});
        }
        n = int(order.size());
        // Done after all files are counted, so three files with one id give a single problem with
        // the count 3.
        for (const Source& source : sources) {
            if (source.files > 1)
                problems.append(Problem::makeDuplicate(*source.id, source.files));
        }
    }

    // Every relation as written, in order; a reference to the issue itself or to no known issue is a
    // problem instead.
    void readRelations()
    {
        // An upper limit for the reservation: references that turn into problems are counted as
        // well.
        qsizetype refCount = 0;
        for (const Input& input : inputs)
            refCount += input.blockedBy.size() + input.blocks.size();
        written.reserve(size_t(refCount));
        for (int i = 0; i < n; ++i) {
            const Input* in = sources[size_t(i)].input;
            if (!in)
                continue;
            // The entry names the blocker, so it becomes `from`. If issue 12 lists 7 here, the
            // relation runs from 7 to 12 and is marked as written by the blocked side.
            for (const IssueDocument::Ref& ref : in->blockedBy) {
                const QString r = lowerKey(ref.id);
                const auto it = indexOf.constFind(r);
                // Must come before the lookup result is used: an issue's own key is always known,
                // so a self reference would otherwise be stored as an edge from the issue to
                // itself.
                if (r == order[i])
                    problems.append(Problem::makeSelfReference(in->id, in->blockedByKey));
                else if (it == indexOf.constEnd())
                    problems.append(Problem::makeMissing(in->id, in->blockedByKey, ref.id));
                else
                    written.push_back({*it, i, ref.struck, true});
            }
            // The opposite direction: this issue is the blocker and the entry names the blocked
            // one.
            for (const IssueDocument::Ref& ref : in->blocks) {
                const QString r = lowerKey(ref.id);
                const auto it = indexOf.constFind(r);
                if (r == order[i])
                    problems.append(Problem::makeSelfReference(in->id, in->blocksKey));
                else if (it == indexOf.constEnd())
                    problems.append(Problem::makeMissing(in->id, in->blocksKey, ref.id));
                else
                    written.push_back({i, *it, ref.struck, false});
            }
        }
    }

    // Each related pair once, in order of first declaration, with what both sides wrote about it. Pairs
    // are matched per issue with plain arrays, not hashed.
    void mergePairs()
    {
        const size_t w = written.size();
        // The relations grouped by their predecessor, each group in writing order.
        groupStart.assign(size_t(n) + 1, 0);
        // The same counting sort as in NodeEdges, except that it places relation numbers, so each
        // group can lead back to the full record.
        for (const Written& r : written)
            ++groupStart[size_t(r.from) + 1];
        for (int i = 0; i < n; ++i)
            groupStart[size_t(i) + 1] += groupStart[size_t(i)];
        grouped.resize(w);
        {
            std::vector<int> fill(groupStart.begin(), groupStart.end() - 1);
            for (size_t r = 0; r < w; ++r)
                grouped[size_t(fill[size_t(written[r].from)]++)] = int(r);
        }
        // firstOf[r]: the first relation written for r's pair; within a group, firstSeen[to] holds it.
        firstOf.resize(w);
        firstSeen.assign(size_t(n), -1);
        merged.resize(w);
        for (int i = 0; i < n; ++i) {
            for (int g = groupStart[size_t(i)]; g < groupStart[size_t(i) + 1]; ++g) {
                const int r = grouped[size_t(g)];
                const Written& rel = written[size_t(r)];
                int& first = firstSeen[size_t(rel.to)];
                // A group is read in writing order, so the number kept is the lowest one written
                // for this pair.
                if (first == -1)
                    first = r;
                firstOf[size_t(r)] = first;
                // Everything said about the pair is gathered in the slot of its first relation;
                // slots of later ones keep their defaults and are passed over below. A strike on
                // either side counts for the pair.
                Declared& d = merged[size_t(first)];
                d.struck = d.struck || rel.struck;
                d.byBlocked = d.byBlocked || rel.byBlocked;
                d.byBlocker = d.byBlocker || !rel.byBlocked;
            }
            // Clears only the entries this group touched. Refilling the whole array for each issue
            // would cost nodes times nodes.
            for (int g = groupStart[size_t(i)]; g < groupStart[size_t(i) + 1]; ++g)
                firstSeen[size_t(written[size_t(grouped[size_t(g)])].to)] = -1;
        }
        pairs.reserve(w);
        declared.reserve(w);
        for (size_t r = 0; r < w; ++r) {
            // Only a pair's first relation passes, so pairs[e] and declared[e] describe the same
            // pair. When 12 names 7 as predecessor and 7 names 12 as successor, two relations
            // become one pair with both flags set.
            if (firstOf[r] != int(r))
                continue;
            pairs.push_back({written[r].from, written[r].to});
            declared.push_back(merged[r]);
        }

        // Serves only to size the list. It may be too high, since linkEdges reports one-sided
        // pairs only between two files.
        qsizetype oneSided = 0;
        for (const Declared& d : declared)
            oneSided += d.byBlocked != d.byBlocker;
        problems.reserve(problems.size() + oneSided);
    }

    // Each node is made once, in the list it ends in: issues on at least one edge, or the isolated ones.
    void makeNodes()
    {
        related.assign(size_t(n), 0);
        for (const auto& [from, to] : pairs)
            related[size_t(from)] = related[size_t(to)] = 1;
        const qsizetype relatedCount = std::count(related.begin(), related.end(), 1);
        // Needed for more than speed: `nodes` keeps pointers to the elements, and a list that grew
        // beyond its reserved size would move them. The counts are exact, so neither list grows
        // while it is filled.
        graph.nodes.reserve(relatedCount);
        graph.isolatedNodes.reserve(n - relatedCount);
        nodes.resize(static_cast<size_t>(n));
        milestoneKeys.reserve(n);
        // Neighbouring issues mostly share their status and milestone: each is read once per run of equals.
        QString lastStatus;
        // The cached values start as the results for empty text, so a first issue without status
        // or milestone finds valid ones.
        IssueStatus lastParsed = IssueStatus::parse(lastStatus);
        QString lastMilestone;
        QString lastMilestoneKey = milestoneKey(lastMilestone);
        for (int i = 0; i < n; ++i) {
            const Source& source = sources[size_t(i)];
            Node& node = (related[size_t(i)] ? graph.nodes : graph.isolatedNodes).emplaceBack();
            nodes[size_t(i)] = &node;
            node.id = *source.id;
            // The key is the lowered id used for matching; the id beside it keeps the spelling of
            // its file or board row.
            node.key = order.at(i);
            node.title = *source.title;
            if (*source.status != lastStatus) {
                lastStatus = *source.status;
                lastParsed = IssueStatus::parse(lastStatus);
            }
            node.status = lastParsed;
            if (*source.milestone != lastMilestone) {
                lastMilestone = *source.milestone;
                lastMilestoneKey = milestoneKey(lastMilestone);
            }
            node.milestone = lastMilestoneKey;
            // Added for each node in numbering order, whichever of the two lists the node went to.
            milestoneKeys.append(lastMilestoneKey);
            node.kind = source.kind;
        }
    }

    // The graph's edges, each node's unresolved predecessors, the one-sided problems, and the pairs still
    // open.
    void linkEdges()
    {
        // Each node's list of blocking predecessors is sized once.
        resolvedAt.resize(pairs.size());
        blockers.assign(size_t(n), 0);
        for (size_t e = 0; e < pairs.size(); ++e) {
            // A relation no longer blocks once it is struck or its blocker has reached a terminal
            // status. The statuses come from makeNodes, which must therefore have run.
            resolvedAt[e] = declared[e].struck || nodes[size_t(pairs[e].first)]->status.isTerminal();
            if (!resolvedAt[e])
                ++blockers[size_t(pairs[e].second)];
        }
        for (int i = 0; i < n; ++i) {
            if (blockers[size_t(i)] > 0)
                nodes[size_t(i)]->unresolved.reserve(blockers[size_t(i)]);
        }
        graph.edges.reserve(qsizetype(pairs.size()));
        openPairs.reserve(pairs.size());
        for (size_t e = 0; e < pairs.size(); ++e) {
            const auto [from, to] = pairs[e];
            const Declared d = declared[e];
            const Node& fromNode = *nodes[size_t(from)];
            Node& toNode = *nodes[size_t(to)];
            const bool resolved = resolvedAt[e];
            // Resolved relations stay in the graph as edges; they are left out only of the open
            // pairs and the unresolved lists.
            graph.edges.append({order.at(from), order.at(to), d.struck, resolved, d.byBlocked, d.byBlocker});
            // Only two files can both write a relation. A board-only issue could never supply its
            // side, and it has no input to read the key name from, so this test also guards the
            // dereferences below.
            if (fromNode.kind == Kind::file && toNode.kind == Kind::file && d.byBlocked != d.byBlocker) {
                // Only the blocker wrote it, so the entry is missing in the blocked issue. If 7
                // lists 12 as its successor and 12 says nothing, the problem points to 12 and its
                // predecessor row.
                if (!d.byBlocked)
                    problems.append(Problem::makeOneSided(fromNode.id, toNode.id, toNode.id,
                                                          sources[size_t(to)].input->blockedByKey));
                else
                    problems.append(Problem::makeOneSided(fromNode.id, toNode.id, fromNode.id,
                                                          sources[size_t(from)].input->blocksKey));
            }
            if (!resolved) {
                openPairs.push_back({from, to});
                // Stores the id as written, not the key, unlike the ends of the edges.
                toNode.unresolved.append(fromNode.id);
            }
        }
    }

    // Readiness, how many issues each one blocks now and downstream, and its layer.
    void rankNodes(const NodeEdges& successors, const NodeEdges& open)
    {
        // Counts over open relations only, so the walk does not pass beyond a resolved one.
        downstream = reachableCounts(open);
        // Uses all relations, so an issue does not change its layer when a predecessor is
        // finished.
        depths = layerDepthsOf(sortedByKey(successors, order));
        for (int i = 0; i < n; ++i) {
            Node& node = *nodes[size_t(i)];
            // Tested first: an issue with a terminal status is settled even if some of its
            // predecessors are still open.
            if (node.status.isTerminal())
                node.readiness = Readiness::settled;
            else
                node.readiness = node.unresolved.isEmpty() ? Readiness::ready : Readiness::blocked;
            // Direct open successors only, while `downstream` also counts the indirect ones. In an
            // open chain 1→2→3, issue 1 gets blocking 1, downstream 2 and depth 0.
            node.blocking = open.degree(i);
            node.downstream = downstream.at(i);
            node.depth = depths.at(i);
        }
    }

    void appendCycles(const NodeEdges& successors)
    {
        for (const QStringList& cycle : cycles(order, successors)) {
            QStringList ids;
            // The walk returns keys; problems show ids, so each key is traced back to its node's
            // spelling.
            for (const QString& key : cycle)
                ids.append(nodes[size_t(indexOf.value(key))]->id);
            problems.append(Problem::makeCycle(ids));
        }
    }

    // Sorted by rank and identity through their indices, so no problem is copied while sorting; the
    // writing order breaks ties, as a stable sort would.
    void sortProblems()
    {
        problemIds.reserve(size_t(problems.size()));
        keys.reserve(size_t(problems.size()));
        for (qsizetype i = 0; i < problems.size(); ++i) {
            const Problem& problem = problems.at(i);
            problemIds.push_back(problem.id());
            // The key only views the text held in problemIds, so that list has to keep its strings
            // until the sort is over.
            keys.push_back({rank(problem.kind), i, problemIds.back()});
        }
        std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
            if (a.rank != b.rank)
                return a.rank < b.rank;
            // Ids are compared as plain text, so a number 10 comes before a 2 here. The original
            // position settles equal ids, since std::sort alone promises no order for them.
            const int c = a.id.compare(b.id);
            return c != 0 ? c < 0 : a.index < b.index;
        });
        // Each problem moved once to its place, following the permutation's cycles, so no second list is
        // made.
        placed.assign(keys.size(), 0);
        for (size_t j = 0; j < keys.size(); ++j) {
            if (placed[j])
                continue;
            Problem first = std::move(problems[qsizetype(j)]);
            size_t k = j;
            // keys[k].index is the old position of the problem that belongs at k. With indices [2,
            // 0, 1], the first problem is set aside, the third moves to 0, the second to 2, and
            // the saved one lands at 1. A problem already in its place skips the loop and is
            // simply put back.
            while (size_t(keys[k].index) != j) {
                problems[qsizetype(k)] = std::move(problems[keys[k].index]);
                placed[k] = 1;
                k = size_t(keys[k].index);
            }
            problems[qsizetype(k)] = std::move(first);
            // Marks the place as final. Starting again from a place already filled would move its
            // problem a second time.
            placed[k] = 1;
        }
    }

    // `index` is the position before sorting; it breaks ties and later tells where to fetch the
    // problem from.
    struct SortKey {
        int rank;
        qsizetype index;
        QStringView id;
    };

    const QList<Input>& inputs;
    const QList<BoardRow>& boardRows;
    int n = 0;
    QHash<QString, int> indexOf;
    std::vector<Source> sources;
    QStringList order;
    QList<Problem> problems;
    std::vector<Written> written;
    std::vector<int> groupStart;
    std::vector<int> grouped;
    std::vector<int> firstOf;
    std::vector<int> firstSeen;
    std::vector<Declared> merged;
    std::vector<std::pair<int, int>> pairs;
    std::vector<Declared> declared;
    std::vector<char> related;
    Graph graph;
    // Points into graph.nodes and graph.isolatedNodes, indexed by issue number. Neither list may
    // grow or be shared while these pointers are in use.
    std::vector<Node*> nodes;
    QStringList milestoneKeys;
    std::vector<char> resolvedAt;
    std::vector<int> blockers;
    std::vector<std::pair<int, int>> openPairs;
    QList<int> downstream;
    QList<int> depths;
    std::vector<QString> problemIds;
    std::vector<SortKey> keys;
    std::vector<char> placed;
};

} // namespace

Graph build(const QList<Input>& inputs, const QList<BoardRow>& boardRows, const QStringList& milestoneOrder)
{
    return GraphBuild(inputs, boardRows).run(milestoneOrder);
}

Graph scoped(const Graph& graph, const std::optional<QString>& milestone)
{
    // No milestone, or an empty one, means the whole graph.
    if (!milestone || milestone->isEmpty())
        return graph;
    QSet<QString> inside;
    for (const Node& node : graph.nodes) {
        // Nodes hold the shortened milestone key, so the argument has to be in that form, as in
        // the graph's own milestone list.
        if (node.milestone == *milestone)
            inside.insert(node.key);
    }
    // Only issues with relations were looked at, so a milestone with none of them shows the whole
    // graph instead of an empty one.
    if (inside.isEmpty())
        return graph;
    // Adds direct neighbours only. `inside` stays unchanged during the loop, so neighbours of
    // neighbours are not drawn in: with a→b→c and only a in the milestone, the scope is a and b.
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
        // Marks a neighbour from outside the milestone; readyCount and blockedCount leave such
        // nodes out.
        copy.context = !inside.contains(node.key);
        result.nodes.append(copy);
        order.append(node.key);
    }
    QHash<QString, QStringList> children;
    for (const Edge& edge : graph.edges) {
        // An edge is kept only when both ends are, so no edge in the result leads to a node that
        // is not there.
        if (scope.contains(edge.from) && scope.contains(edge.to)) {
            result.edges.append(edge);
            children[edge.from].append(edge.to);
        }
    }
    // Layers are worked out again for the part that is left. With a→b→c and only c in the
    // milestone, b moves from depth 1 to 0. Readiness and blocking counts are copied and still
    // refer to the whole graph.
    const QHash<QString, int> depths = layerDepths(order, children);
    for (Node& node : result.nodes)
        node.depth = depths.value(node.key, 0);
    // These stay as in the whole graph and are not narrowed to the milestone.
    result.problems = graph.problems;
    result.isolatedNodes = graph.isolatedNodes;
    result.milestones = graph.milestones;
    return result;
}

QSet<QString> Graph::chain(const QString& id) const
{
    const QString key = id.toLower();
    // Only issues with relations are searched, so an isolated or unknown id gives an empty set,
    // not a set with itself.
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
    // First all ancestors, then all descendants, never turning round. With a→b, b→c and d→c, the
    // chain of b is a, b, c; d is left out because it is only another predecessor of c.
    for (const QHash<QString, QStringList>* direction : {&predecessors, &successors}) {
        QSet<QString> seen = {key};
        QStringList stack = direction->value(key);
        while (!stack.isEmpty()) {
            const QString next = stack.takeLast();
            // Ends the walk on cycles and keeps a node with several routes to it from being
            // expanded twice.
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
    // Counts neither context nodes nor isolated issues, which lie in a list of their own.
    return int(std::count_if(nodes.begin(), nodes.end(),
                             [](const Node& n) { return !n.context && n.readiness == Readiness::ready; }));
}

int Graph::blockedCount() const
{
    // Settled issues appear neither here nor in readyCount, so the two need not add up to the
    // number of nodes.
    return int(std::count_if(nodes.begin(), nodes.end(),
                             [](const Node& n) { return !n.context && n.readiness == Readiness::blocked; }));
}

Problem Problem::makeCycle(const QStringList& ids)
{
    Problem p;
    p.kind = Kind::cycle;
    // Lists each issue once; the return to the first is added only when the message is built.
    p.cycle = ids;
    return p;
}

Problem Problem::makeMissing(const QString& from, const QString& key, const QString& ref)
{
    Problem p;
    p.kind = Kind::missing;
    p.from = from;
    p.key = key;
    // The reference keeps the spelling of the cell, as there is no known issue to take an id from.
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
    // One of `from` and `to`: the issue whose file lacks the entry, with missingKey naming the row
    // where it belongs.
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
        // Repeats the first id at the end so the loop is visible: 7 and 9 read as 7 → 9 → 7. The
        // copy leaves the stored cycle unchanged.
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
    // Each kind has its own prefix, so problems of different kinds never share an id. A reference
    // to 99 in issue 12 gives "missing:12:", then the key, then ":99".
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
        // value(0) returns an empty string for an empty cycle, where indexing would be invalid.
        return problem.cycle.value(0);
    case Problem::Kind::missing:
        return problem.from;
    case Problem::Kind::oneSided:
        // The issue whose file needs the entry, which may be either end of the relation.
        return problem.missingIn;
    case Problem::Kind::selfReference:
    case Problem::Kind::duplicate:
        break;
    }
    return problem.issueID;
}

QHash<QString, QString> refNotes(const QString& issueID, const QList<Problem>& problems)
{
    // Keyed by the lowered id of the issue the note is about, so a lookup must lower its id as
    // well.
    QHash<QString, QString> notes;
    const QString me = issueID.toLower();
    if (me.isEmpty())
        return notes;
    for (const Problem& p : problems) {
        if (p.kind == Problem::Kind::selfReference && p.issueID.toLower() == me) {
            notes[me] = u"자기 자신을 가리킵니다 — `"_s + p.key + u"` 칸에서 지우세요"_s;
        } else if (p.kind == Problem::Kind::oneSided && (p.from.toLower() == me || p.to.toLower() == me)) {
            const QString other = p.missingIn.toLower();
            // When the entry is missing in this very issue there is no reference here to annotate.
            // If 12 names 7 and 7 is silent, the notes for 12 hold one under 7, and the notes for
            // 7 hold none from this problem.
            if (other != me)
                notes[other] = u"반대쪽이 비어 있습니다 — "_s + p.missingIn + u"의 `"_s + p.missingKey +
                               u"` 칸에 "_s + KoreanParticle::join(issueID, KoreanParticle::Particle::reul) +
                               u" 적으세요"_s;
        }
    }
    return notes;
}

} // namespace IssueGraph
