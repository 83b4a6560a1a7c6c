#include "MarkdownEditorBody.h"

#include "FileHeadNotice.h"
#include "MarkdownText.h"

#include <core/text/UTF8Clip.h>
#include <markdown/DocumentConflict.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/MarkdownStyle.h>
#include <ui/kit/NoticeDetailText.h>
#include <ui/kit/PasteSafeEditor.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QEvent>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t frameStart = 0xfdd0; // the editor would split a paragraph at these
constexpr char16_t frameEnd = 0xfdd1;

QFont editorFont()
{
    return MarkdownStyle::monospace(MarkdownStyle::font(MarkdownStyle::FontRole::blockBody).pointSizeF());
}

// A plain-text area with no frame and no background of its own, so it sits on the pane.
void makeBare(QPlainTextEdit* edit)
{
    edit->setFrameShape(QFrame::NoFrame);
    edit->viewport()->setAutoFillBackground(false);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
    edit->setFont(editorFont());
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

bool sameData(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// The mirror's copies run on their own thread, never queued behind the pool's long reads and parses: a save
// that finds one under way waits for the copy only.
Q_GLOBAL_STATIC(QThreadPool, mirrorCopies)

QThreadPool* copyPool()
{
    mirrorCopies->setMaxThreadCount(1);
    return mirrorCopies;
}

// Where the piece of `text` from `from` ends: after the last line break within the piece size, never
// inside a surrogate pair.
qsizetype pieceEnd(const QString& text, qsizetype from, qsizetype size)
{
    qsizetype end = std::min(text.size(), from + size);
    if (end == text.size())
        return end;
    if (const qsizetype feed = text.lastIndexOf(u'\n', end - 1); feed >= from)
        return feed + 1;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}

} // namespace

MarkdownEditorBody::MarkdownEditorBody(MarkdownDocumentModel* doc, QWidget* parent)
    : MarkdownEditorBody(doc, false, parent)
{}

MarkdownEditorBody::MarkdownEditorBody(MarkdownDocumentModel* doc, bool previewMode, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_previewMode(previewMode), m_previewSettle(new QTimer(this)),
      m_sync(new QTimer(this)), m_fillTimer(new QTimer(this))
{
    m_fillTimer->setSingleShot(true);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, &MarkdownEditorBody::fillStep);
    m_sync->setSingleShot(true);
    m_sync->setInterval(syncDelayMs);
    connect(m_sync, &QTimer::timeout, this, [this] {
        // The hand-over waits for the copy of the last one rather than for the pool.
        if (m_copy && !m_copy->isFinished())
            m_sync->start();
        else
            syncModel();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_headNotice = new FileHeadNotice(this);
    column->addWidget(m_headNotice);
    auto* forms = new QWidget(this);
    column->addWidget(forms, 1);
    m_stack = new QStackedLayout(forms);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(makePreview());
    m_stack->addWidget(makeLocked());
    m_stack->addWidget(makeEditor());

    m_previewSettle->setSingleShot(true);
    m_previewSettle->setInterval(previewSettleMs);
    connect(m_previewSettle, &QTimer::timeout, this, &MarkdownEditorBody::renderPreview);

    if (m_doc) {
        m_doc->pullEdits = [this] {
            if (m_fill && m_unsynced)
                finishFill();
            syncModel();
        };
        connect(m_doc, &MarkdownDocumentModel::textChanged, this, &MarkdownEditorBody::onModelText);
        connect(m_doc, &MarkdownDocumentModel::conflictChanged, this, &MarkdownEditorBody::onModelState);
        connect(m_doc, &MarkdownDocumentModel::loadingChanged, this, &MarkdownEditorBody::onModelState);
        connect(m_doc, &MarkdownDocumentModel::stalledChanged, this, &MarkdownEditorBody::onModelState);
        connect(m_doc, &MarkdownDocumentModel::cutChanged, this, [this] {
            m_previewStale = true;
            onModelState();
        });
        connect(m_doc, &MarkdownDocumentModel::savedTextChanged, this, [this] {
            if (m_form == Form::locked && lockWanted())
                refreshLocked();
            else
                m_lockedStale = true;
        });
    }
    // The editor is filled when it is first shown.
    chooseForm();
}

MarkdownEditorBody::~MarkdownEditorBody()
{
    // Every change reaches the document, which saves it on its lane; what it cannot save goes to a side file.
    if (m_doc) {
        if (m_fill && m_unsynced)
            finishFill();
        syncModel();
        m_doc->pullEdits = [] {};
        m_doc->requestFlush();
    }
}

void MarkdownEditorBody::syncModel()
{
    // What is typed while a long text still goes in is handed over with the rest of it.
    if (m_fill)
        return;
    m_sync->stop();
    if (!m_unsynced || !m_doc)
        return;
    adoptCopy(true);
    m_unsynced = false;
    m_doc->setText(m_mirror);
    if (m_mirror.size() >= m_doc->backgroundSize && !m_mirror.isDetached())
        startCopy();
}

void MarkdownEditorBody::splice(qsizetype start, qsizetype cut, const QString& inserted)
{
    if (m_copy) {
        m_pending.append({start, cut, inserted});
        m_pendingGrowth += inserted.size() - cut;
    } else {
        m_mirror.replace(start, cut, inserted);
    }
}

void MarkdownEditorBody::startCopy()
{
    const quint64 generation = ++m_copyGeneration;
    const QString shared = m_mirror;
    m_copy = QtConcurrent::run(copyPool(), [shared] {
        // Room for a good deal of typing before the copy has to grow.
        QString own;
        own.reserve(shared.size() + shared.size() / 8 + 4096);
        own.append(shared.constData(), shared.size());
        return own;
    });
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_copyGeneration)
            adoptCopy(false);
    });
    watcher->setFuture(*m_copy);
}

