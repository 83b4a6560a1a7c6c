/*
 * Answers accessibility queries about a text view in offsets of its written text, while the cursor
 * work underneath runs in document positions. Calls that take an offset convert it with
 * positionOf, calls that report one use offsetOf, and both refill the shared map m_positions
 * first. Qt obtains a reading through the factory readingFor, which adopt installs before it
 * clears away a reading of another kind that the view may already have.
 */
#include "WrittenTextReading.h"

#include "SelectableMarkdownText.h"

#include <ui/kit/PlainTextView.h>

#include <markdown/EmojiPictures.h>

#include <QAccessibleWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace {

// Read-only rich text as Qt reads a text browser, but with offsets into the written text, each mapped to
// the document position it stands for (an emoji takes one position and one or more characters).
class WrittenText : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit WrittenText(QTextEdit* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // Qt casts the returned void pointer straight back to the text interface. With two base
    // classes the addresses differ, so the static_cast must pick that base before the type is
    // lost.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? written() : QAccessibleWidget::text(t);
    }

    // Both results are zeroed first, so an index other than 0 or a view without a selection yields
    // the empty range 0, 0.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        const QTextCursor cursor = view()->textCursor();
        if (index != 0 || !cursor.hasSelection())
            return;
        *start = offsetOf(cursor.selectionStart());
        *end = offsetOf(cursor.selectionEnd());
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.clearSelection();
        // textCursor() hands out a copy, so a change reaches the view only once the cursor is set
        // back.
        view()->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        QTextCursor cursor(view()->document());
        // The anchor goes to start and the moving end to end, so a start behind the end selects
        // backwards.
        cursor.setPosition(positionOf(start));
        cursor.setPosition(positionOf(end), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return offsetOf(view()->textCursor().position()); }
    void setCursorPosition(int offset) override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(positionOf(offset));
        view()->setTextCursor(cursor);
    }
    // A negative end means up to the end of the text, and an end before start gives an empty
    // string. With 5 characters, (2, -1) returns the last three and (4, 1) returns nothing.
    QString text(int start, int end) const override
    {
        const QString all = written();
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(written().size()); }
    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(positionOf(offset));
        QRect rect = view()->cursorRect(cursor);
        QTextCursor next(cursor);
        // A cursor's rectangle covers only the caret, so it is widened to the next caret on the
        // same line: carets at 10 and 18 give a right edge of 17, as QRect counts its last pixel.
        // At a line's end the next caret has another top, and the caret's own width stays.
        if (next.movePosition(QTextCursor::NextCharacter)) {
            const QRect after = view()->cursorRect(next);
            if (after.top() == rect.top() && after.left() > rect.left())
                rect.setRight(after.left() - 1);
        }
        return {view()->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(at))
            return -1;
        return offsetOf(view()->cursorForPosition(at).position());
    }
    // Moves the text cursor to start, which drops a selection; the end of the substring is
    // ignored.
    void scrollToSubstring(int start, int) override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(positionOf(start));
        view()->setTextCursor(cursor);
        view()->ensureCursorVisible();
    }
    // Reports the whole text as a single run without attributes, whatever offset is asked for.
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QTextEdit* view() const { return static_cast<QTextEdit*>(widget()); }
    // Rebuilds the text and m_positions together on every call, so the map matches the document as
    // it is now. The map is mutable because const queries refill it.
    QString written() const { return EmojiPictures::writtenText(*view()->document(), &m_positions); }
    int positionOf(int offset) const
    {
        written();
        return m_positions.value(std::clamp(offset, 0, int(m_positions.size()) - 1));
    }
    // Takes the first offset whose position is not below the given one. If m_positions holds 0, 1,
    // 1, 2, position 1 gives offset 1, the start of the two-character emoji, and position 2 gives
    // 3.
    int offsetOf(int position) const
    {
        written();
        return int(std::lower_bound(m_positions.cbegin(), m_positions.cend(), position) -
                   m_positions.cbegin());
    }

    mutable QList<int> m_positions;
};

QAccessibleInterface* readingFor(const QString& className, QObject* object)
{
    // Asked for every object, Qt WebEngine's items too: the name is compared before the object is touched.
    if (className == QLatin1String(SelectableMarkdownText::staticMetaObject.className())) {
        auto* view = qobject_cast<SelectableMarkdownText*>(object);
        return view ? new WrittenText(view) : nullptr;
    }
    if (className == QLatin1String(PlainTextView::staticMetaObject.className())) {
        auto* view = qobject_cast<PlainTextView*>(object);
        return view && view->emojiAsPictures() ? new WrittenText(view) : nullptr;
    }
    // Null leaves the object to Qt's other factories and its base class names, so a plain view
    // without emoji pictures keeps the ordinary reading.
    return nullptr;
}

} // namespace

namespace WrittenTextReading {

void adopt(QTextEdit* view)
{
    // The factory is installed even while accessibility is inactive, so that a reading first asked
    // for later still comes from it.
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(readingFor);
    }
    // Readings are made only while assistive technology is about.
    if (!QAccessible::isActive())
        return;
    // The query returns an existing reading or makes one. Deleting one of another kind empties
    // Qt's cache for the view, and the next query goes through the factory again.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    if (face && !dynamic_cast<WrittenText*>(face))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

} // namespace WrittenTextReading
