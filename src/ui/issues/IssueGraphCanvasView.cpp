/*
 * Draws a laid-out issue graph as cards joined by relation lines, and answers which card lies
 * under a point and what to say about it. The constructor does the work that depends on the layout
 * alone: it picks the links to draw, routes the back edges around the cards and files the cards
 * under vertical strips. paint() then takes a visible rectangle, gathers the lines in view into
 * one path per look, strokes those and puts the cards on top. Card texts are measured when a card
 * is first painted and kept. Hit testing uses the same strips as painting, so both depend on the
 * constructor's indexes matching the layout.
 */
#include "IssueGraphCanvasView.h"

#include "IssueGraphStatusStyle.h"
#include "IssueStatusStyle.h"
#include "WrappedTitle.h"
#include "ui/kit/ViewStyle.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using IssueGraph::Kind;
using IssueGraph::Readiness;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// Strips merely narrow down which cards are looked at. Another width would change the cost of a
// lookup, not the picture.
constexpr double stripWidth = 286;

// Maps an x to its strip and clamps to the ends, so points outside the picture still give a usable
// index: x = 600 gives floor(2.09) = 2, x = -40 gives 0. With a count of 0 it still returns 0, so
// callers check for an empty list before indexing.
int stripOf(double x, int count)
{
    return std::clamp(int(std::floor(x / stripWidth)), 0, std::max(count - 1, 0));
}

// A cubic curve stays inside the hull of its control points, so the box takes in a.x + c and b.x -
// c. For ends at x = 0 and 10, c is 18 and the box runs from -8 to 18. The 4 points above and
// below cover the arrowhead, and they give a level line some height, without which
// QRectF::intersects would report no overlap.
QRectF segmentBounds(const QPointF& a, const QPointF& b)
{
    // The same bend as in forwardPath() and paint(). If one of them changes alone, curves get
    // culled while part of them is still in view.
    const double c = std::max(0.45 * (b.x() - a.x()), 18.0);
    const double left = std::min({a.x(), b.x(), b.x() - c});
    const double right = std::max({a.x(), b.x(), a.x() + c});
    return QRectF(QPointF(left, std::min(a.y(), b.y()) - 4), QPointF(right, std::max(a.y(), b.y()) + 4));
}

// Bounds for the plain curve of backwardPath(), using the same k. They reach k to the right, where
// the curve bulges, and need just a small margin on the left.
QRectF backwardBounds(const QPointF& f, const QPointF& l)
{
    const double k = std::max(0.4 * std::abs(l.y() - f.y()), 40.0);
    return QRectF(QPointF(std::min(f.x(), l.x()) - 6, std::min(f.y(), l.y()) - 4),
                  QPointF(std::max(f.x(), l.x()) + k, std::max(f.y(), l.y()) + 4));
}

// The card fonts, made once: every card of every frame uses them.
struct CardFonts {
    QFont id;
    QFont small;
    QFontMetricsF idMetrics;
    QFontMetricsF smallMetrics;
};

const CardFonts& cardFonts()
{
    // Built on the first call and kept for the life of the process, so a later change in what
    // ViewStyle::font returns does not reach the cards.
    static const CardFonts fonts = [] {
        QFont id = ViewStyle::font(FontRole::captionMono);
        id.setWeight(QFont::DemiBold);
        const QFont small = ViewStyle::font(FontRole::caption2);
        return CardFonts{id, small, QFontMetricsF(id), QFontMetricsF(small)};
    }();
    return fonts;
}

// A back edge's way: out of the source card's right side, along the gap right of its column, through a
// free band between rows to the gap right of the target's column, and into the target's right side. Its
// ends stand a quarter of the card's height below the top, above where forward edges meet the sides.
constexpr double backLeg = 20;
// Space kept between a back edge's band and whatever stands in the columns it crosses, before any
// shift is applied.
constexpr double backClearance = 5;

struct Band {
    double top = 0;
    double bottom = 0;
};

// What stands in each column, cards and the lanes of longer relations, as vertical bands in one list per
// column, and the columns' left edges in order.
struct ColumnBands {
    QList<double> lefts;
    QList<QList<Band>> bands;

