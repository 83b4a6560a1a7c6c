#pragma once
// The composer's growing text field: one to twelve lines tall, then it scrolls. It owns no data: the host
// feeds the text with setText() and hears every edit through textEdited(); the popup state lives in the
// host's ComposerAutocompleteModel, which this editor updates on every text or caret change.

#include <agent/composer/ComposerAutocomplete.h>

#include <QPointer>
#include <QWidget>
#include <functional>

class ComposerAutocompleteModel;
class ComposerCandidateSource;
class QMimeData;
class SendKeyTextView;

class ComposerTextEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int initialHeight = 24;
    static constexpr int maxLines = 12;

    using CandidateProvider = std::function<QStringList(ComposerAutocomplete::Trigger, const QString&)>;

    // `focusToken` and `isActive` are the values present at build: remembered, and an active editor takes
    // the focus once when it is in a window.
    ComposerTextEditor(qint64 focusToken, bool isActive, QWidget* parent = nullptr);

    QString text() const;
    // The host's text; applied only when it differs from what the field holds.
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    void setOnSend(std::function<void()> onSend);
    void setOnPasteAttachment(std::function<bool(const QMimeData&)> onPasteAttachment);
    void setOnInterrupt(std::function<bool()> onInterrupt);
    void setAutocomplete(ComposerAutocompleteModel* model);
    void setAutocompleteCandidates(CandidateProvider provider);
    // The usual provider: slash commands and project files from `source`; a file search that finishes
    // later refreshes the popup.
    void useCandidateSource(ComposerCandidateSource* source);

    // A change of value asks for the focus, only while active and when no other editable field has it.
    void setFocusToken(qint64 token);
    // The screen holding this composer is the one in front: gives the focus, or takes it away. A window that
    // is not the active one (a dialog over it has just closed) gives it once it is active again.
    void setActive(bool active);

    // Runs detection and the candidate search for the caret again (a file search answered).
    void refreshAutocomplete();
    // Puts the highlighted candidate in place of the detected word.
    void confirmAutocomplete();
    // Re-measures the text and adopts the new height when it moved by more than half a point.
    void reportHeight();

    SendKeyTextView* textView() const { return m_textView; }
    int minimumEditorHeight() const;
    int maximumEditorHeight() const;

signals:
    void textEdited(const QString& text);
    void editorHeightChanged(int height);

protected:
    bool event(QEvent* event) override;

private:
    void takeAskedFocus();
    void onTextChanged();
    qreal lineHeight() const;
    bool otherEditableHasFocus() const;
    void fitPlaceholder();

    SendKeyTextView* m_textView = nullptr;
    QString m_placeholder;
    QPointer<ComposerAutocompleteModel> m_autocomplete;
    CandidateProvider m_candidates;
    qint64 m_lastFocusToken = 0;
    bool m_lastActive = true;
    // Made the front screen's composer while the window could not take the focus.
    bool m_focusAsked = false;
    bool m_applyingText = false;
};
