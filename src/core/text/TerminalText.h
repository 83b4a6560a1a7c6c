#pragma once
// What a program's terminal output draws, read back as plain lines: a full-screen program places its words
// with cursor moves instead of spaces, so dropping the escape sequences alone runs the words together.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace TerminalText {

// The lines `output` draws, in the order drawn. Moving the cursor forward or to a column pads with spaces;
// CR, LF and moves to another row start a new line, and so does text placed left of what the line already
// holds (a redraw). Colours, erasing, charset selections, title and query strings and other control
// characters leave no trace.
QStringList drawnLines(QStringView output);

} // namespace TerminalText
