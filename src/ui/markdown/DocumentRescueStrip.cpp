#include "DocumentRescueStrip.h"

#include "ui/kit/Dialogs.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/QuitInProgress.h"
#include "ui/kit/ViewStyle.h"

#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/storage/StateFileWriter.h>
#include <markdown/DocumentPaths.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/MarkdownFileWriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Writes `bytes` to the file at `path` (through its links), on that folder's lane: why not, when it failed.
QFuture<std::optional<QString>> writeElsewhereFile(const QString& path, const QByteArray& bytes)
{
    return FolderLanes::run(DocumentPaths::folderPart(path), [path, bytes]() -> std::optional<QString> {
        const MarkdownFileWriter::Target resolved = MarkdownFileWriter::target(path);
        if (resolved.kind != MarkdownFileWriter::Target::Kind::resolved)
            return u"링크를 따라가도 실제 파일에 닿지 못했습니다"_s;
        if (auto written =
                MarkdownFileWriter::write(resolved.url, bytes, MarkdownFileWriter::WriteMode::atomic);
            !written)
            return written.error().message;
        return std::nullopt;
    });
}

void tellElsewhereFailed(QWidget* window, const QString& path, const QString& error,
                         MarkdownDocumentModel* doc)
{
    // Once the quit closes the windows nobody is there to answer a box, and one would hold the end: said in
    // the log and on standard error instead. The edits are still in their copy.
    if (QuitInProgress::closing()) {
        const QString line = u"md save elsewhere failed: "_s + path + u" — "_s + error;
        if (doc)
            doc->onLogError(line);
        std::fprintf(stderr, "vorn: %s\n", line.toLocal8Bit().constData());
        return;
    }
    MessageQuestion failed;
    failed.title = u"다른 곳에 저장하지 못했습니다"_s;
    failed.text = path + u"에 저장하지 못했습니다."_s;
    failed.informativeText = u"이유: "_s + error;
    failed.textFormat = Qt::PlainText;
    failed.icon = QMessageBox::Warning;
    failed.buttons = {{u"확인"_s, QMessageBox::AcceptRole}};
    Dialogs::current().ask(window, failed);
}

// Closes the window from a clean stack: its close asked while the question was up was already refused.
void closeLater(QWidget* window)
{
    if (window)
        QTimer::singleShot(0, window, [guarded = QPointer<QWidget>(window)] {
            if (guarded)
                guarded->close();
        });
}