    // Index of the last column whose left edge is at or before x, or -1 left of them all. With
    // lefts 0 and 286, x = 285 gives 0 and x = 286 gives 1; an x in the gap after a column counts
    // as that column.
    int columnAt(double x) const
    {
        const auto at = std::upper_bound(lefts.begin(), lefts.end(), x);
        return int(at - lefts.begin()) - 1;
    }
};

ColumnBands columnBands(const IssueGraph::Layout& layout)
{
    ColumnBands result;
    for (const IssueGraph::Placement& p : layout.placements) {
        // A new column opens when a card starts further right than the last one, so this relies on
        // the placements coming column by column from left to right. Anything else joins the last
        // column.
        if (result.lefts.isEmpty() || result.lefts.last() < p.frame.left()) {
            result.lefts.append(p.frame.left());
            result.bands.append(QList<Band>());
        }
        result.bands.last().append(Band{p.frame.top(), p.frame.bottom()});
    }
    // Goes through all links of the layout, including resolved ones that the picture may leave
    // out, so the back edges keep clear of those lanes too.
    for (const IssueGraph::Link& link : layout.links) {
        const std::span<const QPointF> pts = layout.pointsOf(link);
        // The first and last points meet cards, so just the points between them count as lanes.
        // Writing the test as j + 1 < size keeps it right for an empty span, where size - 1 would
        // wrap around.
        for (size_t j = 1; j + 1 < pts.size(); ++j) {
            if (const int c = result.columnAt(pts[j].x()); c >= 0)
                result.bands[c].append(Band{pts[j].y() - 6, pts[j].y() + 6});
        }
    }
    return result;
}

// The height nearest `wanted` (the higher one on a tie) at which a line across the columns first..last
// touches nothing that stands in them.
double freeHeight(const ColumnBands& columns, int first, int last, double wanted)
{
    QList<Band> taken;
    for (int c = std::max(first, 0); c <= last && c < columns.bands.size(); ++c)
        taken += columns.bands[c];
    // The merge below compares a band just with the block before it, so it needs them ordered by
    // top.
    std::ranges::sort(taken, {}, &Band::top);
    double best = wanted;
    bool blocked = false;
    for (qsizetype i = 0; i < taken.size();) {
        double top = taken[i].top - backClearance;
        double bottom = taken[i].bottom + backClearance;
        for (++i; i < taken.size() && taken[i].top - backClearance <= bottom; ++i)
            bottom = std::max(bottom, taken[i].bottom + backClearance);
        // The comparison is strict: a line exactly on a block's edge already has its clearance. A
        // block's edge is free as well, since any band reaching it would have been merged in.
        if (wanted > top && wanted < bottom) {
            best = wanted - top <= bottom - wanted ? top : bottom;
            blocked = true;
            break;
        }
    }
    return blocked ? best : wanted;
}

// `shift` moves the legs right and the band up a few points, so back edges that would share a stretch run
// side by side instead.
QPolygonF backRoute(const QRectF& from, const QRectF& to, const ColumnBands& columns, int shift)
{
    const QPointF start(from.right(), from.top() + from.height() / 4);
    const QPointF end(to.right(), to.top() + to.height() / 4);
    const double out = from.right() + backLeg + 4 * shift;
    const double in = to.right() + backLeg + 4 * shift;
    // Cards in the same column need no band between rows: the line goes out, runs along the gap
    // and comes back in.
    if (std::abs(from.right() - to.right()) < 1)
        return QPolygonF({start, QPointF(out, start.y()), QPointF(out, end.y()), end});
    // The columns searched start after the target's and end with the source's, because the line
    // passes over the source column on its way left. From column 2 to column 0 that is 1 and 2.
    // The search begins 7 points above the higher card, just outside that card's own clearance of
    // 5, and the shift is taken off after the search.
    const double y = freeHeight(columns, columns.columnAt(to.right()) + 1, columns.columnAt(from.left()),
                                std::min(from.top(), to.top()) - 7) -
                     3 * shift;
    return QPolygonF(
        {start, QPointF(out, start.y()), QPointF(out, y), QPointF(in, y), QPointF(in, end.y()), end});
}