bool MarkdownEditorBody::adoptCopy(bool wait)
{
    if (!m_copy)
        return true;
    if (!wait && !m_copy->isFinished())
        return false;
    // Taken out of the future, which would otherwise share it and make the first edit copy it again.
    QString own = m_copy->takeResult();
    m_copy.reset();
    ++m_copyGeneration;
    m_mirror = std::move(own);
    for (const Splice& edit : std::as_const(m_pending))
        m_mirror.replace(edit.start, edit.cut, edit.inserted);
    m_pending.clear();
    m_pendingGrowth = 0;
    return true;
}

void MarkdownEditorBody::dropCopy()
{
    ++m_copyGeneration;
    m_copy.reset();
    m_pending.clear();
    m_pendingGrowth = 0;
}

QWidget* MarkdownEditorBody::makePreview()
{
    m_previewScroll = new QScrollArea;
    m_previewScroll->setFrameShape(QFrame::NoFrame);
    m_previewScroll->setWidgetResizable(true);
    m_previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_previewScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_previewScroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(64, 20, 64, 20);
    layout->setSpacing(0);
    m_preview = new MarkdownText(page);
    m_preview->setRenderMermaid(true);
    // The rendered document is one Tab stop: its scroll area, which the arrow and page keys scroll.
    m_preview->setBlocksTakeTabFocus(false);
    m_previewScroll->setFocusPolicy(Qt::StrongFocus);
    m_previewScroll->setAccessibleName(u"미리보기"_s);
    layout->addWidget(m_preview, 0, Qt::AlignTop);
    m_endMarker = new QLabel(FileHeadNotice::endMarker(), page);
    m_endMarker->setTextFormat(Qt::PlainText);
    m_endMarker->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    QPalette orange = m_endMarker->palette();
    orange.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::orange));
    m_endMarker->setPalette(orange);
    m_endMarker->setForegroundRole(QPalette::WindowText);
    m_endMarker->setContentsMargins(0, 12, 0, 0);
    m_endMarker->hide();
    layout->addWidget(m_endMarker);
    layout->addStretch(1);
    m_previewScroll->setWidget(page);
    return m_previewScroll;
}

