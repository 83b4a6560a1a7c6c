// Terminal output read back as the lines it draws.

#include <core/text/CellWidth.h>
#include <core/text/TerminalText.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CellWidth, WideEastAsianScalarsTakeTwoColumns)
{
    EXPECT_EQ(CellWidth::of(u"가a漢ア！😀"_s), 2 + 1 + 2 + 2 + 2 + 1);
    EXPECT_EQ(CellWidth::of(QStringView()), 0);
}

TEST(TerminalText, CursorMovesBecomeTheSpacesAndLinesTheyDraw)
{
    const struct {
        QString output;
        QStringList lines;
    } cases[] = {
        // Words placed by cursor-forward and cursor-to-column moves.
        {u"Error:\x1b[1CRemote\x1b[1CControl\x1b[3Cfailed"_s, {u"Error: Remote Control   failed"_s}},
        {u"\x1b[2GUnable\x1b[9Gto\x1b[12Gconnect\x1b[C!"_s, {u" Unable to connect !"_s}},
        {u"한글\x1b[5Gx\x1b[7Gy"_s, {u"한글x y"_s}},
        // Colours, erasing, charset selections, saved cursors, modes, title and query strings vanish.
        {u"\x1b[38;5;211m\x1b[2K\x1b(B\x0f\x1b[0m\0337\x1b[r\0338\x1b]0;title\x07\x1b]11;?\x1b\\\x1b[?25hok\x1b[0J"_s,
         {u"ok"_s}},
        // CR, LF and CRLF as the pseudo-terminal sends them, and a redraw from the start of the line.
        {u"one\r\r\ntwo\nthree\rTHREE"_s, {u"one"_s, u"two"_s, u"three"_s, u"THREE"_s}},
        {u"a\r\n\r\nb"_s, {u"a"_s, QString(), u"b"_s}},
        // Moves to another row start a line there, at the column asked for.
        {u"top\x1b[2;5Hmid\x1b[1Adown\x1b[2Enext"_s, {u"top"_s, u"    mid"_s, u"       down"_s, u"next"_s}},
        {u"a\tb\x1b[3Dc"_s, {u"a       b"_s, u"      c"_s}},
        // A runaway move pads no further than a terminal could be wide; a cut-off sequence draws nothing.
        {u"x\x1b[99999Cy"_s, {u"x"_s + QString(1023, u' ') + u"y"_s}},
        {u"cut\x1b["_s, {u"cut"_s}},
        {u"cut\x1b]0;tit"_s, {u"cut"_s}},
        {QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalText::drawnLines(c.output), c.lines) << c.output.toStdString();
}
