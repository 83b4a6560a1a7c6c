#include "IssueWrite.h"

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

} // namespace IssueWrite
