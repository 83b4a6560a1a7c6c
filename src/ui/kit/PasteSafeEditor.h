#pragma once
// The base of every text field the user types into: what the desktop hands over to paste or drop (an
// ownerless clipboard, a source that offers no format at all) is nothing to paste, never a crash. Qt's own
// paste reads the first of the offered formats without asking whether there is one.

#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

template <class Editor> class PasteSafeEditor : public Editor {
public:
    using Editor::Editor;

    static bool offersNothing(const QMimeData* source) { return !source || source->formats().isEmpty(); }

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!offersNothing(source))
            Editor::insertFromMimeData(source);
    }
    bool canInsertFromMimeData(const QMimeData* source) const override
    {
        return !offersNothing(source) && Editor::canInsertFromMimeData(source);
    }
};

using PasteSafeTextEdit = PasteSafeEditor<QTextEdit>;
using PasteSafePlainTextEdit = PasteSafeEditor<QPlainTextEdit>;
