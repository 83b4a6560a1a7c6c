/*
 * Wraps a SendKeyTextView in a fixed-height widget and keeps its height, the autocomplete model
 * and the keyboard focus in step with the text. An edit arrives through textChanged, which reports
 * it to the host, measures the text again and runs detection; a bare caret move runs detection
 * alone. Text from the host passes through setText() under m_applyingText, so it is not echoed
 * back as an edit. A focus request made by activation waits in m_focusAsked until the window can
 * grant it.
 */
#include "ComposerTextEditor.h"

#include "SendKeyTextView.h"

#include <agent/composer/ComposerAutocompleteModel.h>
#include <agent/composer/ComposerCandidateSource.h>
#include <core/usage/UsageRecorder.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// Twice the text inset's height (2 above, 2 below).
constexpr qreal verticalPad = 4;
} // namespace

ComposerTextEditor::ComposerTextEditor(qint64 focusToken, bool isActive, QWidget* parent)
    : QWidget(parent), m_textView(new SendKeyTextView(this)), m_lastFocusToken(focusToken),
      m_lastActive(isActive)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    setFixedHeight(initialHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_textView);

    // The callbacks are stored in the child view, so each one checks that the editor still exists
    // before calling into it.
    QPointer<ComposerTextEditor> self(this);
    m_textView->onAutocompleteConfirm = [self] {
        if (self)
            self->confirmAutocomplete();
    };
    // Both results depend on the view's width: where the placeholder must be elided, and how many
    // lines the text wraps to.
    m_textView->onLayout = [self] {
        if (self) {
            self->fitPlaceholder();
            self->reportHeight();
        }
    };
    connect(m_textView, &QTextEdit::textChanged, this, &ComposerTextEditor::onTextChanged);
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, &ComposerTextEditor::refreshAutocomplete);

    m_focusAsked = isActive;
    if (isActive)
        QTimer::singleShot(0, this, [this] {
            // In a window that is visible but not yet active, setFocus() still marks the field as
            // the one to get the focus. The request itself stays set until takeAskedFocus() finds
            // the window active.
            if (window()->isVisible())
                m_textView->setFocus(Qt::OtherFocusReason);
            takeAskedFocus();
        });
}

QString ComposerTextEditor::text() const
{
    return m_textView->toPlainText();
}

void ComposerTextEditor::setText(const QString& text)
{
    // Setting equal text again would move the caret and clear the undo history, so a host that
    // feeds back what textEdited() gave it changes nothing.
    if (m_textView->toPlainText() == text)
        return;
    // setPlainText() fires textChanged before it returns, so the flag must be up by then. It also
    // leaves the caret at the start, which is why the caret is moved to the end afterwards.
    m_applyingText = true;
    m_textView->setPlainText(text);
    m_textView->moveCursor(QTextCursor::End);
    m_applyingText = false;
    reportHeight();
}

void ComposerTextEditor::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    // A screen reader names the field by what its placeholder says, also once it holds text.
    m_textView->setAccessibleName(placeholder);
    fitPlaceholder();
}

// The empty field is one line high: in a narrow pane the placeholder ends in "…" instead of being cut.
void ComposerTextEditor::fitPlaceholder()
{
    // The document margin on both sides and 2 spare points are taken off: a viewport of 200 with a
    // margin of 4 leaves 190. Before the first layout the result can be zero or less, and then the
    // whole placeholder is set.
    const int room = m_textView->viewport()->width() - 2 * int(m_textView->document()->documentMargin()) - 2;
    m_textView->setPlaceholderText(
        room > 0 ? m_textView->fontMetrics().elidedText(m_placeholder, Qt::ElideRight, room) : m_placeholder);
}

void ComposerTextEditor::setOnSend(std::function<void()> onSend)
{
    m_textView->onSend = std::move(onSend);
}

void ComposerTextEditor::setOnPasteAttachment(std::function<bool(const QMimeData&)> onPasteAttachment)
{
    m_textView->onPasteAttachment = std::move(onPasteAttachment);
}

void ComposerTextEditor::setOnInterrupt(std::function<bool()> onInterrupt)
{
    m_textView->onInterrupt = std::move(onInterrupt);
}

