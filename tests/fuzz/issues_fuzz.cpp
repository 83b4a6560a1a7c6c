// Issue files and BOARD.md from a cloned repository: every reader takes any text, an edit reads back as
// written or is refused, and a board sync keeps every line, is stable after one pass and has nothing left
// to do the second time. Input: issue files and the board, split at NUL bytes, the board last.

#include "FuzzCheck.h"

#include <issues/IssueBoard.h>
#include <issues/IssueBoardSync.h>
#include <issues/IssueDocument.h>
#include <issues/IssueGraph.h>
#include <issues/IssueGraphLayout.h>

namespace {

void checkEdit(const QString& md, const IssueDocument& doc)
{
    const QString value = md.right(5);
    for (const bool verbatim : {false, true}) {
        const std::optional<QString> edited =
            IssueDocument::setField(md, QStringLiteral("상태"), value, verbatim);
        if (!edited) {
            FuzzCheck::require(!doc.hasMetaTable || value.contains(u'|') || value.contains(u'\n'),
                               "an edit is refused only when the table cannot hold it");
            continue;
        }
        const std::optional<QString> read =
            IssueDocument::parse(*edited, QStringLiteral("x.md")).rawValue({QStringLiteral("상태")});
        FuzzCheck::require(read &&
                               IssueDocument::normalizeValue(*read) == IssueDocument::normalizeValue(value),
                           "an edit reads back");
    }
}

void checkSync(const QString& board, const QList<IssueBoardSync::Entry>& entries)
{
    using IssueBoardSync::Scope;
    const auto automatic = IssueBoardSync::plan(board, entries, Scope::automatic);
    const auto full = IssueBoardSync::plan(board, entries, Scope::full);
    const QStringList before = board.split(u'\n');
    const QStringList cells = automatic.markdown.split(u'\n');
    FuzzCheck::require(before.size() == cells.size(), "the automatic sync adds no line");
    int differing = 0;
    for (qsizetype i = 0; i < before.size(); ++i)
        differing += before[i] != cells[i];
    FuzzCheck::require(differing <= automatic.statusChanges.size() + automatic.summaryChanges.size(),
                       "every changed line is reported");
    const QStringList after = full.markdown.split(u'\n');
    FuzzCheck::require(after.size() == cells.size() + full.added.size(), "the full sync only adds rows");
    qsizetype j = 0;
    for (const QString& line : cells) {
        while (j < after.size() && after[j] != line)
            ++j;
        FuzzCheck::require(j < after.size(), "the full sync keeps every line");
        ++j;
    }
    for (const auto& [scope, plan] : {std::pair{Scope::automatic, automatic}, std::pair{Scope::full, full}}) {
        const auto again = IssueBoardSync::plan(plan.markdown, entries, scope);
        FuzzCheck::require(again.statusChanges.isEmpty() && again.summaryChanges.isEmpty() &&
                               again.added.isEmpty() && again.markdown == plan.markdown,
                           "a second sync plans nothing");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> pieces =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString board = QString::fromUtf8(pieces.last());
    QList<IssueGraph::Input> inputs;
    QList<IssueBoardSync::Entry> entries;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QString md = QString::fromUtf8(pieces[i]);
        const IssueDocument doc = IssueDocument::parse(md, QStringLiteral("ISS-%1-x.md").arg(i));
        (void)doc.blockedBy();
        (void)doc.statusNote();
        checkEdit(md, doc);
        inputs.append(IssueGraph::Input::from(doc));
        entries.append({doc.id, doc.title, doc.status().value_or(QString()),
                        doc.value(IssueDocument::milestoneKeys()).value_or(QString()),
                        doc.value(IssueDocument::areaKeys()), doc.value(IssueDocument::priorityKeys()),
                        doc.value(IssueDocument::estimateKeys()), QStringLiteral("ISS-%1-x.md").arg(i)});
    }
    const IssueBoard::Board parsed = IssueBoard::parse(board);
    QList<IssueGraph::BoardRow> rows;
    for (const IssueBoard::Row& r : parsed.rows)
        rows.append({r.id, r.title, r.status.value_or(QString()), r.milestone});
    const IssueGraph::Graph graph = IssueGraph::build(inputs, rows, parsed.milestoneOrder);
    (void)IssueGraph::layout(graph);
    checkSync(board, entries);
    return 0;
}
