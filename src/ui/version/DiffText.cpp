/*
 * Turns the counters of a FileDiff into the texts and sizes shown around it. The optional results
 * are empty when there is nothing to say, so callers can add just the notices that apply.
 */
#include "DiffText.h"

#include "ui/kit/ByteCount.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace DiffText {

QString byteCount(qint64 bytes)
{
    return ByteCount::text(bytes);
}

std::optional<QString> readClipNotice(const GitDiff::FileDiff& diff)
{
    if (diff.readBytes >= diff.totalBytes)
        return std::nullopt;
    // git was ended at the cap, so its full size is not known.
    if (diff.stoppedAtCap)
        return u"diff가 커서 앞 "_s + byteCount(diff.readBytes) +
               u"만 읽었습니다. 나머지는 편집기나 채팅으로 확인하세요"_s;
    return u"diff가 커서 앞 "_s + byteCount(diff.readBytes) + u"만 읽었습니다(전체 "_s +
           byteCount(diff.totalBytes) + u"). 나머지는 편집기나 채팅으로 확인하세요"_s;
}

std::optional<QString> lineClipNotice(const GitDiff::FileDiff& diff)
{
    if (diff.omittedLines < 1)
        return std::nullopt;
    const QLocale locale;
    return locale.toString(GitDiff::kLineLimit) + u"줄까지만 그립니다 — 읽은 부분에서 "_s +
           locale.toString(diff.omittedLines) + u"줄을 더 생략했습니다"_s;
}

int gutterDigits(const QList<GitDiff::Line>& lines)
{
    int most = 0;
    // A missing number counts as 0, so an empty list gives the minimum of 3 digits. A highest
    // number of 1234 gives 4 digits, and gutterWidth() makes that 4 * 7 + 8 = 36.
    for (const GitDiff::Line& line : lines)
        most = std::max({most, line.oldNumber.value_or(0), line.newNumber.value_or(0)});
    return std::max(3, int(QString::number(most).size()));
}

QString displayText(const GitDiff::Line& line)
{
    // The note goes after the kept text and gives the size of the part cut from this line.
    if (line.clippedBytes < 1)
        return line.text;
    return line.text + u" … (이 줄 "_s + byteCount(line.clippedBytes) + u" 생략)"_s;
}

std::optional<QString> countLabel(const GitDiff::FileDiff& diff)
{
    if (diff.content.kind != GitDiff::Content::Kind::lines)
        return std::nullopt;
    QString out = u"+"_s + QString::number(diff.added) + u" \u2212"_s + QString::number(diff.removed);
    // Only the part that was read has been counted, so the suffix marks both numbers as lower
    // bounds.
    if (diff.readBytes < diff.totalBytes)
        out += u" 이상"_s;
    return out;
}

} // namespace DiffText
