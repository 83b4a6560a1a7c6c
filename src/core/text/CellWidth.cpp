/*
 * Adds up grid columns scalar by scalar, two for those in the listed ranges and one for the rest:
 * "a한" takes 3.
 */
#include "CellWidth.h"

namespace CellWidth {

int of(char32_t u)
{
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) ||
                      (u >= 0x3041 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
                      (u >= 0xA000 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                      (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
                      (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

int of(QStringView text)
{
    int width = 0;
    // Decoding to UCS-4 makes a surrogate pair count once, not twice.
    for (char32_t u : text.toUcs4())
        width += of(u);
    return width;
}

} // namespace CellWidth
