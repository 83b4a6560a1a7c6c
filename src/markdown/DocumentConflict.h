#pragma once
// Why an edited markdown file's buffer and its disk content may not be reconciled automatically.

enum class DocumentConflict {
    externalChange, // the file changed on disk under unsaved edits; automatic saving is held
    unreadable,     // the file exists but cannot be read as UTF-8 text; every write is refused
    missing,        // the file no longer exists while the buffer holds unsaved edits
};
