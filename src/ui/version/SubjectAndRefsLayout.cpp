/*
 * Splits a cell's width between subject and badges, never handing out a negative width.
 */
#include "SubjectAndRefsLayout.h"

#include <algorithm>

SubjectAndRefsLayout::Placement SubjectAndRefsLayout::place(double width, double subjectIdeal,
                                                            double badgeIdeal) const
{
    const double available = width > 0 ? width : 0;
    Placement out;
    if (badgeIdeal <= 0) {
        out.subjectWidth = std::min(available, subjectIdeal);
        return out;
    }
    // Width 200, subject 300, badges 120: the remainder is -106, the fraction gives 100, so badges
    // get 100, the subject 94, and badgeX is 100.
    double badge = std::max(available - subjectIdeal - spacing, badgeFraction * available);
    badge = std::max(0.0, std::min(badge, badgeIdeal));
    out.badgeWidth = badge;
    out.subjectWidth = std::max(0.0, std::min(available - badge - spacing, subjectIdeal));
    out.badgeX = out.subjectWidth + spacing;
    return out;
}
