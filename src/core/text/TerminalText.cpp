#include "TerminalText.h"

#include "CellWidth.h"

#include <algorithm>

namespace TerminalText {

namespace {

constexpr char32_t escape = 0x1B;
constexpr char32_t bell = 0x07;
// Wider than any terminal: a runaway cursor move pads no further.
constexpr int maxColumn = 1024;

// The drawing so far: finished lines, the line being drawn and where the cursor stands on it.
struct Screen {
    QStringList lines;
    QString line;
    int width = 0; // columns the current line holds
    int column = 0;

    void breakLine()
    {
        lines.append(line);
        line.clear();
        width = 0;
    }
    void draw(char32_t c)
    {
        if (column < width)
            breakLine();
        line.append(QString(column - width, u' '));
        line.append(QString::fromUcs4(&c, 1));
        column += CellWidth::of(c);
        width = column;
    }
    void moveToRow(int newColumn)
    {
        breakLine();
        column = std::max(newColumn, 0);
    }
};

// The numeric parameters of a control sequence; an empty one reads as 0.
QList<int> parameters(QStringView text)
{
    QList<int> values;
    for (const QStringView part : text.split(u';'))
        values.append(std::min(part.toInt(), 10000));
    return values;
}

// A count parameter: absent or 0 means 1.
int count(const QList<int>& values, qsizetype at)
{
    return at < values.size() && values[at] > 0 ? values[at] : 1;
}

void apply(Screen& screen, char32_t final, QStringView parameterText)
{
    const QList<int> values = parameters(parameterText);
    switch (final) {
    case u'C': // cursor forward
        screen.column = std::min(screen.column + count(values, 0), maxColumn);
        break;
    case u'D': // cursor back
        screen.column = std::max(screen.column - count(values, 0), 0);
        break;
    case u'G': // cursor to column
    case u'`':
        screen.column = std::min(count(values, 0), maxColumn) - 1;
        break;
    case u'A': // up, down, to a row: another line
    case u'B':
    case u'd':
        screen.moveToRow(screen.column);
        break;
    case u'E': // to the start of another line
    case u'F':
        screen.moveToRow(0);
        break;
    case u'H': // to a row and column
    case u'f':
        screen.moveToRow(std::min(count(values, 1), maxColumn) - 1);
        break;
    default: // colours, erasing, modes, queries
        break;
    }
}

} // namespace

QStringList drawnLines(QStringView output)
{
    const QList<uint> scalars = output.toUcs4();
    const qsizetype n = scalars.size();
    Screen screen;
    qsizetype i = 0;
    while (i < n) {
        const char32_t c = scalars[i++];
        if (c == escape && i < n) {
            const char32_t kind = scalars[i++];
            if (kind == u'[') {
                const qsizetype start = i;
                while (i < n && scalars[i] >= 0x30 && scalars[i] <= 0x3F)
                    ++i;
                QString parameterText;
                for (qsizetype p = start; p < i; ++p)
                    parameterText.append(QChar(char16_t(scalars[p])));
                while (i < n && scalars[i] >= 0x20 && scalars[i] <= 0x2F)
                    ++i;
                if (i < n) {
                    const char32_t final = scalars[i++];
                    // A private sequence ("ESC [ ? …", "ESC [ > …") sets modes; it moves nothing.
                    if (parameterText.isEmpty() || parameterText[0].isDigit() || parameterText[0] == u';')
                        apply(screen, final, parameterText);
                }
            } else if (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_') {
                // A string (title, query, device control) up to BEL or ESC "\".
                while (i < n && scalars[i] != bell &&
                       !(scalars[i] == escape && i + 1 < n && scalars[i + 1] == u'\\'))
                    ++i;
                i += i < n && scalars[i] == escape ? 2 : 1;
            } else if (kind >= 0x20 && kind <= 0x2F) {
                // A charset designation such as "ESC ( B": intermediates, then one final character.
                while (i < n && scalars[i] >= 0x20 && scalars[i] <= 0x2F)
                    ++i;
                ++i;
            } else if (kind == u'D' || kind == u'E' || kind == u'M') {
                // Index, next line, reverse index.
                screen.moveToRow(kind == u'E' ? 0 : screen.column);
            }
            // Any other two-character sequence ("ESC 7", "ESC 8", "ESC =") draws nothing.
            continue;
        }
        switch (c) {
        case u'\r':
            screen.column = 0;
            break;
        case u'\n':
            screen.moveToRow(0);
            break;
        case u'\t':
            screen.column = std::min((screen.column / 8 + 1) * 8, maxColumn);
            break;
        case u'\b':
            screen.column = std::max(screen.column - 1, 0);
            break;
        default: {
            const QChar::Category category = QChar::category(c);
            if (category != QChar::Other_Control && category != QChar::Other_Format &&
                !QChar::isNonCharacter(c))
                screen.draw(c);
        }
        }
    }
    if (!screen.line.isEmpty())
        screen.lines.append(screen.line);
    return screen.lines;
}

} // namespace TerminalText