QLabel* wrappedNote(const QString& text, ViewStyle::TintRole tint, QWidget* parent)
{
    QLabel* label = PlainLabel::make(text, ViewStyle::FontRole::caption, tint, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

DocumentRescueStrip::DocumentRescueStrip(MarkdownDocumentModel* doc, QWidget* parent)
    : QWidget(parent), m_doc(doc)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_failure = wrappedNote({}, ViewStyle::TintRole::red, this);
    m_failure->hide();
    layout->addWidget(m_failure);
    m_saving =
        wrappedNote(u"저장하는 중입니다 — 저장되면 창이 닫힙니다."_s, ViewStyle::TintRole::secondary, this);
    m_saving->hide();
    layout->addWidget(m_saving);

    m_offer = new QWidget(this);
    auto* row = new QHBoxLayout(m_offer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_offerText = wrappedNote({}, ViewStyle::TintRole::orange, m_offer);
    row->addWidget(m_offerText, 1);
    m_restore = new QPushButton(u"되살리기"_s, m_offer);
    m_restore->setToolTip(u"보관된 편집으로 편집기 내용을 바꿉니다 — 저장되면 보관본은 지워집니다"_s);
    m_discard = new QPushButton(u"버리기"_s, m_offer);
    m_discard->setToolTip(u"보관된 편집을 지웁니다"_s);
    row->addWidget(m_restore);
    row->addWidget(m_discard);
    m_offer->hide();
    layout->addWidget(m_offer);
    connect(m_restore, &QPushButton::clicked, this, &DocumentRescueStrip::restore);
    connect(m_discard, &QPushButton::clicked, this, &DocumentRescueStrip::discard);

    connect(doc, &MarkdownDocumentModel::saveFailureChanged, this, &DocumentRescueStrip::refreshFailure);
    connect(doc, &MarkdownDocumentModel::stalledChanged, this, [this] {
        refreshFailure();
        // A close that waits for the save asks once the folder has gone silent; from a clean stack, not
        // from inside the model's own change.
        if (m_closing == Closing::saving && m_doc && m_doc->isStalled())
            QTimer::singleShot(0, this, [this] {
                if (m_closing == Closing::saving && m_doc && m_doc->isStalled())
                    askLater(true);
            });
    });
    connect(doc, &MarkdownDocumentModel::savedTextChanged, this, [this] {
        refreshFailure();
        // Whether the file changed since the offered copy was kept.
        refreshOffer();
    });
    connect(doc, &MarkdownDocumentModel::written, this, [this] {
        // The restored text reached the file: its copy has done its work. (A reload that drops it offers the
        // copy again instead.)
        if (m_restoredFrom && m_doc && !m_doc->isDirty()) {
            const QString copy = *std::exchange(m_restoredFrom, std::nullopt);
            // A look already out (the write also ended a conflict) may still find the copy: its answer is
            // dropped, and the copies are looked for again once this one is gone.
            ++m_generation;
            FutureOnOwner::onFinished(this,
                                      FolderLanes::run(DocumentPaths::folderPart(copy),
                                                       [copy] { return UnsavedEdits::remove(copy); }),
                                      [this](bool) { lookForCopies(); });
        }
    });
    // The file is back (its folder returned, or it was read again): a copy kept meanwhile is offered.
    connect(doc, &MarkdownDocumentModel::conflictChanged, this, [this] {
        if (m_doc && !m_doc->conflict())
            lookForCopies();
    });
    lookForCopies();
}

DocumentRescueStrip::~DocumentRescueStrip()
{
    // Its pane went while a close waited for the save (the file vanished, and the window read its folder
    // again): the close goes on, the document living on until its edits are written or kept aside.
    if (m_closing == Closing::saving && m_closingWindow)
        QTimer::singleShot(0, m_closingWindow.data(), [window = m_closingWindow] {
            if (window)
                window->close();
        });
}

QString DocumentRescueStrip::documentName() const
{
    return m_doc ? DocumentPaths::lastComponent(m_doc->path()) : QString();
}

void DocumentRescueStrip::refreshFailure()
{
    m_saving->setVisible((m_closing == Closing::saving || m_quitWaiting) && m_doc && m_doc->isDirty() &&
                         !m_doc->isStalled());
    // A save that waits for a folder that does not answer is said as such while it waits.
    const bool waiting = m_doc && m_doc->isStalled() && m_doc->isDirty() && !m_doc->isLoading();
    const bool failed = m_doc && (m_doc->saveFailure() || waiting) && m_doc->isDirty();
    if (waiting)
        m_failure->setText(
            u"⚠ 폴더가 응답하지 않아 저장하지 못하고 있습니다 — 네트워크 드라이브나 외장 디스크가 "
            u"연결돼 있는지 확인하세요. 편집 내용은 아직 이 창에만 있습니다."_s);
    else if (failed)
        m_failure->setText(u"⚠ 저장하지 못했습니다 — "_s + *m_doc->saveFailure() +
                           u". 편집 내용은 아직 이 창에만 있습니다."_s);
    m_failure->setVisible(failed);
}

void DocumentRescueStrip::lookForCopies()
{
    if (!m_doc)
        return;
    const quint64 generation = ++m_generation;
    const QString path = m_doc->path();
    const QStringList folders = m_doc->rescueFolders;
    const std::optional<UnsavedEdits::Place> place = m_doc->place;
    FutureOnOwner::onFinished(
        this,
        FolderLanes::run(DocumentPaths::folderPart(path),
                         [path, folders, place] { return UnsavedEdits::find(path, folders, place); }),
        [this, generation](const QList<UnsavedEdits::Copy>& copies) { confirm(copies, generation); });
}

void DocumentRescueStrip::confirm(QList<UnsavedEdits::Copy> copies, quint64 generation)
{
    if (generation != m_generation)
        return;
    // A copy found by id and place is this document's only while the path it was kept for (and, for one that
    // names no project, the same place in the other projects) holds nothing: each folder is asked on its own
    // lane, and a copy is offered once every one has answered. One that never answers offers nothing.
    QHash<QString, QStringList> byFolder;
    for (const UnsavedEdits::Copy& copy : std::as_const(copies))
        for (const QString& path : copy.mustBeGone)
            if (!byFolder[DocumentPaths::folderPart(path)].contains(path))
                byFolder[DocumentPaths::folderPart(path)].append(path);
    if (byFolder.isEmpty()) {
        present(copies, generation);
        return;
    }
    struct Looks {
        QList<UnsavedEdits::Copy> copies;
        QSet<QString> there;
        qsizetype left = 0;
    };
    auto looks = std::make_shared<Looks>(Looks{std::move(copies), {}, byFolder.size()});
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it)
        FutureOnOwner::onFinished(this,
                                  FolderLanes::run(it.key(),
                                                   [paths = it.value()] {
                                                       QSet<QString> there;
                                                       for (const QString& path : paths)
                                                           if (DocumentPaths::fileExists(path))
                                                               there.insert(path);
                                                       return there;
                                                   }),
                                  [this, looks, generation](const QSet<QString>& there) {
                                      looks->there.unite(there);
                                      if (--looks->left > 0)
                                          return;
                                      looks->copies.removeIf([&](const UnsavedEdits::Copy& copy) {
                                          return std::ranges::any_of(copy.mustBeGone,
                                                                     [&](const QString& path) {
                                                                         return looks->there.contains(path);
                                                                     });
                                      });
                                      present(looks->copies, generation);
                                  });
}

void DocumentRescueStrip::present(QList<UnsavedEdits::Copy> copies, quint64 generation)
{
    if (generation != m_generation || !m_doc)
        return;
    // A copy taken back whose text the buffer no longer holds unsaved (the file was read again instead) is
    // offered again.
    if (m_restoredFrom && !m_doc->isDirty())
        m_restoredFrom.reset();
    // A copy the file already holds, or the one just taken back, is nothing to offer. Under a conflict the
    // saved text may not be the file's: nothing is removed then.
    QStringList spent;
    copies.removeIf([&](const UnsavedEdits::Copy& copy) {
        const bool inFile = DocumentPaths::sameText(copy.text, m_doc->savedText());
        if (inFile && copy.path != m_restoredFrom && !m_doc->conflict())
            spent.append(copy.path);
        return inFile || copy.path == m_restoredFrom || DocumentPaths::sameText(copy.text, m_doc->text());
    });
    if (!spent.isEmpty())
        (void)FolderLanes::run(DocumentPaths::folderPart(m_doc->path()), [spent] {
            for (const QString& path : spent)
                UnsavedEdits::remove(path);
        });
    m_offered = copies.isEmpty() ? std::nullopt : std::optional(copies.first());
    m_others = copies.size() - 1;
    refreshOffer();
    m_offer->setVisible(m_offered.has_value() && !m_doc->cut());
    emit looked();
}

std::optional<DocumentRescueStrip::Since> DocumentRescueStrip::changedSince() const
{
    if (!m_offered || !m_doc)
        return std::nullopt;
    if (!m_offered->base)
        return Since::unknown;
    if (!DocumentPaths::sameText(*m_offered->base, m_doc->savedText()))
        return Since::changed;
    return std::nullopt;
}

void DocumentRescueStrip::refreshOffer()
{
    if (!m_offered || !m_doc)
        return;
    const QString when = QLocale(QLocale::Korean).toString(m_offered->savedAt, u"M월 d일 HH:mm"_s);
    // Where the words came from: the project and the file they were kept for, as the copy names them.
    QString from;
    if (m_offered->project)
        from = u" — ‘"_s + *m_offered->project + u"’ 프로젝트의 "_s + m_offered->keptFor + u"에서"_s;
    else if (!m_offered->keptFor.isEmpty())
        from = u" — "_s + m_offered->keptFor + u"에서"_s;
    QString text = u"저장하지 못한 편집이 보관되어 있습니다"_s + from + u" ("_s + when + u", "_s +
                   QString::number(DocumentPaths::characterCount(m_offered->text)) + u"자): "_s +
                   m_offered->path;
    if (m_others > 0)
        text += u" — 이 밖에도 "_s + QString::number(m_others) + u"개"_s;
    if (const std::optional<Since> since = changedSince())
        text += *since == Since::changed ? u" — 보관한 뒤 파일이 바뀌었습니다"_s
                                         : u" — 보관한 뒤 파일이 바뀌었을 수 있습니다"_s;
    m_offerText->setText(text);
}

void DocumentRescueStrip::restore()
{
    if (!m_offered || !m_doc || m_doc->cut() || m_doc->isLoading())
        return;
    const UnsavedEdits::Copy copy = *m_offered;
    // Over a file that changed since the copy was kept, the copy would take the newer work with it: asked.
    // The strip may go while it asks (its pane replaced by a reload).
    const QPointer<DocumentRescueStrip> self(this);
    if (const std::optional<Since> since = changedSince(); since && !mayTakeBackOver(*since))
        return;
    if (!self || !m_doc || m_offered != copy)
        return;
    m_offered.reset();
    m_offer->hide();
    m_restoredFrom = copy.path;
    m_doc->takeBack(copy.text, copy.base.value_or(QString()));
    // Another copy, if any, is offered once the buffer holds this one.
    m_doc->whenSettled([self = QPointer(this)] {
        if (self)
            self->lookForCopies();
    });
}

bool DocumentRescueStrip::mayTakeBackOver(Since since)
{
    const QString keep = u"둘 다 남기기"_s;
    MessageQuestion question;
    question.title = since == Since::changed ? u"보관한 뒤 파일이 바뀌었습니다"_s
                                             : u"보관한 뒤 파일이 바뀌었을 수 있습니다"_s;
    question.text = since == Since::changed
                        ? u"이 편집을 보관한 뒤 "_s + documentName() + u" 파일이 바뀌었습니다."_s
                        : u"이 편집은 보관한 때의 파일 내용을 적어 두지 않아, 그 뒤 "_s + documentName() +
                              u" 파일이 바뀌었는지 알 수 없습니다."_s;
    question.informativeText =
        u"그대로 되살리면 그 사이의 변경을 덮어쓰게 됩니다.\n\n"_s + keep +
        u": 보관한 편집을 편집기에 넣고 파일은 그대로 둡니다. \"외부에서 변경됨\"으로 표시되며, "
        u"\"저장\"을 누르면 보관한 편집으로 덮어쓰고, \"다시 읽기\"를 누르면 파일 내용을 가져옵니다. "
        u"보관본은 저장될 때까지 남습니다.\n비교: 지금 파일과 보관한 편집이 어떻게 다른지 봅니다."_s;
    question.textFormat = Qt::PlainText;
    question.icon = QMessageBox::Warning;
    question.buttons = {{keep, QMessageBox::AcceptRole},
                        {u"비교"_s, QMessageBox::ActionRole},
                        {u"취소"_s, QMessageBox::RejectRole}};
    question.defaultButton = 0;
    question.escapeButton = 2;
    // Each question may outlast the strip: nothing of it is read once it is gone.
    const QPointer<DocumentRescueStrip> self(this);
    for (;;) {
        const int answer = Dialogs::current().ask(window(), question);
        if (!self)
            return false;
        if (answer == 0)
            return true;
        if (answer != 1 || !m_doc || !m_offered)
            return false;
        // Back to the choice once the comparison is read.
        const bool both = compare();
        if (!self || !m_doc || !m_offered)
            return false;
        if (both)
            return true;
    }
}

bool DocumentRescueStrip::compare()
{
    MessageQuestion shown;
    shown.title = u"지금 파일과 보관한 편집 비교"_s;
    shown.text = comparison(LineDiff::compare(m_doc->savedText(), m_offered->text));
    shown.textFormat = Qt::RichText;
    shown.wide = true;
    shown.informativeText = documentName() +
                            u" — 빨간 \"−\" 줄은 지금 파일에만, 초록 \"+\" 줄은 보관한 "
                            u"편집에만 있습니다. 둘 다 남기면 파일은 그대로 두고 보관한 편집을 "
                            u"편집기에 넣습니다."_s;
    shown.buttons = {{u"둘 다 남기기"_s, QMessageBox::AcceptRole}, {u"돌아가기"_s, QMessageBox::RejectRole}};
    shown.defaultButton = 1;
    shown.escapeButton = 1;
    return Dialogs::current().ask(window(), shown) == 0;
}

QString DocumentRescueStrip::comparison(const QList<LineDiff::Line>& lines)
{
    using Kind = LineDiff::Line::Kind;
    const auto colored = [](ViewStyle::TintRole tint, const QString& text) {
        return u"<span style=\"color:"_s + ViewStyle::tint(tint).name() + u"\">"_s + text + u"</span>"_s;
    };
    // A box of a few hundred lines is read; a longer listing would only hold up the window that draws it.
    constexpr qsizetype shownRows = 400;
    QStringList rows;
    for (const LineDiff::Line& line : lines) {
        if (rows.size() == shownRows) {
            rows << colored(ViewStyle::TintRole::secondary,
                            u"… 이하 "_s + QString::number(lines.size() - shownRows) + u"줄은 줄였습니다"_s);
            break;
        }
        const QString text = line.text.toHtmlEscaped();
        switch (line.kind) {
        case Kind::both:
            rows << u"  "_s + text;
            break;
        case Kind::onlyBefore:
            rows << colored(ViewStyle::TintRole::red, u"− "_s + text);
            break;
        case Kind::onlyAfter:
            rows << colored(ViewStyle::TintRole::green, u"+ "_s + text);
            break;
        case Kind::skipped:
            rows << colored(ViewStyle::TintRole::secondary,
                            u"… "_s + QString::number(line.count) + u"줄 같음"_s);
            break;
        }
    }
    // The file's own text, not markup: every line is escaped, and the lines keep their spaces.
    return u"<pre>"_s + rows.join(u'\n') + u"</pre>"_s;
}

void DocumentRescueStrip::discard()
{
    if (!m_offered)
        return;
    const QString copy = std::exchange(m_offered, std::nullopt)->path;
    m_offer->hide();
    FutureOnOwner::onFinished(
        this,
        FolderLanes::run(DocumentPaths::folderPart(copy), [copy] { return UnsavedEdits::remove(copy); }),
        [this](bool) { lookForCopies(); });
}

QString DocumentRescueStrip::whyNotSaved(bool silent) const
{
    if (silent)
        return u"폴더가 응답하지 않아요 — 네트워크 드라이브나 외장 디스크가 연결돼 있는지 확인하세요"_s;
    if (m_doc->saveFailure())
        return *m_doc->saveFailure();
    switch (m_doc->conflict().value_or(DocumentConflict::externalChange)) {
    case DocumentConflict::missing:
        return u"파일이나 그 폴더가 사라졌습니다(옮겨졌거나 지워졌습니다)"_s;
    case DocumentConflict::unreadable:
        return u"원래 파일을 읽지 못해 그 위에 쓰지 않았습니다"_s;
    case DocumentConflict::externalChange:
        break;
    }
    return u"다른 프로그램이 파일을 먼저 고쳐, 덮어쓰지 않았습니다"_s;
}

bool DocumentRescueStrip::mayClose(QWidget* window)
{
    // The quit closes the windows once it has settled every edit.
    if (QuitInProgress::closing() || !m_doc || m_closeApproved || !m_doc->isDirty())
        return true;
    // A question about the edits, or a place for them, is on its way; and a quit under way decides about
    // them itself, and closes the window once it has.
    if (m_writingElsewhere || m_closing == Closing::asking || QuitInProgress::now())
        return false;
    // Closed again while the save is on its way: the window goes, the document lives on until its write
    // lands.
    if (m_closing == Closing::saving)
        return true;
    m_closingWindow = window;
    // The folder has gone silent, or the save cannot land as things are (a conflict, a failed write):
    // asked at once.
    const bool silent = m_doc->folderSilent();
    const bool held = !m_doc->isBusy() && (m_doc->conflict() || m_doc->saveFailure());
    if (!silent && !held)
        m_doc->requestFlush();
    if (silent || held || !m_doc->isBusy()) {
        // Asked once the copy is written: the window closes from the answer.
        ask(silent, [this, window = QPointer<QWidget>(window)](Asked asked) {
            switch (asked) {
            case Asked::goes:
                closeApproved(window);
                return;
            case Asked::stays:
                return;
            case Asked::withdrawn:
                if (!m_doc->isDirty()) {
                    m_closing = Closing::none;
                    closeApproved(window);
                    return;
                }
                m_closing = Closing::saving;
                refreshFailure();
                waitForSave();
                return;
            }
        });
        return false;
    }
    m_closing = Closing::saving;
    refreshFailure();
    waitForSave();
    return false;
}

void DocumentRescueStrip::waitForSave()
{
    m_doc->whenSettled([self = QPointer(this)] {
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->saveEnded();
            });
    });
}

