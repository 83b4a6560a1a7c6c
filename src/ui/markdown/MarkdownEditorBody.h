#pragma once
// The body of a document pane: the rendered preview, the plain-text editor whose every change goes to the
// document and schedules its autosave, or, while the file cannot be read or only its head was read, a
// locked read-only body that says why and still lets the user select and copy the text. The preview draws
// at most the text's first 64 KB; what is not shown or not read is told by a strip over the body, with a
// way to open the file in the desktop's editor. Destroying the body saves or evacuates pending edits.

#include <markdown/MarkdownDocumentModel.h>

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class FileHeadNotice;
class MarkdownText;
class NoticeDetailText;
class QLabel;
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
    // How long the edits to a large text may wait before the document has them.
    static constexpr int syncDelayMs = 200;
    // A text of more UTF-16 units than this is put into the editor a piece at a time, a piece per turn of
    // the event loop, so opening it holds the window for one piece, not for the whole text.
    static constexpr qsizetype fillThreshold = 1024 * 1024;
    static constexpr qsizetype fillPieceSize = 64 * 1024;
    // The most of a text the preview draws, in UTF-8 bytes; it ends at the last whole line within.
    static constexpr qint64 previewByteLimit = MarkdownDocumentModel::defaultHeadLimit;

    struct Shown {
        qint64 shownBytes = 0;
        qint64 totalBytes = 0;
        bool operator==(const Shown&) const = default;
    };

    explicit MarkdownEditorBody(MarkdownDocumentModel* doc, QWidget* parent = nullptr);
    // Starts in the preview when `previewMode` is set, so a document opened to be read never fills the
    // editor.
    MarkdownEditorBody(MarkdownDocumentModel* doc, bool previewMode, QWidget* parent = nullptr);
    ~MarkdownEditorBody() override;

    void setPreviewMode(bool on);
    bool previewMode() const { return m_previewMode; }
    Form form() const { return m_form; }
    // Set while the preview draws only the head of the text.
    std::optional<Shown> previewCut() const { return m_previewCut; }

    static QString lockedNotice(bool everRead, bool dirty);
    static QString cutLockedNotice();

    QPlainTextEdit* editor() const { return m_editor; }
    // Set while a long text is still going into the editor; what is typed meanwhile reaches the document
    // with the rest of it.
    bool isFilling() const { return m_fill.has_value(); }
    MarkdownText* preview() const { return m_preview; }
    QScrollArea* previewScroll() const { return m_previewScroll; }
    QPlainTextEdit* lockedText() const { return m_lockedText; }
    NoticeDetailText* lockedNoticeView() const { return m_notice; }
    FileHeadNotice* headNotice() const { return m_headNotice; }
    QLabel* endMarker() const { return m_endMarker; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How the document's line breaks are kept while the editor, which knows only paragraphs, holds it.
    enum class Breaks { lf, crlf, rebuilt };

    QWidget* makePreview();
    QWidget* makeLocked();
    QWidget* makeEditor();
    void chooseForm();
    bool lockWanted() const;
    void onModelText();
    void onModelState();
    void loadEditor();
    void onEditorChange(int position, int removed, int added);
    void rebuildFromEditor();
    // Puts an edit into the mirror, or queues it while the mirror's own copy is being made.
    void splice(qsizetype start, qsizetype cut, const QString& inserted);
    qsizetype mirrorSize() const { return m_mirror.size() + m_pendingGrowth; }
    // After a large text was handed to the document, which shares it, the mirror's own copy is made on a
    // thread of its own: a keystroke never waits for a copy of the whole text.
    void startCopy();
    // Takes the copy, waiting for it when `wait`, and puts the queued edits into it; false when not ready.
    bool adoptCopy(bool wait);
    void dropCopy();
    QString editorRawText() const;
    void renderPreview();
    void refreshLocked();
    void refreshCut();

    QPointer<MarkdownDocumentModel> m_doc;
    bool m_previewMode = false;
    Form m_form = Form::editor;
    QStackedLayout* m_stack = nullptr;
    FileHeadNotice* m_headNotice = nullptr;
    QLabel* m_endMarker = nullptr;

    QScrollArea* m_previewScroll = nullptr;
    MarkdownText* m_preview = nullptr;
    QTimer* m_previewSettle = nullptr;
    bool m_previewStale = true;
    std::optional<Shown> m_previewCut;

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
    // A large text is handed to the document on this timer, not per keystroke: each hand-over costs a
    // comparison, and a copy of the whole text made off the main thread.
    QTimer* m_sync = nullptr;
    bool m_unsynced = false;
    struct Splice {
        qsizetype start = 0;
        qsizetype cut = 0;
        QString inserted;
    };
    std::optional<QFuture<QString>> m_copy;
    quint64 m_copyGeneration = 0;
    QList<Splice> m_pending;
    qsizetype m_pendingGrowth = 0;
    void syncModel();

    struct Fill {
        QString shown; // what the editor is to hold
        qsizetype shownAt = 0;
        QString source; // the document text the mirror is to hold
        qsizetype sourceAt = 0;
        int position = 0; // where the cursor was before the text was replaced
        int placed = 0;   // where it was put in the first piece
        bool edited = false;
    };
    // Set while a long text goes into the editor piece by piece.
    std::optional<Fill> m_fill;
    QTimer* m_fillTimer = nullptr;
    void fillStep();
    void finishFill();
    // Where the document text ends that the editor's text up to `to` stands for, the piece from `from` on
    // being the last one added.
    qsizetype sourceEnd(qsizetype from, qsizetype to) const;
    // The document text the editor holds or is being filled with.
    const QString& editorSource() const { return m_fill ? m_fill->source : m_mirror; }
};
