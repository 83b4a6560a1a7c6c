#pragma once
// Emoji in a text document drawn from pictures. Qt asks the colour emoji font for every emoji's advance
// each time a line is laid out, and that font decodes the emoji's whole picture to answer, so a text full of
// emoji took a hundred times longer to lay out than letters, on every new document or width. Here each
// emoji of a document stands as an inline object carrying its text, sized from a measure taken once per
// emoji and font, and drawn from a picture made once; copying gives the emoji back as written.

#include <QList>
#include <QString>

class QTextDocument;

namespace EmojiPictures {

// Lets `document`'s layout size and draw the emoji objects (a clone needs it again). Idempotent.
void install(QTextDocument& document);
// Replaces the emoji of the blocks from `firstBlock` on by their objects.
void replaceFrom(QTextDocument& document, int firstBlock);
// The emoji of `document` written back as text (for a copy of a selection).
void restore(QTextDocument& document);
// The document's text as its plain text reads, with each emoji object read as its emoji (not as the
// object's stand-in character); `positions`, when given, gets the document position that each offset of
// that text, and its end, stands for.
QString writtenText(const QTextDocument& document, QList<int>* positions = nullptr);
// Whether the grapheme cluster `cluster` is drawn from the colour emoji font.
bool isEmoji(QStringView cluster);

} // namespace EmojiPictures
