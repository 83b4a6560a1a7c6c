#include "MarkdownCheckbox.h"

#include "HorizontalSpace.h"

#include <QStringList>

namespace {

// Returns 0 for no box, 1 for "[ ]", 2 for "[x]"/"[X]" after a "- " or "* " bullet at the start of `s`.
int boxAt(QStringView s)
{
    if (s.size() < 5 || !(s.startsWith(u"- ") || s.startsWith(u"* ")))
        return 0;
    const QStringView box = s.mid(2, 3);
    if (box == u"[ ]")
        return 1;
    if (box == u"[x]" || box == u"[X]")
        return 2;
    return 0;
}

} // namespace

namespace MarkdownCheckbox {

std::optional<Item> parse(const QString& line)
{
    const int box = boxAt(line);
    if (box == 0)
        return std::nullopt;
    return Item{box == 2, HorizontalSpace::trimmed(QStringView(line).mid(5)).toString()};
}

Progress progress(const QString& text)
{
    Progress result;
    bool inFence = false;
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        // A CR before the line feed belongs to the line end, not the line.
        const QStringView line =
            HorizontalSpace::trimmed(raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw);
        if (line.startsWith(u"```")) {
            inFence = !inFence;
            continue;
        }
        if (inFence)
            continue;
        if (const int box = boxAt(line)) {
            ++result.total;
            if (box == 2)
                ++result.done;
        }
    }
    return result;
}

} // namespace MarkdownCheckbox