void DocumentRescueStrip::saveEnded()
{
    if (m_closing != Closing::saving || !m_doc)
        return;
    if (!m_doc->isDirty()) {
        finishClose();
        return;
    }
    // Typed on while the close waited: those edits are saved too.
    if (!m_doc->isBusy() && !m_doc->conflict() && !m_doc->saveFailure())
        m_doc->requestFlush();
    // Still under way (typed on, or a write that began landing as a question was taken back): waited for
    // again.
    if (m_doc->isBusy()) {
        waitForSave();
        return;
    }
    // The save could not land (a conflict, a failed write): the flush left the edits aside.
    askLater(m_doc->folderSilent());
}

void DocumentRescueStrip::askLater(bool silent)
{
    if (!m_doc || m_closing != Closing::saving)
        return;
    ask(silent, [this, window = QPointer<QWidget>(m_closingWindow)](Asked asked) {
        switch (asked) {
        case Asked::goes:
            closeApproved(window);
            return;
        case Asked::stays:
            return;
        case Asked::withdrawn:
            m_closing = Closing::saving;
            refreshFailure();
            saveEnded();
            return;
        }
    });
}

void DocumentRescueStrip::finishClose()
{
    m_closing = Closing::none;
    m_closeApproved = true;
    m_approvedCopy.reset();
    refreshFailure();
    closeApproved(m_closingWindow);
}

