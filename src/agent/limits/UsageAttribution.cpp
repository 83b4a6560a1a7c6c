/*
 * Cuts the part after the "What's contributing" line of a usage report into headed groups and one
 * caveat. parse() sorts each line by its indent and content and feeds it to a Builder, which keeps
 * at most one group open and applies the size limits. Text beyond the limits is clipped or
 * dropped, never treated as an error.
 */
#include "UsageAttribution.h"

#include "agent/text/GraphemeText.h"

#include <core/text/HorizontalSpace.h>

namespace {

constexpr qsizetype kHeadingMax = 120;
constexpr qsizetype kLinesPerGroup = 12;
constexpr qsizetype kLineMax = 300;
constexpr qsizetype kGroupsMax = 6;
constexpr qsizetype kCaveatMax = 600;

QString horizontallyTrimmed(const QString& text)
{
    return HorizontalSpace::trimmed(text).toString();
}

class Builder {
public:
    void heading(const QString& text)
    {
        close();
        m_open = UsageAttribution::Group{text, {}};
    }
    // Lines with no open group are dropped, as are those past the twelfth.
    void line(const QString& text)
    {
        if (m_open && m_open->lines.size() < kLinesPerGroup)
            m_open->lines.append(text);
    }
    // Ends the open group, so indented lines after a caveat line are dropped until the next
    // heading.
    void caveatLine(const QString& text)
    {
        close();
        m_caveat.append(text);
    }
    void close()
    {
        if (!m_open)
            return;
        // Groups past the sixth are discarded here. Clipping waits until this point, so it is done
        // only for groups that are kept.
        if (m_groups.size() < kGroupsMax) {
            for (QString& l : m_open->lines)
                l = GraphemeText::clip(l, kLineMax);
            m_groups.append(*m_open);
        }
        m_open.reset();
    }
    // Closes the last group first, since no later heading does it. A caveat without any group
    // gives no result.
    std::optional<UsageAttribution> result()
    {
        close();
        if (m_groups.isEmpty())
            return std::nullopt;
        UsageAttribution out;
        if (!m_caveat.isEmpty())
            out.caveat = GraphemeText::clip(m_caveat.join(u' '), kCaveatMax);
        out.groups = m_groups;
        return out;
    }

private:
    std::optional<UsageAttribution::Group> m_open;
    QList<UsageAttribution::Group> m_groups;
    QStringList m_caveat;
};

} // namespace

std::optional<UsageAttribution> UsageAttribution::parse(const QString& report)
{
    const QStringList lines = report.split(u'\n');
    const auto marker = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("What's contributing"));
    });
    if (marker == lines.end())
        return std::nullopt;
    Builder builder;
    for (auto it = marker + 1; it != lines.end(); ++it) {
        // Taken from the raw line, because trimming removes the indent. An unindented line is a
        // heading only if it has a middle dot and is short enough; otherwise it joins the caveat.
        const bool indented = it->startsWith(u' ') || it->startsWith(u'\t');
        const QString t = horizontallyTrimmed(*it);
        if (t.isEmpty())
            continue;
        if (indented)
            builder.line(t);
        else if (t.contains(u'\u00B7') && GraphemeText::count(t) <= kHeadingMax)
            builder.heading(t);
        else
            builder.caveatLine(t);
    }
    return builder.result();
}