QWidget* MarkdownEditorBody::makeLocked()
{
    m_lockedPage = new QWidget;
    auto* column = new QVBoxLayout(m_lockedPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* noticeRow = new QWidget(m_lockedPage);
    noticeRow->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    auto* row = new QHBoxLayout(noticeRow);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    auto* symbol = new QLabel(noticeRow);
    const int side = QFontMetrics(noticeRow->font()).height();
    symbol->setPixmap(SymbolIcon::pixmap(u"exclamationmark.octagon.fill"_s,
                                         ViewStyle::tint(ViewStyle::TintRole::orange), side,
                                         devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_notice = new NoticeDetailText({}, 8, noticeRow);
    row->addWidget(m_notice, 1, Qt::AlignTop);
    column->addWidget(noticeRow);

    auto* divider = new QFrame(m_lockedPage);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText,
                            MarkdownStyle::color(MarkdownStyle::ColorRole::secondaryLabel, 0.3));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    auto* textBox = new QWidget(m_lockedPage);
    auto* padded = new QVBoxLayout(textBox);
    padded->setContentsMargins(8, 8, 8, 8);
    m_lockedText = new QPlainTextEdit(textBox);
    makeBare(m_lockedText);
    m_lockedText->setReadOnly(true);
    m_lockedText->setAccessibleName(u"원문"_s);
    m_lockedText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_lockedText->setUndoRedoEnabled(false);
    // A read-only text that can be selected still takes input-method commits; the locked text takes none.
    m_lockedText->installEventFilter(this);
    QPalette textPalette = m_lockedText->palette();
    textPalette.setColor(QPalette::Text, MarkdownStyle::color(MarkdownStyle::ColorRole::secondaryLabel));
    m_lockedText->setPalette(textPalette);
    padded->addWidget(m_lockedText);
    column->addWidget(textBox, 1);
    return m_lockedPage;
}

QWidget* MarkdownEditorBody::makeEditor()
{
    m_editorPage = new QWidget;
    auto* padded = new QVBoxLayout(m_editorPage);
    padded->setContentsMargins(8, 8, 8, 8);
    m_editor = new PasteSafePlainTextEdit(m_editorPage);
    makeBare(m_editor);
    m_editor->setTabChangesFocus(false);
    m_editor->setAccessibleName(u"원문 편집"_s);
    padded->addWidget(m_editor);
    connect(m_editor->document(), &QTextDocument::contentsChange, this, &MarkdownEditorBody::onEditorChange);
    return m_editorPage;
}

bool MarkdownEditorBody::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lockedText && event->type() == QEvent::InputMethod)
        return true;
    return QWidget::eventFilter(watched, event);
}

void MarkdownEditorBody::setPreviewMode(bool on)
{
    if (on == m_previewMode)
        return;
    m_previewMode = on;
    chooseForm();
}

void MarkdownEditorBody::chooseForm()
{
    const Form wanted = m_previewMode ? Form::preview : lockWanted() ? Form::locked : Form::editor;
    m_form = wanted;
    switch (m_form) {
    case Form::preview:
        if (m_previewStale)
            renderPreview();
        m_stack->setCurrentWidget(m_previewScroll);
        break;
    case Form::locked:
        if (m_lockedStale)
            refreshLocked();
        m_stack->setCurrentWidget(m_lockedPage);
        break;
    case Form::editor:
        // Shown first: the editor takes its width while it still holds the old text, not by laying out
        // every line of the new one again.
        m_stack->setCurrentWidget(m_editorPage);
        if (m_doc && !sameData(m_doc->text(), editorSource()))
            loadEditor();
        break;
    }
    refreshCut();
}

void MarkdownEditorBody::onModelText()
{
    if (!m_doc)
        return;
    m_previewStale = true;
    m_lockedStale = true;
    switch (m_form) {
    case Form::preview:
        m_previewSettle->start();
        break;
    case Form::locked:
        // The read that ends the loading: the editor takes the text, the locked view does not.
        if (lockWanted())
            refreshLocked();
        else
            chooseForm();
        break;
    case Form::editor:
        // A reload or an adopted outside change: the editor shows the document's text from now on.
        if (!sameData(m_doc->text(), editorSource()))
            loadEditor();
        m_doc->scheduleAutosave();
        break;
    }
}

bool MarkdownEditorBody::lockWanted() const
{
    // Until its file has been read the document takes no edit: the editor is not offered.
    return m_doc && (m_doc->conflict() == DocumentConflict::unreadable || m_doc->cut() || m_doc->isLoading());
}

void MarkdownEditorBody::onModelState()
{
    m_lockedStale = true;
    chooseForm();
}