void DocumentRescueStrip::closeApproved(QWidget* window)
{
    if (!window || window->close())
        return;
    // The quit took the close over: its own end decides (and takes the approval back with it).
    if (QuitInProgress::now())
        return;
    withdrawApproval();
}

void DocumentRescueStrip::withdrawApproval()
{
    if (!std::exchange(m_closeApproved, false))
        return;
    const std::optional<QString> copy = std::exchange(m_approvedCopy, std::nullopt);
    if (!m_doc || !m_doc->isDirty() || !m_doc->isKeptAside())
        return;
    // Kept aside for a close that did not happen: the edits stay here, saved as any edit is, and the copy
    // would only offer them again beside themselves.
    m_doc->resumeSaving();
    m_doc->scheduleAutosave();
    if (copy)
        removeCopy(*copy);
}

void DocumentRescueStrip::removeCopyOnceSaved(const QString& copy)
{
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(m_doc, &MarkdownDocumentModel::written, this, [this, once, copy] {
        if (!m_doc || m_doc->isDirty())
            return;
        disconnect(*once);
        removeCopy(copy);
    });
}

void DocumentRescueStrip::removeCopy(const QString& copy)
{
    // One in the application's own rescue folders goes at once; one left beside the document, on its lane.
    const QString folder = DocumentPaths::folderPart(copy);
    if (m_doc && m_doc->rescueFolders.contains(folder)) {
        removeKeptCopy(m_doc->rescueFolders, copy);
        return;
    }
    (void)FolderLanes::run(folder, [copy] { UnsavedEdits::remove(copy); });
}