void ComposerTextEditor::setAutocomplete(ComposerAutocompleteModel* model)
{
    // Only the links from the old model to this editor are cut; its other listeners stay
    // connected. A null model leaves autocomplete off.
    if (m_autocomplete)
        disconnect(m_autocomplete, nullptr, this, nullptr);
    m_autocomplete = model;
    m_textView->autocomplete = model;
    if (!model)
        return;
    // A click in the popup asks for a confirmation; the editor takes the request and carries it out.
    connect(model, &ComposerAutocompleteModel::pendingConfirmChanged, this, [this] {
        if (m_autocomplete && m_autocomplete->pendingConfirm()) {
            // Cleared before the confirmation, so that a change signal raised by the clearing
            // finds no request and ends at the condition above.
            m_autocomplete->setPendingConfirm(false);
            confirmAutocomplete();
        }
    });
}

void ComposerTextEditor::setAutocompleteCandidates(CandidateProvider provider)
{
    m_candidates = std::move(provider);
}

void ComposerTextEditor::useCandidateSource(ComposerCandidateSource* source)
{
    // The stored provider can outlive either object, so both are held weakly; without its source
    // it yields an empty list.
    QPointer<ComposerCandidateSource> guarded(source);
    QPointer<ComposerTextEditor> self(this);
    setAutocompleteCandidates([guarded, self](ComposerAutocomplete::Trigger trigger, const QString& query) {
        if (!guarded)
            return QStringList{};
        // While the files for a longer query are searched, the popup keeps the files it shows.
        QStringList showing;
        if (self && self->m_autocomplete && self->m_autocomplete->isActive() &&
            self->m_autocomplete->trigger() == ComposerAutocomplete::Trigger::at)
            showing = self->m_autocomplete->candidates();
        return guarded->candidates(trigger, query, showing);
    });
    connect(source, &ComposerCandidateSource::filesReady, this, &ComposerTextEditor::refreshAutocomplete);
}

void ComposerTextEditor::setFocusToken(qint64 token)
{
    // Tokens are compared for difference, not order. The new one is remembered even while
    // inactive, so a later activation does not replay it.
    if (token == m_lastFocusToken)
        return;
    m_lastFocusToken = token;
    if (!m_lastActive)
        return;
    QTimer::singleShot(0, this, [this] {
        // Checked when the timer fires, since focus may have moved after the call. Unlike a
        // request from setActive(), this one is dropped if the window is not active.
        if (!window()->isActiveWindow() || m_textView->hasFocus() || otherEditableHasFocus())
            return;
        m_textView->setFocus(Qt::OtherFocusReason);
    });
}

void ComposerTextEditor::setActive(bool active)
{
    if (active == m_lastActive)
        return;
    m_lastActive = active;
    // Deactivation also withdraws a request still waiting. If setActive(true) and setActive(false)
    // follow each other at once, the first timer finds nothing asked and the second clears the
    // focus.
    m_focusAsked = active;
    QTimer::singleShot(0, this, [this, active] {
        if (!window()->isVisible())
            return;
        if (active)
            takeAskedFocus();
        else if (m_textView->hasFocus())
            m_textView->clearFocus();
    });
}

void ComposerTextEditor::takeAskedFocus()
{
    // Only a shown field in the active window takes the focus; asked earlier, it waits for both, so the
    // window does not go back to whatever had the focus before the dialog, nor is left with none.
    if (!m_focusAsked || !m_lastActive || !window()->isActiveWindow() || !m_textView->isVisible())
        return;
    // A request is used up once, so later window activations do not pull the focus back here.
    m_focusAsked = false;
    if (!m_textView->hasFocus())
        m_textView->setFocus(Qt::OtherFocusReason);
}

bool ComposerTextEditor::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        takeAskedFocus();
    return QWidget::event(event);
}

bool ComposerTextEditor::otherEditableHasFocus() const
{
    QWidget* focused = QApplication::focusWidget();
    // The composer's own view is a QTextEdit too, so it is ruled out before the type checks below.
    // Read-only fields do not count, as taking the focus from them interrupts no typing.
    if (!focused || focused == m_textView)
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(focused))
        return !line->isReadOnly();
    if (auto* edit = qobject_cast<QTextEdit*>(focused))
        return !edit->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focused))
        return !plain->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(focused))
        return combo->isEditable();
    return qobject_cast<QAbstractSpinBox*>(focused) != nullptr;
}

