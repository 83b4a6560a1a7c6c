#pragma once
// What assistive technology reads of a reply's selectable text, or a message's: the text as written. The
// document holds each emoji as a picture object (see EmojiPictures), whose stand-in character Qt's own
// account would hand a screen reader in place of the emoji.

class QTextEdit;

namespace WrittenTextReading {

// Gives `view` this reading, from the end of its constructor: while its base classes were being built,
// Qt may already have made it the reading of a plain text browser, which is then replaced. For a reply's
// text (SelectableMarkdownText) and a plain text that draws its emoji as pictures (PlainTextView).
void adopt(QTextEdit* view);

} // namespace WrittenTextReading