void DocumentRescueStrip::removeKeptCopy(const QStringList& rescueFolders, const QString& copy)
{
    // After the copy's own write, on the same queue, which the quit's drain waits for.
    StateFileWriter::append(rescueFolders.first(), [copy] { UnsavedEdits::remove(copy); });
}

void DocumentRescueStrip::whenKept(QFuture<std::optional<QString>> copy,
                                   std::function<void(const std::optional<QString>&)> then)
{
    // Told once: with the copy once it is on disk, or without one when vorn's folder has not answered by the
    // shared measure (the question then says nothing is kept; the write still lands when it can).
    auto once = std::make_shared<std::function<void(const std::optional<QString>&)>>(std::move(then));
    const auto tell = [once](const std::optional<QString>& kept) {
        if (auto then = std::exchange(*once, {}))
            then(kept);
    };
    FutureOnOwner::onFinished(this, copy, tell);
    if (copy.isFinished())
        return;
    // Slow is not dead: the silence is how long the disk has answered no call of vorn's writes.
    auto* look = new QTimer(this);
    look->setInterval(100);
    auto silent = std::make_shared<QElapsedTimer>();
    silent->start();
    connect(look, &QTimer::timeout, this,
            [look, silent, once, tell, seen = StateFileWriter::answersSoFar()]() mutable {
                if (*once) {
                    if (const quint64 now = StateFileWriter::answersSoFar(); now != seen) {
                        seen = now;
                        silent->restart();
                    }
                    if (silent->elapsed() < ProjectFolder::notAnsweringAfterMs())
                        return;
                    tell(std::nullopt);
                }
                look->deleteLater();
            });
    look->start();
}

MarkdownDocumentModel::EvacuationReason DocumentRescueStrip::keptReason(bool silent) const
{
    using Reason = MarkdownDocumentModel::EvacuationReason;
    if (silent)
        return Reason::notAnswering;
    switch (m_doc->conflict().value_or(DocumentConflict::externalChange)) {
    case DocumentConflict::missing:
        return Reason::missing;
    case DocumentConflict::unreadable:
        return Reason::unreadable;
    case DocumentConflict::externalChange:
        return m_doc->conflict() ? Reason::externalChange : Reason::writeFailed;
    }
    return Reason::writeFailed;
}