// Two routes run along the same line for a stretch (crossing is fine).
bool shareAStretch(const QPolygonF& a, const QPolygonF& b)
{
    for (qsizetype i = 1; i < a.size(); ++i) {
        for (qsizetype j = 1; j < b.size(); ++j) {
            const QPointF a0 = a[i - 1], a1 = a[i], b0 = b[j - 1], b1 = b[j];
            // Exact equality works because backRoute() builds both ends of a straight piece from
            // the same value. The 1.5 tolerance is smaller than one shift step (4 for legs, 3 for
            // bands), so a single step separates two lines that coincided.
            const bool horizontal = a0.y() == a1.y() && b0.y() == b1.y() && std::abs(a0.y() - b0.y()) < 1.5;
            const bool vertical = a0.x() == a1.x() && b0.x() == b1.x() && std::abs(a0.x() - b0.x()) < 1.5;
            if (!horizontal && !vertical)
                continue;
            const auto along = [&](const QPointF& p) { return horizontal ? p.x() : p.y(); };
            // lo and hi bound the overlap of the two pieces along their common direction. Spans 0
            // to 100 and 60 to 200 overlap by 40 and count; spans that meet within a point do not.
            const double lo = std::max(std::min(along(a0), along(a1)), std::min(along(b0), along(b1)));
            const double hi = std::min(std::max(along(a0), along(a1)), std::max(along(b0), along(b1)));
            if (hi - lo > 1)
                return true;
        }
    }
    return false;
}

// A polyline with its corners rounded.
QPainterPath roundedPath(const QPolygonF& route)
{
    QPolygonF points;
    for (const QPointF& p : route) {
        // Drops points that coincide with the previous one, since the corner code below divides by
        // the segment lengths.
        if (points.isEmpty() || QLineF(points.last(), p).length() > 0.01)
            points.append(p);
    }
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QLineF in(points[i - 1], points[i]);
        const QLineF out(points[i], points[i + 1]);
        // Half of the shorter neighbour is the limit, so the roundings at both ends of one segment
        // cannot overlap: next to a piece 8 long, the radius is 4 instead of 6.
        const double r = std::min({6.0, in.length() / 2, out.length() / 2});
        path.lineTo(in.pointAt(1 - r / in.length()));
        path.quadTo(points[i], out.pointAt(r / out.length()));
    }
    path.lineTo(points.last());
    return path;
}

// The room inside a card for its texts.
constexpr double cardPadX = 8;
constexpr double cardPadY = 6;

QString statusWord(const IssueGraph::Node& node)
{
    return IssueStatusStyle::word(node.status);
}

} // namespace

