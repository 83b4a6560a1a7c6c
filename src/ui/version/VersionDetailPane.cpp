/*
 * Shows either one commit or the uncommitted changes, as a title row above a replaceable body.
 * present fills the title labels and compares m_identity with the new selection to decide whether
 * the body can stay or has to be built again through setBody. The full title is kept in m_subject,
 * and elideTitle derives the visible, possibly shortened text from it. Both kinds of body share
 * the one slot, so building one deletes the other and clears its QPointer.
 */
#include "VersionDetailPane.h"

#include "ui/kit/AlertText.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/CommitChangesView.h"
#include "ui/version/GitGraphLayout.h"
#include "ui/version/GitLogColumns.h"
#include "ui/version/WorkingTreeChangesView.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* label(QWidget* parent, const QFont& font, bool secondary)
{
    auto* out = new QLabel(parent);
    // Commit text is shown literally, even when it looks like markup.
    out->setTextFormat(Qt::PlainText);
    out->setFont(font);
    if (secondary) {
        QPalette palette = out->palette();
        palette.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
        out->setPalette(palette);
    }
    return out;
}

} // namespace

VersionDetailPane::VersionDetailPane(Preferences* preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 6, 12, 6);
    titleRow->setSpacing(8);
    const QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    m_symbol = new QLabel(this);
    m_first = label(this, caption, true);
    m_second = label(this, semibold, false);
    m_third = label(this, caption, true);
    m_second->setMinimumWidth(0);
    // The title takes whatever width the row has left. With its text's width as a hint, a long
    // subject would push the close button aside or widen the pane.
    m_second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(m_symbol);
    titleRow->addWidget(m_first);
    titleRow->addWidget(m_second, 1);
    titleRow->addWidget(m_third);
    titleRow->addSpacing(8);
    m_close = new QToolButton(this);
    m_close->setIcon(SymbolIcon::icon(u"xmark"_s, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    m_close->setAutoRaise(true);
    // Escape works as a shortcut here; keyPressEvent covers the key when it arrives as an ordinary
    // event.
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    m_close->setToolTip(u"상세 닫기(esc)"_s);
    m_close->setAccessibleName(u"상세 닫기"_s);
    connect(m_close, &QToolButton::clicked, this, &VersionDetailPane::closeRequested);
    titleRow->addWidget(m_close);
    layout->addLayout(titleRow);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    // Stays empty until the first call of present.
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bodyLayout, 1);
}

QString VersionDetailPane::commitByline(const GitStatusReader::GitCommit& commit)
{
    QStringList parts;
    // Without an author the line starts with the date, so no stray separator is left in front.
    if (!commit.author.isEmpty())
        parts.append(commit.author);
    parts.append(GitLogColumns::dateDisplay(commit.timestamp, QTimeZone::systemTimeZone()));
    // A commit with exactly one parent gets no note: two or more parents mean a merge, none means
    // the first commit.
    if (commit.parents.size() >= 2)
        parts.append(u"머지 · 첫 부모와 비교"_s);
    else if (commit.parents.isEmpty())
        parts.append(u"첫 커밋"_s);
    return parts.join(u" · "_s);
}

QString VersionDetailPane::changesSummary(const QList<GitWorkingTree::Change>& changes)
{
    int staged = 0;
    // Counts entries whose index letter records a change: a space means unchanged there, "?"
    // untracked, "!" ignored. Conflicts carry letters too but are not staged. Index letters M,
    // space and "?" give 3 changes with 1 staged.
    for (const GitWorkingTree::Change& change : changes)
        if (change.kind() != GitWorkingTree::Change::Kind::conflict && change.index != u' ' &&
            change.index != u'?' && change.index != u'!')
            ++staged;
    QString out = u"저장 안 된 변경 "_s + QString::number(changes.size()) + u"개"_s;
    if (staged >= 1)
        out += u" · staged "_s + QString::number(staged);
    return out;
}

void VersionDetailPane::setBody(QWidget* body)
{
    // Takes over the slot: the old body is deleted at once, which also sets m_workingTree or
    // m_commitView to null if it pointed there.
    if (m_body) {
        // Replaced only on a new selection or repository, never from inside the old body's own handlers.
        m_bodyLayout->removeWidget(m_body);
        delete m_body;
    }
    m_body = body;
    m_bodyLayout->addWidget(body);
}

void VersionDetailPane::present(const GitStatusReader::RepoStatus& status,
                                const VersionPanelView::Detail& detail, int loadCount)
{
    const QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
    if (const auto* commit = std::get_if<GitStatusReader::GitCommit>(&detail)) {
        m_symbol->hide();
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(caption.pointSizeF());
        m_first->setFont(mono);
        // The label has seven characters of the hash; the identity below uses the full one.
        m_first->setText(commit->hash.left(7));
        m_first->show();
        m_subject = commit->subject;
        // The label may be cut short, so the tool tip holds the whole subject.
        m_second->setToolTip(AlertText::plainToolTip(commit->subject));
        m_third->setText(commitByline(*commit));
        m_third->setToolTip(
            AlertText::plainToolTip(GitLogColumns::authorHelp(commit->author, commit->authorEmail)));
        // The root is part of the identity, so the same hash in another repository gets a new
        // view. The "#" part also keeps it apart from the bare root used for uncommitted changes.
        const QString identity = status.root + u"#"_s + commit->hash;
        if (identity != m_identity || !m_commitView) {
            m_identity = identity;
            // The comparison is with the first parent, also for merges; a commit without parents
            // has nothing to compare with and passes nullopt.
            const GitCommitChanges::Target target{commit->hash, commit->parents.isEmpty()
                                                                    ? std::nullopt
                                                                    : std::optional(commit->parents.first())};
            m_commitView = new CommitChangesView(status.root, target, m_preferences, this);
            setBody(m_commitView);
        }
    } else {
        m_symbol->setPixmap(
            SymbolIcon::pixmap(u"circle.dashed"_s, GitGraphLayout::pendingColor(), 14, devicePixelRatioF()));
        m_symbol->show();
        m_first->hide();
        m_subject = QString::number(status.changes.size()) + u" uncommitted changes"_s;
        m_second->setToolTip(QString());
        m_third->setText(changesSummary(status.changes));
        m_third->setToolTip(QString());
        // A null m_workingTree means no such body exists yet or a commit's body has replaced it.
        if (status.root != m_identity || !m_workingTree) {
            m_identity = status.root;
            m_workingTree = new WorkingTreeChangesView(status.root, std::nullopt, m_preferences, this);
            setBody(m_workingTree);
        }
        // Runs on each call, also for a view that was kept, so new changes reach it without a
        // rebuild. A commit view needs no such update, since its hash fixes its content.
        m_workingTree->setChanges(status.changes, loadCount);
    }
    elideTitle();
}

void VersionDetailPane::elideTitle()
{
    // Always cut from m_subject, not from the label's text, so a pane that grows wider gets its
    // words back. A width of 0 is allowed for and is corrected by a later resize.
    m_second->setText(
        QFontMetrics(m_second->font()).elidedText(m_subject, Qt::ElideRight, std::max(0, m_second->width())));
}

void VersionDetailPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

QStringList VersionDetailPane::titleTexts() const
{
    QStringList out;
    // Gives two entries for uncommitted changes, where the hash label is hidden, and three for a
    // commit. The subject is the full one, whatever the label shows.
    if (!m_first->isHidden())
        out.append(m_first->text());
    out.append(m_subject);
    out.append(m_third->text());
    return out;
}

void VersionDetailPane::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        // Not handed to the base class, which would pass the key on to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}