void DocumentRescueStrip::ask(bool silent, std::function<void(Asked)> asked)
{
    if (!m_doc->isDirty()) {
        m_closing = Closing::none;
        m_closeApproved = true;
        m_approvedCopy.reset();
        asked(Asked::goes);
        return;
    }
    m_closing = Closing::asking;
    refreshFailure();
    // The same copy the flush may have left in the rescue folders, found again rather than made twice; the
    // question comes once it is on disk.
    whenKept(m_doc->copyAside(keptReason(silent)),
             [this, silent, asked = std::move(asked)](const std::optional<QString>& copy) {
                 const QPointer<DocumentRescueStrip> self(this);
                 const Asked answer = askKept(silent, copy);
                 if (self)
                     asked(answer);
             });
}

DocumentRescueStrip::Asked DocumentRescueStrip::askKept(bool silent, const std::optional<QString>& copy)
{
    // Taken back by the quit while the copy was written: the quit asks its own question.
    if (m_quitTook || !m_doc) {
        m_closing = Closing::none;
        refreshFailure();
        return Asked::stays;
    }
    // The save landed while the copy was written: the copy holds what the file holds.
    if (!m_doc->isDirty()) {
        if (copy)
            removeCopy(*copy);
        return Asked::withdrawn;
    }
    // A save that begins to land, or lands, while it asks takes the question back: the close goes on.
    QuestionWithdrawal withdrawal;
    connect(m_doc, &MarkdownDocumentModel::landing, &withdrawal, &QuestionWithdrawal::withdraw);
    connect(m_doc, &MarkdownDocumentModel::written, &withdrawal, [doc = m_doc, &withdrawal] {
        if (doc && !doc->isDirty())
            withdrawal.withdraw();
    });
    m_question = &withdrawal;
    const QPointer<DocumentRescueStrip> self(this);
    const Answer answer = askAbout(m_closingWindow, copy, whyNotSaved(silent), &withdrawal);
    if (!self)
        return Asked::stays;
    m_question = nullptr;
    if (m_closing == Closing::asking)
        m_closing = Closing::none;
    refreshFailure();
    // Taken back by the quit, which asks its own question: the window stays until the quit closes it.
    if (m_quitTook)
        return Asked::stays;
    if (withdrawal.isWithdrawn()) {
        // The copy holds what the file now holds, or is about to.
        if (copy)
            removeCopy(*copy);
        return Asked::withdrawn;
    }
    return answer == Answer::goes ? Asked::goes : Asked::stays;
}

void DocumentRescueStrip::quitBegins()
{
    m_quitTook = true;
    // A close that waited for the save leaves that wait to the quit.
    if (m_closing == Closing::saving)
        m_closing = Closing::none;
    if (m_question)
        m_question->withdraw();
    refreshFailure();
}

void DocumentRescueStrip::setQuitWaiting(bool waiting)
{
    if (std::exchange(m_quitWaiting, waiting) != waiting)
        refreshFailure();
}

void DocumentRescueStrip::askAtQuit(bool silent, QuestionWithdrawal& quit, std::function<void(bool)> answered)
{
    m_quitWaiting = false;
    if (!m_doc || !m_doc->isDirty()) {
        refreshFailure();
        answered(false);
        return;
    }
    m_closing = Closing::asking;
    refreshFailure();
    // The question says the edits are kept only once their copy is on disk; the window is not held for it.
    whenKept(m_doc->copyAside(keptReason(silent)),
             [this, silent, quit = QPointer<QuestionWithdrawal>(&quit),
              answered = std::move(answered)](const std::optional<QString>& copy) mutable {
                 // The quit itself went meanwhile: nobody waits for an answer.
                 if (!quit || !m_doc) {
                     m_closing = Closing::none;
                     refreshFailure();
                     return;
                 }
                 askAtQuitKept(silent, copy, *quit, std::move(answered));
             });
}

void DocumentRescueStrip::askAtQuitKept(bool silent, const std::optional<QString>& copy,
                                        QuestionWithdrawal& quit, std::function<void(bool)> answered)
{
    // A save that begins to land, or lands, while it asks takes the question back, as does the quit when it
    // goes on without asking.
    QuestionWithdrawal withdrawal;
    bool landed = false;
    connect(m_doc, &MarkdownDocumentModel::landing, &withdrawal, [&landed, &withdrawal] {
        landed = true;
        withdrawal.withdraw();
    });
    connect(m_doc, &MarkdownDocumentModel::written, &withdrawal, [doc = m_doc, &landed, &withdrawal] {
        if (doc && !doc->isDirty()) {
            landed = true;
            withdrawal.withdraw();
        }
    });
    connect(&quit, &QuestionWithdrawal::withdrawn, &withdrawal, &QuestionWithdrawal::withdraw);
    if (quit.isWithdrawn() || m_doc->isLanding() || !m_doc->isDirty()) {
        landed = !quit.isWithdrawn();
        withdrawal.withdraw();
    }
    const QPointer<DocumentRescueStrip> self(this);
    const QPointer<QuestionWithdrawal> showing(&quit);
    quit.setShowing(true);
    const Answer answer = askAbout(window(), copy, whyNotSaved(silent), &withdrawal);
    if (showing)
        showing->setShowing(false);
    if (!self) {
        // The pane went while it asked: the answer still stands, "닫지 않기" taking the quit back.
        answered(!withdrawal.isWithdrawn() && answer == Answer::stays);
        return;
    }
    if (m_closing == Closing::asking)
        m_closing = Closing::none;
    refreshFailure();
    if (withdrawal.isWithdrawn()) {
        // The copy holds what the file now holds, or is about to; kept for a quit that asks no more.
        if (landed && copy)
            removeCopy(*copy);
        answered(false);
        return;
    }
    switch (answer) {
    case Answer::goes:
        answered(false);
        return;
    case Answer::stays:
        answered(true);
        return;
    case Answer::elsewhere:
        m_elsewhereForQuit = [answered = std::move(answered)](bool written) { answered(!written); };
        return;
    }
}

