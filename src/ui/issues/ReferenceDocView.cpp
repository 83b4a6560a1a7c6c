/*
 * Shows one markdown file without editing it. The constructor builds the fixed layout and starts a
 * read, reload() fetches the head of the file on a folder lane, and present() puts the answer on
 * screen. The body's place in the layout holds either the scroll area or the failure view, and the
 * two are swapped there. m_loaded records that an answer has been presented, and from then on a
 * failed read no longer changes the view.
 */
#include "ReferenceDocView.h"

#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/UnopenedNote.h"
#include "ui/kit/ViewStyle.h"
#include "ui/markdown/FileHeadNotice.h"
#include "ui/markdown/MarkdownEditorBody.h"
#include "ui/markdown/MarkdownText.h"

#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/text/KoreanParticle.h>
#include <markdown/DocumentPaths.h>
#include <markdown/MarkdownFileWriter.h>
#include <platform/FileReveal.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

// Carries one read from the worker to present(). With failure set, head is just
// default-constructed and has no text to show.
struct ReferenceDocView::Read {
    MarkdownFileWriter::Head head;
    std::optional<QString> failure; // why the file could not be read
};

ReferenceDocView::ReferenceDocView(const QString& path, QWidget* parent)
    : QWidget(parent),
      reveal([](const QString& p, FileReveal::Answer answered) { FileReveal::reveal(p, answered); }),
      m_path(path)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(8);
    h->addWidget(new SymbolLabel(u"doc.text"_s, ViewStyle::tint(TintRole::secondary), 16, header));
    // Takes what follows the last slash: in "docs/README.md" the slash is at 4, so mid(5) gives
    // "README.md". With no slash lastIndexOf gives -1, and mid(0) keeps the whole path.
    auto* name = new QLabel(path.mid(path.lastIndexOf(u'/') + 1), header);
    // A file name may hold characters that look like markup; plain text shows them as written.
    name->setTextFormat(Qt::PlainText);
    QFont headline = QApplication::font();
    headline.setBold(true);
    name->setFont(headline);
    h->addWidget(name);
    auto* tag = new QLabel(u"읽기 전용"_s, header);
    tag->setFont(ViewStyle::font(FontRole::caption2));
    QPalette palette = tag->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::tertiary));
    tag->setPalette(palette);
    h->addWidget(tag);
    h->addStretch(1);
    auto* revealButton = new QPushButton(u"파일 관리자에서 보기"_s, header);
    h->addWidget(revealButton);
    layout->addWidget(header);
    // With no file manager, the header says so and offers the file's path to copy.
    m_unopened = new UnopenedNote(UnopenedNote::fileManager(), this);
    m_unopened->setContentsMargins(14, 0, 14, 10);
    layout->addWidget(m_unopened);
    connect(revealButton, &QPushButton::clicked, this, [this] {
        // The member is public and can be replaced, and calling an empty std::function would
        // throw.
        if (!reveal)
            return;
        // The answer may come after this view is gone, so the callback holds a guarded pointer and
        // its own copy of the path instead of this.
        reveal(m_path, [note = QPointer<UnopenedNote>(m_unopened), path = m_path](bool shown) {
            if (note)
                note->follow(path, shown);
        });
    });

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);
    m_headNotice = new FileHeadNotice(this);
    layout->addWidget(m_headNotice);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(40, 20, 40, 20);
    m_markdown = new MarkdownText(page);
    m_markdown->setRenderMermaid(false);
    // One Tab stop for the document: the scroll area.
    m_markdown->setBlocksTakeTabFocus(false);
    m_markdown->setBuildsInSlices(true);
    scroll->setFocusPolicy(Qt::StrongFocus);
    scroll->setAccessibleName(path.mid(path.lastIndexOf(u'/') + 1));
    pageLayout->addWidget(m_markdown);
    m_endMarker = new QLabel(FileHeadNotice::endMarker(), page);
    m_endMarker->setTextFormat(Qt::PlainText);
    m_endMarker->setFont(ViewStyle::font(FontRole::caption));
    QPalette orange = m_endMarker->palette();
    orange.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::orange));
    m_endMarker->setPalette(orange);
    m_endMarker->setForegroundRole(QPalette::WindowText);
    // Stays hidden until present() gets a head that was cut short.
    m_endMarker->hide();
    pageLayout->addWidget(m_endMarker);
    // Takes up the spare height, so a short document sits at the top of the page.
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    // Comes last because present() works on the widgets built above.
    reload();
}

