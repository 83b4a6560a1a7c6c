#pragma once
// Shares the description cell between the subject and the row of ref tokens: tokens follow the subject
// when both fit; when short of room the tokens keep up to `badgeFraction` of the width and the subject is
// cut instead. Neither gets more than its ideal width.

struct SubjectAndRefsLayout {
    double spacing = 6;
    double badgeFraction = 0.5;

    struct Placement {
        double subjectWidth = 0;
        double badgeX = 0; // from the cell's left edge
        double badgeWidth = 0;
        bool operator==(const Placement&) const = default;
    };

    // Without a proposed width: the ideal widths side by side.
    double fittingWidth(double subjectIdeal, double badgeIdeal, bool hasBadges) const
    {
        return subjectIdeal + (hasBadges ? spacing + badgeIdeal : 0);
    }
    Placement place(double width, double subjectIdeal, double badgeIdeal) const;
};