void DocumentRescueStrip::quitTakenBack()
{
    m_quitTook = false;
    m_quitWaiting = false;
    withdrawApproval();
    refreshFailure();
}

DocumentRescueStrip::Answer DocumentRescueStrip::askAbout(QWidget* window, const std::optional<QString>& copy,
                                                          const QString& why, QuestionWithdrawal* withdrawal)
{
    MessageQuestion question;
    question.title = u"저장하지 못한 편집"_s;
    question.text = documentName() + u"의 편집 내용을 파일에 저장하지 못했습니다."_s;
    question.informativeText =
        u"이유: "_s + why + u"\n\n"_s +
        (copy ? u"편집 내용은 여기에 보관해 두었습니다:\n"_s + *copy +
                    u"\n다시 열면 되살리거나 버릴 수 있습니다."_s
              : u"보관할 자리도 찾지 못했습니다. 다른 곳에 저장하지 않고 닫으면 편집 내용을 잃습니다."_s);
    question.textFormat = Qt::PlainText;
    question.icon = QMessageBox::Warning;
    if (copy)
        question.buttons.append(DialogButton{u"보관하고 닫기"_s, QMessageBox::AcceptRole});
    question.buttons.append(DialogButton{u"다른 곳에 저장…"_s, QMessageBox::ActionRole});
    question.buttons.append(DialogButton{u"버리고 닫기"_s, QMessageBox::DestructiveRole});
    question.buttons.append(DialogButton{u"닫지 않기"_s, QMessageBox::RejectRole});
    question.escapeButton = int(question.buttons.size()) - 1;
    question.defaultButton = copy ? 0 : question.escapeButton;
    question.withdrawal = withdrawal;
    const QPointer<DocumentRescueStrip> self(this);
    // What the answer acts on, should the strip go while it is asked (its pane replaced by a reload).
    const Held held = hold(window, copy);
    const int answer = Dialogs::current().ask(window, question);
    if (withdrawal && withdrawal->isWithdrawn())
        return Answer::stays;
    const QString label =
        answer >= 0 && answer < question.buttons.size() ? question.buttons[answer].label : u"닫지 않기"_s;
    if (!self || !m_doc)
        return answerHeld(held, label);
    if (label == u"보관하고 닫기"_s) {
        // Kept means kept: the write that waits for the folder is not carried out when it answers.
        m_doc->keepAside();
        m_closeApproved = true;
        m_approvedCopy = copy;
        return Answer::goes;
    }
    if (label == u"버리고 닫기"_s) {
        if (copy)
            removeCopy(*copy);
        // A flush still waiting on a folder that does not answer holds the edits too: it writes nothing.
        m_doc->discardEdits();
        m_closeApproved = true;
        m_approvedCopy.reset();
        return Answer::goes;
    }
    if (label == u"다른 곳에 저장…"_s) {
        saveElsewhere(window, copy);
        return Answer::elsewhere;
    }
    // The window stays, and the buffer with it: a copy now would be offered beside the same edits. Its save
    // goes on.
    if (copy)
        removeCopy(*copy);
    return Answer::stays;
}

void DocumentRescueStrip::saveElsewhere(QWidget* window, const std::optional<QString>& copy)
{
    // The edits go elsewhere, not into the file, should its folder answer meanwhile; nor does the automatic
    // save write them there while the place is chosen.
    m_doc->keepAside();
    m_writingElsewhere = true;
    // Proposed in the home folder, away from the file the edits did not reach (the same name beside it would
    // be that file); when the document's folder does not answer, the question says so.
    FileQuestion question{u"편집 내용을 다른 곳에 저장"_s,
                          {QDir::homePath()},
                          u"저장"_s,
                          documentName(),
                          Dialogs::notAnsweringNote(DocumentPaths::folderPart(m_doc->path()))};
    QPointer<DocumentRescueStrip> self(this);
    QPointer<QWidget> guarded(window);
    const Held held = hold(window, copy);
    Dialogs::current().chooseSaveFile(
        window, question, [self, guarded, copy, held](const std::optional<QString>& target) {
            if (self)
                self->writeElsewhere(guarded, copy, target);
            else if (target)
                FutureOnOwner::onFinished(QCoreApplication::instance(),
                                          writeElsewhereFile(*target, held.text.toUtf8()),
                                          [held, path = *target](const std::optional<QString>& error) {
                                              finishHeldElsewhere(held, path, error);
                                          });
        });
}

