#pragma once
// The body of a document pane: the rendered preview, the plain-text editor whose every change goes to the
// document and schedules its autosave, or, while the file cannot be read, a locked read-only body that says
// why and still lets the user select and copy the text. Destroying the body saves or evacuates pending edits.

#include <QPointer>
#include <QString>
#include <QWidget>

class MarkdownDocumentModel;
class MarkdownText;
class NoticeDetailText;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QTimer;

class MarkdownEditorBody : public QWidget {
    Q_OBJECT
public:
    enum class Form { preview, locked, editor };

    // Milliseconds a preview waits for the text to settle before it is rendered again.
    static constexpr int previewSettleMs = 150;

    explicit MarkdownEditorBody(MarkdownDocumentModel* doc, QWidget* parent = nullptr);
    ~MarkdownEditorBody() override;

    void setPreviewMode(bool on);
    bool previewMode() const { return m_previewMode; }
    Form form() const { return m_form; }

    static QString lockedNotice(bool everRead, bool dirty);

    QPlainTextEdit* editor() const { return m_editor; }
    MarkdownText* preview() const { return m_preview; }
    QScrollArea* previewScroll() const { return m_previewScroll; }
    QPlainTextEdit* lockedText() const { return m_lockedText; }
    NoticeDetailText* lockedNoticeView() const { return m_notice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How the document's line breaks are kept while the editor, which knows only paragraphs, holds it.
    enum class Breaks { lf, crlf, rebuilt };

    QWidget* makePreview();
    QWidget* makeLocked();
    QWidget* makeEditor();
    void chooseForm();
    void onModelText();
    void onModelState();
    void loadEditor();
    void onEditorChange(int position, int removed, int added);
    void rebuildFromEditor();
    QString editorRawText() const;
    void renderPreview();
    void refreshLocked();

    QPointer<MarkdownDocumentModel> m_doc;
    bool m_previewMode = false;
    Form m_form = Form::editor;
    QStackedLayout* m_stack = nullptr;

    QScrollArea* m_previewScroll = nullptr;
    MarkdownText* m_preview = nullptr;
    QTimer* m_previewSettle = nullptr;
    bool m_previewStale = true;

    QWidget* m_lockedPage = nullptr;
    NoticeDetailText* m_notice = nullptr;
    QPlainTextEdit* m_lockedText = nullptr;
    QString m_lockedShown;
    bool m_lockedStale = true;

    QWidget* m_editorPage = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    // The document text as the editor holds it, kept by splicing each change in, so typing never copies
    // the editor's whole text and characters the editor would rewrite (no-break spaces, line separators,
    // CR LF) stay as they were outside the edited range.
    QString m_mirror;
    Breaks m_breaks = Breaks::lf;
    int m_blockCount = 1;
    bool m_applyingModel = false;
};