// Order matters here: the drawn links are chosen first, then back edges get routes stored by
// index, and the cards are filed last. The selection and the chain are fixed for the life of the
// picture; sameDrawing() tells whether a new one would look different.
IssueGraphCanvasPicture::IssueGraphCanvasPicture(IssueGraph::Layout layout,
                                                 std::optional<QString> selectedKey,
                                                 std::optional<QSet<QString>> chain, bool showsResolved)
    : m_layout(std::move(layout)), m_selectedKey(std::move(selectedKey)), m_chain(std::move(chain)),
      m_showsResolved(showsResolved)
{
    // Links are not indexed by strips: a long relation has a segment per column it passes, and a picture of
    // hundreds of issues would index tens of thousands of them before its first frame. A rightward line's
    // segments in view are found by halving its points instead.
    const int count = stripOf(m_layout.size.width(), 1 << 20) + 1;
    // There is at least one strip, even for a picture without width; a width of 600 gives strips 0
    // to 2.
    m_cardStrips.resize(count);
    m_cardTexts.resize(size_t(m_layout.placements.size()));
    for (int i = 0; i < m_layout.links.size(); ++i) {
        const IssueGraph::Link& link = m_layout.links[i];
        if (!m_showsResolved && link.resolved)
            continue;
        const std::span<const QPointF> pts = m_layout.pointsOf(link);
        // True when the points never step back to the left. paint() may halve the points of such a
        // line, or stop early along it, because their x values are sorted.
        bool rightward = !link.backward;
        for (size_t j = 1; rightward && j < pts.size(); ++j)
            rightward = pts[j - 1].x() <= pts[j].x();
        m_drawnLinks.append({i, rightward});
    }
    // Back edges are few: each finds its way round the cards once, when the picture is made.
    std::optional<ColumnBands> columns;
    QHash<QString, QRectF> frames;
    for (DrawnLink& drawn : m_drawnLinks) {
        const IssueGraph::Link& link = m_layout.links[drawn.link];
        if (!link.backward)
            continue;
        // The bands and the frame lookup are made at the first back edge, so a graph without any
        // skips that work.
        if (!columns) {
            columns = columnBands(m_layout);
            for (const IssueGraph::Placement& p : m_layout.placements)
                frames.insert(p.node.key, p.frame);
        }
        const auto from = frames.constFind(link.from);
        const auto to = frames.constFind(link.to);
        // If an end has no card, the link stays without a route and is drawn with backwardPath()
        // instead.
        if (from == frames.constEnd() || to == frames.constEnd())
            continue;
        QPolygonF route = backRoute(*from, *to, *columns, 0);
        // Tries shifts 1 to 3 while the route runs along one already stored, so earlier back edges
        // keep the better place. The route for shift 3 is taken without another test, which bounds
        // the work when many edges crowd the same gap.
        for (int shift = 1;
             shift < 4 && std::ranges::any_of(
                              m_routes, [&](const QPolygonF& other) { return shareAStretch(route, other); });
             ++shift)
            route = backRoute(*from, *to, *columns, shift);
        drawn.route = int(m_routes.size());
        m_routes.append(route);
    }
    for (int i = 0; i < m_layout.placements.size(); ++i) {
        const QRectF& f = m_layout.placements[i].frame;
        // A card is listed in each strip it touches: with a frame from x = 250 to 400 that is
        // strips 0 and 1. A lookup by point therefore needs one strip, while paint() has to guard
        // against drawing a card twice.
        for (int s = stripOf(f.left(), count); s <= stripOf(f.right(), count); ++s)
            m_cardStrips[s].append(i);
    }
}

// Compares what the picture was made from; the strips, routes and texts follow from that. Colours
// are looked up during painting and have no part in the comparison.
bool IssueGraphCanvasPicture::sameDrawing(const IssueGraphCanvasPicture& other) const
{
    return m_layout.placements == other.m_layout.placements && m_layout.links == other.m_layout.links &&
           m_layout.points == other.m_layout.points && m_layout.size == other.m_layout.size &&
           m_selectedKey == other.m_selectedKey && m_chain == other.m_chain &&
           m_showsResolved == other.m_showsResolved;
}

// Gives width and opacity. The opacity is a factor on the tint's own alpha, not a replacement for
// it.
std::pair<double, double> IssueGraphCanvasPicture::stroke(bool resolved, bool focused)
{
    if (focused)
        return resolved ? std::pair{1.0, 0.4} : std::pair{1.6, 0.75};
    return resolved ? std::pair{1.0, 0.07} : std::pair{1.0, 0.1};
}

// Being a back edge decides the colour before being resolved does, so a resolved back edge is
// still red, but dashed.
IssueGraphCanvasPicture::LinkLook IssueGraphCanvasPicture::look(const IssueGraph::Link& link, bool focused)
{
    const auto [width, opacity] = stroke(link.resolved, focused);
    const TintRole tint = link.backward   ? TintRole::red
                          : link.resolved ? TintRole::secondary
                                          : TintRole::orange;
    return {tint, width, opacity, link.resolved};
}