void MarkdownEditorBody::loadEditor()
{
    const QString text = m_doc ? m_doc->text() : QString();
    dropCopy();
    m_mirror = text;
    m_unsynced = false;
    m_sync->stop();
    const qsizetype crlf = text.count(u"\r\n"_s);
    const bool odd = text.contains(QChar::ParagraphSeparator) || text.contains(QChar(frameStart)) ||
                     text.contains(QChar(frameEnd));
    QString shown = text;
    if (odd)
        m_breaks = Breaks::rebuilt;
    else if (crlf == 0)
        m_breaks = text.contains(u'\r') ? Breaks::rebuilt : Breaks::lf;
    else if (crlf == text.count(u'\n') && crlf == text.count(u'\r'))
        m_breaks = Breaks::crlf;
    else
        m_breaks = Breaks::rebuilt;
    if (m_breaks == Breaks::crlf)
        shown.replace(u"\r\n"_s, u"\n"_s);

    QTextCursor cursor = m_editor->textCursor();
    const int position = m_fill ? m_fill->position : cursor.position();
    const int scroll = m_editor->verticalScrollBar()->value();
    m_fillTimer->stop();
    m_fill.reset();
    m_applyingModel = true;
    if (shown.size() > fillThreshold) {
        // The first piece now, the rest on the following turns. The mirror is the editor's own copy, made
        // as the pieces go in, so no keystroke waits for a copy of the whole text; it holds the same lines
        // as the editor, so typing meanwhile is spliced in as usual.
        const qsizetype head = pieceEnd(shown, 0, fillPieceSize);
        m_editor->setUndoRedoEnabled(false);
        m_editor->setPlainText(shown.first(head));
        m_fill = Fill{shown, 0, text, 0, position, 0, false};
        m_mirror = QString();
        m_mirror.reserve(text.size() + text.size() / 8);
        m_fill->sourceAt = sourceEnd(0, head);
        m_fill->shownAt = head;
        m_mirror.append(text.constData(), m_fill->sourceAt);
        m_fillTimer->start();
    } else {
        m_editor->setPlainText(shown);
        if (m_doc && !text.isEmpty() && text.size() >= m_doc->backgroundSize)
            startCopy();
    }
    m_applyingModel = false;
    m_blockCount = m_editor->document()->blockCount();
    cursor = m_editor->textCursor();
    cursor.setPosition(qMin(position, m_editor->document()->characterCount() - 1));
    m_editor->setTextCursor(cursor);
    m_editor->verticalScrollBar()->setValue(scroll);
    if (m_fill)
        m_fill->placed = cursor.position();
}

void MarkdownEditorBody::fillStep()
{
    if (!m_fill)
        return;
    Fill& fill = *m_fill;
    const qsizetype end = pieceEnd(fill.shown, fill.shownAt, fillPieceSize);
    QTextCursor tail(m_editor->document());
    tail.movePosition(QTextCursor::End);
    m_applyingModel = true;
    tail.insertText(QString(fill.shown.constData() + fill.shownAt, end - fill.shownAt));
    m_applyingModel = false;
    const qsizetype sourceAt = sourceEnd(fill.shownAt, end);
    m_mirror.append(fill.source.constData() + fill.sourceAt, sourceAt - fill.sourceAt);
    fill.shownAt = end;
    fill.sourceAt = sourceAt;
    m_blockCount = m_editor->document()->blockCount();
    if (fill.shownAt >= fill.shown.size())
        finishFill();
    else
        m_fillTimer->start();
}

void MarkdownEditorBody::finishFill()
{
    if (!m_fill)
        return;
    m_fillTimer->stop();
    Fill fill = std::move(*m_fill);
    m_fill.reset();
    QTextDocument* document = m_editor->document();
    if (fill.shownAt < fill.shown.size()) {
        QTextCursor tail(document);
        tail.movePosition(QTextCursor::End);
        m_applyingModel = true;
        tail.insertText(QString(fill.shown.constData() + fill.shownAt, fill.shown.size() - fill.shownAt));
        m_applyingModel = false;
    }
    m_mirror.append(fill.source.constData() + fill.sourceAt, fill.source.size() - fill.sourceAt);
    m_editor->setUndoRedoEnabled(true);
    m_blockCount = document->blockCount();
    // The cursor goes back where it was in the text before, unless the user has moved it meanwhile.
    QTextCursor cursor = m_editor->textCursor();
    if (!m_unsynced && cursor.position() == fill.placed && fill.position != fill.placed) {
        cursor.setPosition(qMin(fill.position, document->characterCount() - 1));
        m_editor->setTextCursor(cursor);
    }
    // Line breaks the editor cannot keep apart: the mirror is the editor's text once all of it is in.
    if (fill.edited)
        rebuildFromEditor();
    if (m_unsynced && !m_sync->isActive())
        m_sync->start();
}