void ReferenceDocView::reload()
{
    const quint64 generation = ++m_reads;
    FutureOnOwner::onFinished(
        this,
        FolderLanes::run(DocumentPaths::folderPart(m_path),
                         [path = m_path] {
                             // Runs off the widget's thread, so it works on a copy of the path and
                             // touches no member.
                             auto head =
                                 MarkdownFileWriter::readUtf8Head(path, MarkdownEditorBody::previewByteLimit);
                             if (!head)
                                 return Read{{}, MarkdownFileWriter::readFailureText(head.error())};
                             return Read{*head, std::nullopt};
                         }),
        [this, generation](const Read& read) {
            // With two reloads in a row the reads are numbered 1 and 2; if read 1 answers last,
            // m_reads is already 2 and its older text is dropped.
            if (generation == m_reads)
                present(read);
        });
}

void ReferenceDocView::present(const Read& read)
{
    // Read again, a file that cannot be read now keeps what it showed.
    if (read.failure && m_loaded)
        return;
    // Reached only while nothing has been presented, so m_failure is still null here. A first
    // failure sets m_loaded too, so a second one returns above and leaves the first message
    // standing.
    if (read.failure) {
        // Said in the body, under the intact header; the reveal button stays.
        const QString name = m_path.mid(m_path.lastIndexOf(u'/') + 1);
        m_failure = new ContentUnavailableView(
            KoreanParticle::join(name, KoreanParticle::Particle::reul) + u" 읽지 못했습니다"_s,
            u"exclamationmark.triangle"_s, *read.failure + u"\n"_s + m_path, this);
        // The layout hands back the scroll area's item, which is the caller's to delete.
        delete layout()->replaceWidget(m_scroll, m_failure);
        // replaceWidget takes the scroll area out of the layout but leaves it a child of this
        // view, so it would still be drawn if not hidden. It is kept, with its page, for a later
        // read that succeeds.
        m_scroll->hide();
        // A child created after its parent is already visible starts hidden, so it has to be shown
        // explicitly.
        m_failure->show();
    } else if (!m_loaded || m_failure || read.head.text != m_text) {
        // A file that could not be read before and can now shows its text in place of the failure.
        if (m_failure) {
            // The reverse swap: the scroll area returns to the failure view's place, and the
            // layout item handed back is deleted here as well.
            delete layout()->replaceWidget(m_failure, m_scroll);
            m_failure->hide();
            // Clears the member before the widget is destroyed, so failure() gives null at once
            // and not a pointer to a dying view.
            std::exchange(m_failure, nullptr)->deleteLater();
            m_scroll->show();
        }
        // Kept to compare with the next read: when the text is the same and no failure is showing,
        // the document is not rendered again.
        m_text = read.head.text;
        m_markdown->setText(m_text);
        if (read.head.isCut())
            m_headNotice->present(m_path,
                                  FileHeadNotice::readText(read.head.readBytes, read.head.totalBytes));
        else
            m_headNotice->hide();
        m_endMarker->setVisible(read.head.isCut());
    }
    // exchange returns the old value, so first is true for one call only. The signal goes out
    // after the widgets are updated and also follows a failed first read, so listeners check
    // failure() before relying on text().
    const bool first = !std::exchange(m_loaded, true);
    if (first)
        emit loaded();
}