void DocumentRescueStrip::elsewhereEnded(QWidget* window, const std::optional<QString>& copy, bool written)
{
    m_writingElsewhere = false;
    if (written) {
        if (copy)
            removeCopy(*copy);
        if (m_doc)
            m_doc->discardEdits();
    } else if (QuitInProgress::closing()) {
        // Not the user's cancel: the end closed the chooser with the windows, or the write failed as vorn
        // ends. The edits stay in their copy; where none holds them, the document's close keeps them as
        // every end does.
        if (!copy && m_doc)
            m_doc->resumeSaving();
    } else if (m_doc) {
        // The window stays with its edits, saved as before; the copy goes once they are in the file.
        m_doc->resumeSaving();
        m_doc->scheduleAutosave();
        if (copy)
            removeCopyOnceSaved(*copy);
    }
    if (!m_doc)
        return;
    if (auto forQuit = std::exchange(m_elsewhereForQuit, {})) {
        forQuit(written);
        return;
    }
    if (written) {
        m_closeApproved = true;
        m_approvedCopy.reset();
        closeApproved(window);
    }
}

void DocumentRescueStrip::writeElsewhere(QWidget* window, const std::optional<QString>& copy,
                                         const std::optional<QString>& target)
{
    if (!m_doc) {
        m_writingElsewhere = false;
        return;
    }
    if (!target) {
        elsewhereEnded(window, copy, false);
        return;
    }
    const Held held = hold(window, copy);
    const QString path = *target;
    const QPointer<DocumentRescueStrip> self(this);
    // Followed on the application: the strip may go while the file is written, and the answer stands.
    FutureOnOwner::onFinished(QCoreApplication::instance(), writeElsewhereFile(path, held.text.toUtf8()),
                              [self, held, path](const std::optional<QString>& error) {
                                  if (!self) {
                                      finishHeldElsewhere(held, path, error);
                                      return;
                                  }
                                  if (error) {
                                      tellElsewhereFailed(held.window, path, *error, held.doc);
                                      if (!self)
                                          return;
                                  }
                                  self->elsewhereEnded(held.window, held.copy, !error);
                              });
}

DocumentRescueStrip::Held DocumentRescueStrip::hold(QWidget* window, const std::optional<QString>& copy) const
{
    return {m_doc,
            window,
            copy,
            m_doc ? m_doc->text() : QString(),
            documentName(),
            m_doc ? m_doc->path() : QString(),
            m_doc ? m_doc->rescueFolders : QStringList()};
}

void DocumentRescueStrip::removeHeldCopy(const Held& held)
{
    if (!held.copy)
        return;
    // One in the application's own rescue folders goes at once; one left beside the document, on its lane.
    const QString copy = *held.copy;
    const QString folder = DocumentPaths::folderPart(copy);
    if (held.rescueFolders.contains(folder)) {
        removeKeptCopy(held.rescueFolders, copy);
        return;
    }
    (void)FolderLanes::run(folder, [copy] { UnsavedEdits::remove(copy); });
}

DocumentRescueStrip::Answer DocumentRescueStrip::answerHeld(const Held& held, const QString& label)
{
    // The pane went while the question was up: its edits are in the copy, and in the document while its
    // close in the background lasts. The answer is carried out on those.
    if (label == u"보관하고 닫기"_s) {
        if (held.doc)
            held.doc->keepAside();
        closeLater(held.window);
        return Answer::goes;
    }
    if (label == u"버리고 닫기"_s) {
        removeHeldCopy(held);
        letGoOfHeldEdits(held);
        closeLater(held.window);
        return Answer::goes;
    }
    if (label == u"다른 곳에 저장…"_s) {
        if (held.doc)
            held.doc->withdrawWrites(MarkdownDocumentModel::Landed::undone);
        saveHeldElsewhere(held);
        return Answer::elsewhere;
    }
    // The window stays, without the pane: the copy is where the edits are now, offered when the issue
    // opens again.
    return Answer::stays;
}

void DocumentRescueStrip::saveHeldElsewhere(const Held& held)
{
    FileQuestion question{u"편집 내용을 다른 곳에 저장"_s,
                          {QDir::homePath()},
                          u"저장"_s,
                          held.name,
                          Dialogs::notAnsweringNote(DocumentPaths::folderPart(held.documentPath))};
    Dialogs::current().chooseSaveFile(held.window, question, [held](const std::optional<QString>& target) {
        // None chosen: the edits stay in the copy.
        if (!target)
            return;
        const QString path = *target;
        FutureOnOwner::onFinished(
            QCoreApplication::instance(), writeElsewhereFile(path, held.text.toUtf8()),
            [held, path](const std::optional<QString>& error) { finishHeldElsewhere(held, path, error); });
    });
}

void DocumentRescueStrip::finishHeldElsewhere(const Held& held, const QString& path,
                                              const std::optional<QString>& error)
{
    if (error) {
        // The copy still holds the edits.
        tellElsewhereFailed(held.window, path, *error, held.doc);
        return;
    }
    removeHeldCopy(held);
    letGoOfHeldEdits(held);
    closeLater(held.window);
}

void DocumentRescueStrip::letGoOfHeldEdits(const Held& held)
{
    if (!held.doc)
        return;
    // The document's close writes nothing now, and keeps nothing either; a copy its flush was already making
    // as the edits were let go goes once the close is over.
    held.doc->discardEdits();
    MarkdownDocumentModel* doc = held.doc;
    QObject::connect(doc, &MarkdownDocumentModel::closed, doc, [doc, held] {
        if (const std::optional<QString> kept = doc->lastEvacuation())
            removeHeldCopy({held.doc, held.window, kept, {}, {}, {}, held.rescueFolders});
    });
}
