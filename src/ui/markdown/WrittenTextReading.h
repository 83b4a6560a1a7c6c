#pragma once
// What assistive technology reads of a reply's selectable text: the text as written. The document holds
// each emoji as a picture object (see EmojiPictures), whose stand-in character Qt's own account would
// hand a screen reader in place of the emoji.

class SelectableMarkdownText;

namespace WrittenTextReading {

// Gives `view` this reading, from the end of its constructor: while its base classes were being built,
// Qt may already have made it the reading of a plain text browser, which is then replaced.
void adopt(SelectableMarkdownText* view);

} // namespace WrittenTextReading
