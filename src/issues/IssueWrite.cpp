#include "IssueWrite.h"

#include "IssueDocument.h"

#include <markdown/MarkdownFileWriter.h>

#include <QFileInfo>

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

NewFile createFile(const QString& path, const QString& text, const std::function<bool()>& wanted)
{
    if (!wanted())
        return {NewFile::Kind::dropped, {}};
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return {NewFile::Kind::exists, {}};
    // The look may have waited long on a folder that stopped answering, and the user given up meanwhile.
    if (!wanted())
        return {NewFile::Kind::dropped, {}};
    if (const std::optional<QString> error = writeText(path, text))
        return {NewFile::Kind::failed, *error};
    return {NewFile::Kind::written, {}};
}

namespace {

// Edits read and written back over what was read: a text changed between the two is read again, a few
// times, before the edit gives up.
constexpr int writeBackTries = 3;

enum class WriteBack { written, changed, failed };

// `next` over the resolved file of `path`, only while it still holds `read`.
std::pair<WriteBack, QString> writeBack(const QString& path, const QString& read, const QString& next)
{
    if (beforeWriteBack())
        beforeWriteBack()(path);
    const MarkdownFileWriter::Target target = MarkdownFileWriter::target(path);
    if (target.kind == MarkdownFileWriter::Target::Kind::unresolved)
        return {WriteBack::failed,
                u"심볼릭 링크가 순환합니다 — 어디에 써야 할지 알 수 없어 쓰지 않았습니다"_s};
    const auto mode = MarkdownFileWriter::modeFor(MarkdownFileWriter::hardLinkCount(target.url));
    const auto written = MarkdownFileWriter::writeIfUnchanged(target.url, read.toUtf8(), next.toUtf8(), mode);
    if (!written)
        return {WriteBack::failed, written.error().message};
    return {*written ? WriteBack::written : WriteBack::changed, {}};
}

} // namespace

std::function<void(const QString& path)>& beforeWriteBack()
{
    static std::function<void(const QString&)> seam;
    return seam;
}

StatusEdit setStatus(const QString& path, const QString& word)
{
    for (int tried = 0; tried < writeBackTries; ++tried) {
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
        const auto [result, error] = writeBack(path, text, *next);
        if (result == WriteBack::failed)
            return {StatusEdit::Kind::writeFailed, key, error};
        if (result == WriteBack::written)
            return {StatusEdit::Kind::written, key, {}};
    }
    return {StatusEdit::Kind::keptChanging, {}, {}};
}

bool hasChanges(const IssueBoardSync::Plan& plan)
{
    return !plan.statusChanges.isEmpty() || !plan.added.isEmpty() || !plan.summaryChanges.isEmpty();
}

BoardSync syncBoard(const QString& board, const QList<IssueBoardSync::Entry>& entries,
                    IssueBoardSync::Scope scope, const std::optional<IssueBoardSync::Plan>& shown)
{
    BoardSync sync;
    for (int tried = 0; tried < writeBackTries; ++tried) {
        const std::expected<QString, QString> text = readText(board);
        if (!text) {
            sync.readError = text.error();
            return sync;
        }
        sync.plan = IssueBoardSync::plan(*text, entries, scope);
        sync.replanned = shown && sync.plan != *shown;
        if (sync.replanned || !hasChanges(sync.plan))
            return sync;
        const auto [result, error] = writeBack(board, *text, sync.plan.markdown);
        if (result == WriteBack::changed)
            continue;
        if (result == WriteBack::failed)
            sync.writeError = error;
        sync.written = result == WriteBack::written;
        return sync;
    }
    sync.writeError = u"쓰는 동안 파일이 계속 바뀌어 쓰지 않았습니다 — 잠시 뒤 다시 맞추세요"_s;
    return sync;
}

} // namespace IssueWrite