qsizetype MarkdownEditorBody::sourceEnd(qsizetype from, qsizetype to) const
{
    // The editor holds one line feed where the document holds CR LF.
    const Fill& fill = *m_fill;
    if (m_breaks == Breaks::lf)
        return to;
    if (m_breaks == Breaks::crlf)
        return fill.sourceAt + (to - from) + QStringView(fill.shown).sliced(from, to - from).count(u'\n');
    // Rebuilt from the editor after an edit; until then, it keeps pace.
    if (to >= fill.shown.size())
        return fill.source.size();
    return std::max(fill.sourceAt,
                    qsizetype(double(fill.source.size()) * double(to) / double(fill.shown.size())));
}

QString MarkdownEditorBody::editorRawText() const
{
    QString raw = m_editor->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, m_breaks == Breaks::crlf ? u"\r\n"_s : u"\n"_s);
    return raw;
}

void MarkdownEditorBody::rebuildFromEditor()
{
    dropCopy();
    m_mirror = editorRawText();
    m_blockCount = m_editor->document()->blockCount();
}

void MarkdownEditorBody::onEditorChange(int position, int removed, int added)
{
    if (m_applyingModel || !m_doc)
        return;
    QTextDocument* document = m_editor->document();
    const int length = document->characterCount() - 1; // without the closing paragraph mark
    const int blocks = document->blockCount();
    if (m_fill && m_breaks == Breaks::rebuilt) {
        // Taken from the editor once all of the text is in.
        m_fill->edited = true;
    } else if (m_breaks == Breaks::rebuilt) {
        // Line breaks the editor cannot keep apart: its text is the document's from the first edit on.
        rebuildFromEditor();
    } else {
        // The editor may count its closing paragraph mark in both figures; only real text is spliced.
        const int addedEnd = qBound(position, position + added, length);
        const int overshoot = position + added - addedEnd;
        QTextCursor span(document);
        span.setPosition(position);
        span.setPosition(addedEnd, QTextCursor::KeepAnchor);
        QString inserted = span.selectedText();
        const int insertedBreaks = int(inserted.count(QChar::ParagraphSeparator));
        qsizetype start = position;
        qsizetype cut = removed - overshoot;
        if (m_breaks == Breaks::crlf) {
            start += document->findBlock(position).blockNumber();
            cut += m_blockCount - blocks + insertedBreaks;
            inserted.replace(QChar::ParagraphSeparator, u"\r\n"_s);
        } else {
            inserted.replace(QChar::ParagraphSeparator, u'\n');
        }
        const qsizetype size = mirrorSize();
        cut = qBound<qsizetype>(0, cut, size - qMin(start, size));
        const qsizetype expected = length + (m_breaks == Breaks::crlf ? blocks - 1 : 0);
        if (start > size || size - cut + inserted.size() != expected) {
            rebuildFromEditor();
        } else {
            splice(start, cut, inserted);
            m_blockCount = blocks;
        }
    }
    // The document emits its change, and the change hook above schedules the autosave.
    m_unsynced = true;
    if (mirrorSize() < m_doc->backgroundSize)
        syncModel();
    else if (!m_sync->isActive())
        m_sync->start();
}

