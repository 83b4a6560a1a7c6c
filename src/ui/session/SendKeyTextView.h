#pragma once
// The composer's text view: Return sends, Shift- or Ctrl-Return breaks the line, Esc interrupts the reply,
// Tab moves on to the next control, the popup keys go to the autocomplete model while it shows candidates,
// and a paste of the clipboard is offered to the host first so copied files and images become attachments.
// A middle-click paste of the selection only inserts text, and dragged files are left to the composer
// around the field.

#include <ui/kit/PasteSafeEditor.h>

#include <QPointer>
#include <functional>

class ComposerAutocompleteModel;
class QMimeData;

class SendKeyTextView : public PasteSafeTextEdit {
    Q_OBJECT
public:
    explicit SendKeyTextView(QWidget* parent = nullptr);

    std::function<void()> onSend;
    std::function<bool(const QMimeData&)> onPasteAttachment;
    std::function<bool()> onInterrupt;
    QPointer<ComposerAutocompleteModel> autocomplete;
    std::function<void()> onAutocompleteConfirm;
    // Called after every resize, once the text is laid out for the new width.
    std::function<void()> onLayout;
    // Offered each Tab (`next`) or Shift+Tab step first; true when it moved the focus itself.
    std::function<bool(bool next)> onFocusStep;

    // An input method is composing (pre-edit text shown but not yet part of the text).
    bool hasMarkedText() const;

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    bool handlePopupKey(QKeyEvent* event);
    // Ctrl+V and the menu's paste insert the clipboard's own data; a drop or the selection never do.
    bool isClipboardPaste(const QMimeData* source) const;

    bool m_pastingSelection = false;
};
