#include "SendKeyTextView.h"

#include <agent/composer/ComposerAutocompleteModel.h>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>

namespace {
bool isReturn(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool carriesFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}
} // namespace

SendKeyTextView::SendKeyTextView(QWidget* parent) : PasteSafeTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    // Tab moves on to the next control (a prompt card's buttons first) instead of typing a tab, so the
    // field is never a trap for the keyboard; the popup's Tab is taken before that.
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    // 1 by 2 of inset, plus the usual 5 of padding at each side of a line.
    setViewportMargins(6, 2, 6, 2);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_InputMethodEnabled);
}

bool SendKeyTextView::hasMarkedText() const
{
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

bool SendKeyTextView::handlePopupKey(QKeyEvent* event)
{
    ComposerAutocompleteModel* model = autocomplete;
    if (!model || !model->isActive() || model->candidates().isEmpty() || hasMarkedText())
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (onAutocompleteConfirm)
            onAutocompleteConfirm();
        return true;
    case Qt::Key_Escape:
        model->dismiss();
        return true;
    case Qt::Key_Down:
        model->moveHighlight(+1);
        return true;
    case Qt::Key_Up:
        model->moveHighlight(-1);
        return true;
    default:
        return false;
    }
}

bool SendKeyTextView::event(QEvent* event)
{
    // Tab and Shift+Tab move the focus before keyPressEvent sees them; with candidates shown they confirm.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && handlePopupKey(key)) {
            key->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

bool SendKeyTextView::focusNextPrevChild(bool next)
{
    if (onFocusStep && onFocusStep(next))
        return true;
    return QTextEdit::focusNextPrevChild(next);
}

void SendKeyTextView::keyPressEvent(QKeyEvent* event)
{
    if (handlePopupKey(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && !hasMarkedText() && onInterrupt && onInterrupt()) {
        event->accept();
        return;
    }
    if (isReturn(event)) {
        // Ctrl stands where the design has Command.
        if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
            textCursor().insertText(QStringLiteral("\n"));
            ensureCursorVisible();
        } else if (hasMarkedText()) {
            // Half a syllable is never sent: the input method commits it, and the user sends after that.
            QGuiApplication::inputMethod()->commit();
        } else if (onSend) {
            onSend();
        }
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool SendKeyTextView::isClipboardPaste(const QMimeData* source) const
{
    return source && !m_pastingSelection &&
           source == QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

void SendKeyTextView::insertFromMimeData(const QMimeData* source)
{
    if (offersNothing(source))
        return;
    // Only files and pictures can become attachments; anything else is the editor's to paste or to drop.
    const bool filesOrPictures =
        source->hasUrls() || source->hasImage() ||
        std::ranges::any_of(source->formats(), [](const QString& f) { return f.startsWith(u"image/"); });
    if (filesOrPictures && isClipboardPaste(source) && onPasteAttachment && onPasteAttachment(*source))
        return;
    PasteSafeTextEdit::insertFromMimeData(source);
}

bool SendKeyTextView::canInsertFromMimeData(const QMimeData* source) const
{
    if (!offersNothing(source) && isClipboardPaste(source) && onPasteAttachment &&
        (source->hasUrls() || source->hasImage()))
        return true;
    return PasteSafeTextEdit::canInsertFromMimeData(source);
}

void SendKeyTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // The selection may hold copied files too; a middle click pastes its text and attaches nothing.
    const bool selection = event->button() == Qt::MiddleButton;
    m_pastingSelection = selection;
    QTextEdit::mouseReleaseEvent(event);
    m_pastingSelection = false;
}

void SendKeyTextView::dragEnterEvent(QDragEnterEvent* event)
{
    // Ignored here, the drag of files goes on to the composer card, which attaches them.
    if (carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void SendKeyTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void SendKeyTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    if (onLayout)
        onLayout();
}