void MarkdownEditorBody::renderPreview()
{
    m_previewSettle->stop();
    if (!m_doc)
        return;
    m_previewStale = false;
    const QString& text = m_doc->text();
    std::optional<Shown> cut;
    QString shown = text;
    // Three bytes at most per UTF-16 unit: only a text that may pass the limit is measured.
    if (text.size() * 3 > previewByteLimit) {
        const UTF8Clip::Clip clip = UTF8Clip::prefix(text, previewByteLimit);
        if (clip.omittedBytes > 0) {
            const qsizetype lastFeed = clip.head.lastIndexOf(u'\n');
            shown = lastFeed >= 0 ? clip.head.left(lastFeed + 1) : clip.head;
            const qint64 shownBytes = shown.toUtf8().size();
            const qint64 textBytes = clip.head.toUtf8().size() + clip.omittedBytes;
            cut = Shown{shownBytes, m_doc->cut() ? m_doc->cut()->totalBytes : textBytes};
        }
    }
    if (const std::optional<MarkdownDocumentModel::Cut> read = m_doc->cut(); read && !cut)
        cut = Shown{read->shownBytes, read->totalBytes};
    m_previewCut = cut;
    m_preview->setText(shown);
    refreshCut();
}

void MarkdownEditorBody::refreshLocked()
{
    if (!m_doc)
        return;
    m_lockedStale = false;
    if (m_doc->isLoading() && m_doc->isStalled())
        m_notice->setText(
            u"폴더가 응답하지 않아요 — 네트워크 드라이브나 외장 디스크가 연결돼 있는지 확인하세요. "
            u"폴더가 응답하면 내용이 나타나고 편집할 수 있습니다."_s);
    else if (m_doc->isLoading())
        m_notice->setText(u"파일을 읽는 중입니다. 다 읽으면 내용이 나타나고 편집할 수 있습니다."_s);
    else
        m_notice->setText(m_doc->cut() && m_doc->conflict() != DocumentConflict::unreadable
                              ? cutLockedNotice()
                              : lockedNotice(m_doc->everReadFromDisk(), m_doc->isDirty()));
    if (!sameData(m_lockedShown, m_doc->text())) {
        m_lockedShown = m_doc->text();
        m_lockedText->setPlainText(m_lockedShown);
    }
}

QString MarkdownEditorBody::lockedNotice(bool everRead, bool dirty)
{
    if (!everRead)
        return u"이 파일을 읽지 못했습니다(비UTF8이거나 권한 문제). 한 번도 읽지 못해 아래는 파일에서 온 내용이 "_s
               u"아닙니다 — 원본이 빈 내용으로 덮어써지지 않게 편집과 저장을 잠갔습니다. 원인을 고친 뒤 위의 "_s
               u"\"다시 읽기\"로 재시도하세요. 남겨야 할 글은 아래에서 선택해 복사할 수 있습니다."_s;
    const QString middle = dirty ? u"여기에 미저장 편집이 얹혀 있습니다"_s
                                 : u"그 뒤 파일이 어떻게 바뀌었는지는 알 수 없습니다"_s;
    return u"이 파일을 읽지 못했습니다(비UTF8이거나 권한 문제)."_s + u" 아래는 마지막으로 읽은 내용이고 "_s +
           middle + u" — 지금 저장하면 그 사이의 변경을 "_s +
           u"덮어쓰게 되므로 편집과 저장을 잠갔습니다. "_s +
           u"원인을 고친 뒤 위의 \"다시 읽기\"로 재시도하세요. 남겨야 할 글은 아래에서 선택해 복사할 수 "_s
           u"있습니다."_s;
}

QString MarkdownEditorBody::cutLockedNotice()
{
    return u"이 파일은 커서 앞부분만 읽었습니다. 잘린 내용을 저장하면 나머지를 잃게 되므로 편집과 저장을 "_s
           u"잠갔습니다 — 고치려면 위의 \"편집기에서 열기\"로 파일 전체를 여세요. 보이는 글은 선택해 복사할 "_s
           u"수 있습니다."_s;
}

void MarkdownEditorBody::refreshCut()
{
    const std::optional<MarkdownDocumentModel::Cut> read = m_doc ? m_doc->cut() : std::nullopt;
    if (read)
        m_headNotice->present(m_doc->path(), FileHeadNotice::readText(read->shownBytes, read->totalBytes));
    else if (m_form == Form::preview && m_previewCut)
        m_headNotice->present(m_doc->path(),
                              FileHeadNotice::drawnText(m_previewCut->shownBytes, m_previewCut->totalBytes));
    else
        m_headNotice->hide();
    m_endMarker->setVisible(m_previewCut.has_value());
}
