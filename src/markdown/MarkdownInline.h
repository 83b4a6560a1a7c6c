#pragma once
// The inline step: backslash escapes, code spans, emphasis and strong (* and _ delimiter runs), "~~"
// strikethrough, inline links and autolinks, read the way CommonMark reads them. Raw HTML, entities,
// images and reference links are not read: their characters stay plain text. Never fails.

#include <QList>
#include <QString>
#include <QStringView>

namespace MarkdownInline {

struct Run {
    QString text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strike = false;
    QString link; // the destination as written (escapes removed); empty when the run is no link
    bool operator==(const Run&) const = default;
};

// Neighbouring runs never carry the same attributes (they are merged).
QList<Run> runs(QStringView span);

// The characters of `runs(span)`: markup removed, link destinations dropped.
QString plain(QStringView span);

} // namespace MarkdownInline
