#pragma once
// The dependency graph as a picture for the stage: every link as a curve with an arrowhead and every
// issue as a card at the frame the layout gives it, the chain highlighted and the rest faded. Links and
// cards are found by where they lie, so a frame draws only what is in view.

#include "IssueGraphStageView.h"
#include "ui/kit/ViewStyle.h"

#include <issues/IssueGraphLayout.h>

#include <QHash>
#include <QList>
#include <QPolygonF>
#include <QSet>
#include <QString>
#include <optional>
#include <span>
#include <vector>

class IssueGraphCanvasPicture : public IssueGraphPicture {
public:
    IssueGraphCanvasPicture(IssueGraph::Layout layout, std::optional<QString> selectedKey,
                            std::optional<QSet<QString>> chain, bool showsResolved);

    QSizeF size() const override { return m_layout.size; }
    void paint(QPainter& painter, const QRectF& visible) const override;
    std::optional<Hit> hitAt(const QPointF& point) const override;
    QList<Element> elements() const override;

    // Equal data draws the same picture; the stage keeps its frame then.
    bool sameDrawing(const IssueGraphCanvasPicture& other) const;
    const IssueGraph::Layout& layout() const { return m_layout; }
    const std::optional<QSet<QString>>& chain() const { return m_chain; }

    // The card texts.
    static QString helpText(const IssueGraph::Node& node);
    static QString accessibilityText(const IssueGraph::Node& node);
    static QString badgeText(const IssueGraph::Node& node);
    // How a link is stroked: width and opacity, by resolved and focused.
    static std::pair<double, double> stroke(bool resolved, bool focused);
    // The look of one link: a backward link is red, any other orange or, resolved, grey; a resolved link
    // of either kind is faint and dashed, so a cycle through a finished issue does not shout.
    struct LinkLook {
        ViewStyle::TintRole tint = ViewStyle::TintRole::orange;
        double width = 0;
        double opacity = 0;
        bool dashed = false;
        bool operator==(const LinkLook&) const = default;
    };
    static LinkLook look(const IssueGraph::Link& link, bool focused);
    static QPainterPath forwardPath(std::span<const QPointF> points);
    static QPainterPath backwardPath(std::span<const QPointF> points);
    // The line of one link as this picture draws it, by its index in the layout; empty for a link not
    // drawn. A back edge leaves and enters its cards higher on their right sides than forward edges do and
    // runs through the gaps between columns and between rows, so it never crosses a card.
    QPainterPath linkPath(int link) const;

private:
    struct DrawnLink {
        int link = 0;
        bool rightward = false; // its points stand left to right, so the ones in view are found by halving
        int route = -1;         // a back edge's way round the cards, in m_routes
    };
    // A card's texts as drawn: laid out once, on the first frame that shows the card.
    struct CardText {
        QString id; // elided to the room the badge leaves
        QString badge;
        double badgeWidth = 0;
        QStringList title;
    };
    bool focused(const IssueGraph::Link& link) const;
    const CardText& cardText(int placement) const;
    void paintCard(QPainter& painter, int placement) const;

    IssueGraph::Layout m_layout;
    std::optional<QString> m_selectedKey;
    std::optional<QSet<QString>> m_chain;
    bool m_showsResolved = true;
    QList<DrawnLink> m_drawnLinks;
    QList<QPolygonF> m_routes;
    QList<QList<int>> m_cardStrips;
    mutable std::vector<std::optional<CardText>> m_cardTexts;
};
