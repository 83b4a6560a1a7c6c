#include "IssueWrite.h"

#include "IssueDocument.h"

#include <markdown/MarkdownFileWriter.h>

using namespace Qt::StringLiterals;

namespace IssueWrite {

IO live(std::function<void(const QString& path)> flush)
{
    IO io;
    io.read = [flush = std::move(flush)](const QString& path) {
        if (flush)
            flush(path);
        return readText(path);
    };
    io.write = writeText;
    return io;
}

std::expected<QString, QString> readText(const QString& path)
{
    auto text = MarkdownFileWriter::readUtf8(path);
    if (!text)
        return std::unexpected(MarkdownFileWriter::readFailureText(text.error()));
    return *text;
}

std::optional<QString> writeText(const QString& path, const QString& text)
{
    const MarkdownFileWriter::Target target = MarkdownFileWriter::target(path);
    if (target.kind == MarkdownFileWriter::Target::Kind::unresolved)
        return u"심볼릭 링크가 순환합니다 — 어디에 써야 할지 알 수 없어 쓰지 않았습니다"_s;
    const auto mode = MarkdownFileWriter::modeFor(MarkdownFileWriter::hardLinkCount(target.url));
    if (auto written = MarkdownFileWriter::write(target.url, text.toUtf8(), mode); !written)
        return written.error().message;
    return std::nullopt;
}

StatusEdit setStatus(const QString& path, const QString& word)
{
    const auto head = MarkdownFileWriter::readUtf8Head(path, MarkdownFileWriter::wholeReadLimit,
                                                       MarkdownFileWriter::headReadLimit);
    if (!head)
        return {StatusEdit::Kind::unreadable, {}, {}};
    if (head->isCut())
        return {StatusEdit::Kind::partial, {}, {}};
    const QString& text = head->text;
    const IssueDocument doc = IssueDocument::parse(text, path.mid(path.lastIndexOf(u'/') + 1));
    const QString key = doc.key(IssueDocument::statusKeys()).value_or(u"상태"_s);
    const std::optional<QString> next =
        IssueDocument::setField(text, key, doc.statusCell().rewritten(word), true);
    if (!next)
        return {StatusEdit::Kind::noTable, key, {}};
    if (*next == text)
        return {StatusEdit::Kind::unchanged, key, {}};
    if (const std::optional<QString> error = writeText(path, *next))
        return {StatusEdit::Kind::writeFailed, key, *error};
    return {StatusEdit::Kind::written, key, {}};
}

bool hasChanges(const IssueBoardSync::Plan& plan)
{
    return !plan.statusChanges.isEmpty() || !plan.added.isEmpty() || !plan.summaryChanges.isEmpty();
}

BoardSync syncBoard(const QString& board, const QList<IssueBoardSync::Entry>& entries,
                    IssueBoardSync::Scope scope, const std::optional<IssueBoardSync::Plan>& shown)
{
    BoardSync sync;
    const std::expected<QString, QString> text = readText(board);
    if (!text) {
        sync.readError = text.error();
        return sync;
    }
    sync.plan = IssueBoardSync::plan(*text, entries, scope);
    sync.replanned = shown && sync.plan != *shown;
    if (sync.replanned || !hasChanges(sync.plan))
        return sync;
    sync.writeError = writeText(board, sync.plan.markdown);
    sync.written = !sync.writeError;
    return sync;
}

} // namespace IssueWrite