// The control points lie level with their ends, so a piece leaves and arrives horizontally and
// joins the next without a kink. Ends 100 apart bend by 45; from 40 apart downwards the minimum of
// 18 applies. A single point gives a path with no visible line.
QPainterPath IssueGraphCanvasPicture::forwardPath(std::span<const QPointF> points)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    for (size_t j = 1; j < points.size(); ++j) {
        const QPointF a = points[j - 1], b = points[j];
        const double c = std::max(0.45 * (b.x() - a.x()), 18.0);
        path.cubicTo(QPointF(a.x() + c, a.y()), QPointF(b.x() - c, b.y()), b);
    }
    return path;
}

// Uses just the first and last points and bulges to the right of both. Ends 200 apart in height
// give k = 80; below 100 apart it stays at 40.
QPainterPath IssueGraphCanvasPicture::backwardPath(std::span<const QPointF> points)
{
    QPainterPath path;
    if (points.empty())
        return path;
    const QPointF f = points.front(), l = points.back();
    const double k = std::max(0.4 * std::abs(l.y() - f.y()), 40.0);
    path.moveTo(f);
    path.cubicTo(QPointF(f.x() + k, f.y()), QPointF(l.x() + k, l.y()), l);
    return path;
}

// Searches the drawn links, so a resolved link left out of the picture gives an empty path, as
// does an unknown index.
QPainterPath IssueGraphCanvasPicture::linkPath(int link) const
{
    for (const DrawnLink& drawn : m_drawnLinks) {
        if (drawn.link != link)
            continue;
        if (drawn.route >= 0)
            return roundedPath(m_routes[drawn.route]);
        const IssueGraph::Link& l = m_layout.links[link];
        return l.backward ? backwardPath(m_layout.pointsOf(l)) : forwardPath(m_layout.pointsOf(l));
    }
    return {};
}

// Without a chain everything counts as focused. With one, both ends must be in it, so a link
// leading out of the chain fades.
bool IssueGraphCanvasPicture::focused(const IssueGraph::Link& link) const
{
    return !m_chain || (m_chain->contains(link.from) && m_chain->contains(link.to));
}