// Text set by the host is not reported as an edit, but it still needs a new height and a new
// detection.
void ComposerTextEditor::onTextChanged()
{
    if (!m_applyingText)
        emit textEdited(m_textView->toPlainText());
    reportHeight();
    refreshAutocomplete();
}

void ComposerTextEditor::refreshAutocomplete()
{
    if (!m_autocomplete)
        return;
    const QString text = m_textView->toPlainText();
    // With a selection, its left edge counts as the caret. A failed detection is passed on as
    // well, with no candidates, so the model hears that the caret has left the word.
    const auto detection = ComposerAutocomplete::detect(text, m_textView->textCursor().selectionStart());
    QStringList candidates;
    if (detection && m_candidates)
        candidates = m_candidates(detection->trigger, detection->query);
    m_autocomplete->update(detection, candidates);
}

void ComposerTextEditor::confirmAutocomplete()
{
    ComposerAutocompleteModel* model = m_autocomplete;
    if (!model || !model->isActive())
        return;
    // The selection, the trigger and the range are read before the insertion, because inserting
    // fires textChanged and so updates the model while this method is still running.
    const std::optional<QString> selected = model->selected();
    if (!selected)
        return;
    const QString replacement =
        (model->trigger() == ComposerAutocomplete::Trigger::at ? u"@"_s : u"/"_s) + *selected + u' ';
    const ComposerAutocomplete::TokenRange range = model->tokenRange();
    // The range was detected in an earlier state of the text; one that no longer fits would select
    // the wrong characters.
    if (range.location < 0 || range.end() > m_textView->toPlainText().size()) {
        model->dismiss();
        return;
    }
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    // The caret lands after the trailing space: in "fix @ma" the range 4 to 7 becomes "@main.cpp
    // ", 10 characters long, and the caret goes to 14.
    cursor.setPosition(
        int(std::min(range.location + replacement.size(), qsizetype(m_textView->toPlainText().size()))));
    m_textView->setTextCursor(cursor);
    UsageRecorder::record(FeatureSignal::composerAutocompleteUsed);
    emit textEdited(m_textView->toPlainText());
    // The insertion and the caret move each ran detection again, so the dismissal has to come
    // after both.
    model->dismiss();
    reportHeight();
    m_textView->setFocus(Qt::OtherFocusReason);
}

qreal ComposerTextEditor::lineHeight() const
{
    // Korean and other fallback fonts lay out taller lines than the body font's own spacing; twelve lines
    // must still fit, so the first laid-out line counts when it is taller.
    qreal line = QFontMetricsF(m_textView->font()).lineSpacing();
    // A block that has not been laid out has no lines, and the font's own spacing is used alone.
    const QTextLayout* layout = m_textView->document()->firstBlock().layout();
    if (layout && layout->lineCount() > 0)
        line = std::max(line, layout->lineAt(0).height());
    return line;
}

int ComposerTextEditor::minimumEditorHeight() const
{
    return int(std::ceil(lineHeight() + verticalPad));
}

int ComposerTextEditor::maximumEditorHeight() const
{
    // Rounded up once, after the multiplication: a line of 17.2 gives 12 × 17.2 + 4 = 210.4, so
    // 211.
    return int(std::ceil(maxLines * lineHeight() + verticalPad));
}

void ComposerTextEditor::reportHeight()
{
    QTextDocument* document = m_textView->document();
    if (!document || !document->documentLayout())
        return;
    const qreal used = document->documentLayout()->documentSize().height();
    const int content = int(std::ceil(used + verticalPad));
    const int target = std::clamp(content, minimumEditorHeight(), maximumEditorHeight());
    // setFixedHeight() sets the maximum height too, so maximumHeight() is the height adopted last.
    // Stopping here also ends the loop in which a new height causes a layout and the layout calls
    // this method again.
    if (std::abs(target - maximumHeight()) <= 0.5)
        return;
    setFixedHeight(target);
    emit editorHeightChanged(target);
}