void IssueGraphCanvasPicture::paint(QPainter& p, const QRectF& visible) const
{
    const int count = int(m_cardStrips.size());
    if (count == 0)
        return;
    const int first = stripOf(visible.left(), count);
    const int last = stripOf(visible.right(), count);

    // One path per look: [focused][red, red resolved, orange, secondary], strokes and arrowheads apart.
    QPainterPath lines[2][4];
    QPainterPath heads[2][4];
    for (const DrawnLink& drawn : m_drawnLinks) {
        const IssueGraph::Link& link = m_layout.links[drawn.link];
        const std::span<const QPointF> pts = m_layout.pointsOf(link);
        if (pts.empty())
            continue;
        // This index must agree with the order of `kinds` further down, which supplies the style
        // for each slot.
        const int look = link.backward ? (link.resolved ? 1 : 0) : (link.resolved ? 3 : 2);
        const int f = focused(link) ? 1 : 0;
        const QPointF e = drawn.route >= 0 ? m_routes[drawn.route].last() : pts.back();
        const auto head = [&] {
            if (!visible.contains(e))
                return;
            // Back edges arrive at the card's right side heading left, so their arrowhead opens to
            // the right of the tip; forward ones open to the left.
            const double d = link.backward ? -5 : 5;
            QPolygonF arrow({e, QPointF(e.x() - d, e.y() - 3.5), QPointF(e.x() - d, e.y() + 3.5)});
            heads[f][look].addPolygon(arrow);
            heads[f][look].closeSubpath();
        };
        if (drawn.route >= 0) {
            const QPolygonF& route = m_routes[drawn.route];
            if (route.boundingRect().adjusted(-6, -6, 6, 6).intersects(visible)) {
                lines[f][look].addPath(roundedPath(route));
                head();
            }
            continue;
        }
        if (link.backward) {
            if (backwardBounds(pts.front(), pts.back()).intersects(visible)) {
                lines[f][look].addPath(backwardPath(pts));
                head();
            }
            continue;
        }
        if (pts.size() == 1) {
            if (QRectF(pts.front() - QPointF(6, 4), QSizeF(12, 8)).intersects(visible))
                head();
            continue;
        }
        // A segment's bounds reach at most a curve's minimum bend (18) past its two ends.
        constexpr double bend = 18;
        size_t j = 0;
        if (drawn.rightward) {
            // Rejecting lines wholly outside the view first also ensures that the search below
            // finds a point, which keeps j at a real segment.
            if (pts.front().x() - bend > visible.right() || pts.back().x() + bend < visible.left())
                continue;
            // Finds the first segment whose end reaches the view. For points at x = 0, 300, 600
            // and 900 and a view starting at 650, the ends 300 and 600 fall short even with the
            // bend, so the result is j = 2, the segment from 600 to 900.
            j = size_t(std::partition_point(pts.begin() + 1, pts.end(),
                                            [&](const QPointF& b) { return b.x() + bend < visible.left(); }) -
                       pts.begin() - 1);
        }
        for (; j + 1 < pts.size(); ++j) {
            const QPointF a = pts[j], b = pts[j + 1];
            // With sorted points all later segments start further right, so the loop can end.
            // Other lines must go through all of theirs.
            if (drawn.rightward && a.x() - bend > visible.right())
                break;
            if (!segmentBounds(a, b).intersects(visible))
                continue;
            const double c = std::max(0.45 * (b.x() - a.x()), 18.0);
            lines[f][look].moveTo(a);
            lines[f][look].cubicTo(QPointF(a.x() + c, a.y()), QPointF(b.x() - c, b.y()), b);
            // The head belongs to the last segment and is added when that one is drawn.
            if (j + 2 >= pts.size())
                head();
        }
    }
    // A link standing for each look, in the order of the paths.
    const auto kind = [](bool backward, bool resolved) {
        IssueGraph::Link link;
        link.backward = backward;
        link.resolved = resolved;
        return link;
    };
    const IssueGraph::Link kinds[4] = {kind(true, false), kind(true, true), kind(false, false),
                                       kind(false, true)};
    // Unfocused looks come first, so focused lines lie over faded ones.
    for (int f = 0; f < 2; ++f) {
        for (int look = 0; look < 4; ++look) {
            if (lines[f][look].isEmpty() && heads[f][look].isEmpty())
                continue;
            const LinkLook style = this->look(kinds[look], f == 1);
            QColor color = ViewStyle::tint(style.tint);
            color.setAlphaF(color.alphaF() * style.opacity);
            QPen pen(color, style.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            if (style.dashed)
                pen.setDashPattern({3.0 / style.width, 4.0 / style.width});
            p.strokePath(lines[f][look], pen);
            p.fillPath(heads[f][look], color);
        }
    }
    for (int s = first; s <= last; ++s) {
        for (int i : m_cardStrips[s]) {
            const IssueGraph::Placement& placement = m_layout.placements[i];
            // Draws a card in the first strip in view that lists it. A card in strips 1 to 3 with
            // a view starting at strip 2 is drawn at strip 2 and skipped at 3. The strips know
            // nothing of height, hence the test against the frame.
            if (std::max(stripOf(placement.frame.left(), count), first) != s ||
                !placement.frame.intersects(visible))
                continue;
            paintCard(p, i);
        }
    }
}

// There is room for one badge, so blocking other issues wins over having no file.
QString IssueGraphCanvasPicture::badgeText(const IssueGraph::Node& node)
{
    if (node.blocking >= 1)
        return QString::number(node.blocking) + u"개 막음"_s;
    if (node.kind == Kind::boardOnly)
        return u"파일 없음"_s;
    return {};
}

// Measures and shortens a card's texts once. The cache is sized in the constructor and indexed
// like the placements, so the returned reference stays valid as long as the picture does.
const IssueGraphCanvasPicture::CardText& IssueGraphCanvasPicture::cardText(int index) const
{
    std::optional<CardText>& cached = m_cardTexts[size_t(index)];
    if (cached)
        return *cached;
    const IssueGraph::Node& node = m_layout.placements[index].node;
    const CardFonts& fonts = cardFonts();
    const double innerWidth = m_layout.placements[index].frame.width() - 2 * cardPadX;
    CardText text;
    text.badge = badgeText(node);
    text.badgeWidth = text.badge.isEmpty() ? 0 : fonts.smallMetrics.horizontalAdvance(text.badge);
    const double iconSize = std::round(fonts.smallMetrics.height());
    // The id gets what the icon, its gap of 5 and the badge leave over. With 184 inside, an icon
    // of 14 and a badge of 40, that is 184 - 14 - 5 - 42 = 123. The icon size and gap must match
    // those in paintCard(), or the id runs into the badge.
    const double idRoom = innerWidth - iconSize - 5 - (text.badge.isEmpty() ? 0 : text.badgeWidth + 2);
    text.id = fonts.idMetrics.elidedText(node.id, Qt::ElideRight, std::max(idRoom, 0.0));
    text.title = WrappedTitle::lines(node.title, fonts.small, innerWidth, 2);
    cached = std::move(text);
    return *cached;
}

void IssueGraphCanvasPicture::paintCard(QPainter& p, int index) const
{
    const IssueGraph::Placement& placement = m_layout.placements[index];
    const IssueGraph::Node& node = placement.node;
    const bool selected = m_selectedKey && *m_selectedKey == node.key;
    const bool dimmed = m_chain && !m_chain->contains(node.key);
    const QColor statusColor = IssueStatusStyle::color(node.status);
    const QColor accent = ViewStyle::tint(TintRole::accent);

    double opacity = 1;
    // Being outside the chain outweighs being settled or context; the two factors are not
    // combined.
    if (dimmed)
        opacity = 0.16;
    else if (node.readiness == Readiness::settled || node.context)
        opacity = 0.55;
    p.save();
    p.setOpacity(opacity);

    const QRectF frame = placement.frame;
    QColor fill = selected ? accent : statusColor;
    fill.setAlphaF(fill.alphaF() * (selected ? 0.16 : 0.1));
    QColor border;
    if (selected)
        border = accent;
    else if (node.context)
        border = ViewStyle::tint(TintRole::secondary, 0.5);
    else if (node.readiness == Readiness::ready)
        border = ViewStyle::tint(TintRole::green, 0.8);
    else if (node.readiness == Readiness::blocked)
        border = ViewStyle::tint(TintRole::orange, 0.8);
    else
        border = ViewStyle::tint(TintRole::secondary, 0.4);
    const double lineWidth = selected ? 2 : 1.2;
    QPen pen(border, lineWidth);
    // The dashes do not depend on the border colour, so a selected card that is blocked has a
    // dashed accent border.
    if (node.context || node.readiness == Readiness::blocked)
        pen.setDashPattern({4.0 / lineWidth, 3.0 / lineWidth});
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(frame, 7, 7);

    const CardFonts& fonts = cardFonts();
    const CardText& text = cardText(index);
    const QRectF inner = frame.adjusted(cardPadX, cardPadY, -cardPadX, -cardPadY);
    const double headerHeight = std::max(fonts.idMetrics.height(), fonts.smallMetrics.height());
    const double centre = inner.top() + headerHeight / 2;

    const int iconSize = int(std::round(fonts.smallMetrics.height()));
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Asks for a pixmap at the screen's real scale, so the icon stays sharp when zoomed in: at a
    // device ratio of 2 and zoom 1.5 the factor is 3. Zooming out keeps the device ratio.
    const QPixmap icon =
        IssueGraphStatusStyle::pixmap(node.status, iconSize, dpr * std::max(1.0, p.transform().m11()));
    p.drawPixmap(QRectF(inner.left(), centre - iconSize / 2.0, iconSize, iconSize), icon,
                 QRectF(icon.rect()));
    const double x = inner.left() + iconSize + 5;
    p.setFont(fonts.id);
    p.setPen(ViewStyle::tint(TintRole::primary));
    // drawText() takes the baseline, so half the line height is subtracted from the centre and the
    // ascent added back.
    p.drawText(QPointF(x, centre - fonts.idMetrics.height() / 2 + fonts.idMetrics.ascent()), text.id);
    p.setFont(fonts.small);
    if (!text.badge.isEmpty()) {
        p.setPen(node.blocking >= 1 ? ViewStyle::tint(TintRole::orange)
                                    : ViewStyle::tint(TintRole::tertiary));
        p.drawText(QPointF(inner.right() - text.badgeWidth,
                           centre - fonts.smallMetrics.height() / 2 + fonts.smallMetrics.ascent()),
                   text.badge);
    }
    p.setPen(ViewStyle::tint(TintRole::secondary));
    double y = inner.top() + headerHeight + 2 + fonts.smallMetrics.ascent();
    for (const QString& line : text.title) {
        p.drawText(QPointF(inner.left(), y), line);
        y += fonts.smallMetrics.lineSpacing();
    }
    p.restore();
}

// A point outside the picture is clamped into an end strip and then fails the shape test. The
// shape has the corner radius used in paintCard(), so a click just outside a rounded corner
// misses.
std::optional<IssueGraphPicture::Hit> IssueGraphCanvasPicture::hitAt(const QPointF& point) const
{
    const int count = int(m_cardStrips.size());
    if (count == 0)
        return std::nullopt;
    for (int i : m_cardStrips[stripOf(point.x(), count)]) {
        const IssueGraph::Placement& placement = m_layout.placements[i];
        QPainterPath shape;
        shape.addRoundedRect(placement.frame, 7, 7);
        if (shape.contains(point))
            return Hit{placement.node.id, placement.node.kind != Kind::boardOnly, helpText(placement.node)};
    }
    return std::nullopt;
}

QList<IssueGraphPicture::Element> IssueGraphCanvasPicture::elements() const
{
    QList<Element> result;
    for (const IssueGraph::Placement& placement : m_layout.placements) {
        const IssueGraph::Node& node = placement.node;
        // Selection is matched by key, while the element carries the id.
        result.append({node.id, placement.frame, accessibilityText(node), helpText(node),
                       node.kind != Kind::boardOnly, m_selectedKey && *m_selectedKey == node.key});
    }
    return result;
}

QString IssueGraphCanvasPicture::helpText(const IssueGraph::Node& node)
{
    QStringList lines{node.id + u" · "_s + node.title, u"상태: "_s + statusWord(node)};
    if (node.kind == Kind::boardOnly)
        lines << u"보드에만 있는 행 — 이슈 파일이 아직 없습니다"_s;
    switch (node.readiness) {
    case Readiness::ready:
        lines << u"착수 가능 — 기다리는 선행이 없습니다"_s;
        break;
    case Readiness::blocked:
        lines << u"막힘 — 아직 안 풀린 선행: "_s + node.unresolved.join(u", "_s);
        break;
    case Readiness::settled:
        lines << u"끝났습니다("_s + statusWord(node) + u")"_s;
        break;
    }
    // `blocking` is reported as the direct count and `downstream` as the count along the whole
    // chain.
    if (node.blocking >= 1)
        lines << u"이 이슈가 막고 있는 것: 바로 "_s + QString::number(node.blocking) + u"건 · 사슬 전체 "_s +
                     QString::number(node.downstream) + u"건"_s;
    if (node.context)
        lines << u"고른 마일스톤 밖이지만 관계가 걸려 함께 그렸습니다"_s;
    return lines.join(u'\n');
}

// Shorter than helpText(): it gives the number of open predecessors instead of listing them, and
// keeps everything on one line separated by commas.
QString IssueGraphCanvasPicture::accessibilityText(const IssueGraph::Node& node)
{
    QString readiness;
    switch (node.readiness) {
    case Readiness::ready:
        readiness = u"착수 가능"_s;
        break;
    case Readiness::blocked:
        readiness = u"막힘, 선행 "_s + QString::number(node.unresolved.size()) + u"건"_s;
        break;
    case Readiness::settled:
        readiness = u"끝남"_s;
        break;
    }
    QString text = node.id + u" "_s + node.title + u", "_s + statusWord(node) + u", "_s + readiness;
    if (node.blocking >= 1)
        text += u", "_s + QString::number(node.blocking) + u"건 막는 중"_s;
    return text;
}
