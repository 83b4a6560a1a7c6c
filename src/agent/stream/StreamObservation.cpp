/*
 * Collects counts of unusable stream lines and words them for display. noteUnknown fills a map of
 * limited size, droppedLines adds up the map, its overflow and the decode failures, and the
 * warning, summary and detail texts are built afresh from the counters on each call. name and
 * rawPreview are static and reduce outside text to a form fit for a count's key or a log line.
 */
#include "StreamObservation.h"

#include "SaturatingSum.h"

#include <core/text/UTF8Clip.h>

#include <QList>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kPreviewBytes = 200;

std::optional<QString> safeToken(const QString& text)
{
    // The length is in UTF-16 units, but as only ASCII passes the loop below, 32 units are 32
    // characters.
    if (text.isEmpty() || text.size() > 32)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        u == u'_' || u == u'-' || u == u'.';
        if (!ok)
            return std::nullopt;
    }
    return text;
}

qint64 roundedPercent(qint64 part, qint64 whole)
{
    // A zero whole gives 0 in place of a division by zero; halves round away from zero, so 3 of
    // 40, 7.5 percent, shows as 8.
    return whole == 0 ? 0 : std::llround(double(part) / double(whole) * 100.0);
}

bool isLineEnd(char32_t cp)
{
    return (cp >= 0x0A && cp <= 0x0D) || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

} // namespace

void StreamObservation::noteUnknown(const QString& name)
{
    auto it = unknownCounts.find(name);
    if (it == unknownCounts.end()) {
        // The limit holds only for new names: with 32 names stored, a known one is still counted
        // while a 33rd lands in unknownOverflow, which bounds the map's size.
        if (unknownCounts.size() >= kUnknownNameLimit) {
            ++unknownOverflow;
            return;
        }
        it = unknownCounts.insert(name, 0);
    }
    ++*it;
}

qint64 StreamObservation::droppedLines() const
{
    qint64 dropped = saturatingAdd(decodeFailures, unknownOverflow);
    for (const qint64 count : unknownCounts)
        dropped = saturatingAdd(dropped, count);
    return dropped;
}

std::optional<QString> StreamObservation::warningLine() const
{
    if (totalLines < 20)
        return std::nullopt;
    const qint64 dropped = droppedLines();
    // The bound is inclusive: 5 of 20 lines is 0.25 and warns, 4 of 20 does not. totalLines is at
    // least 20 here, so the division is defined.
    if (double(dropped) / double(totalLines) < 0.25)
        return std::nullopt;
    return u"ℹ️ 이 세션 스트림의 "_s + QString::number(roundedPercent(dropped, totalLines)) +
           u"%를 Vorn가 못 읽고 버렸습니다 — "_s +
           u"Claude CLI가 바뀌었을 수 있습니다(자세한 내용은 감사 로그)."_s;
}

std::optional<QString> StreamObservation::summaryLine() const
{
    const qint64 dropped = droppedLines();
    if (dropped < 1 && stderrLines < 1)
        return std::nullopt;
    QStringList pieces;
    if (dropped >= 1) {
        pieces.append(u"못 읽은 줄 "_s + QString::number(dropped) + u'/' + QString::number(totalLines) +
                      u" ("_s + QString::number(roundedPercent(dropped, totalLines)) + u"%)"_s);
    }
    if (stderrLines >= 1)
        pieces.append(u"stderr "_s + QString::number(stderrLines) + u"줄"_s);
    return pieces.join(u" \u00B7 "_s);
}

QString StreamObservation::detailText() const
{
    QStringList rows;
    if (decodeFailures >= 1)
        rows.append(u"디코드 실패 "_s + QString::number(decodeFailures) + u"줄"_s);
    QList<std::pair<QString, qint64>> unknown;
    for (auto it = unknownCounts.constBegin(); it != unknownCounts.constEnd(); ++it)
        unknown.append({it.key(), it.value()});
    // Largest count first, equal counts by name, so the same counts give the same order of rows.
    std::stable_sort(unknown.begin(), unknown.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto& [name, count] : unknown)
        rows.append(name + u' ' + QString::number(count) + u"줄"_s);
    if (unknownOverflow >= 1) {
        rows.append(u"이름을 못 담은 줄 "_s + QString::number(unknownOverflow) + u"(종류 상한 "_s +
                    QString::number(kUnknownNameLimit) + u")"_s);
    }
    if (stderrLines >= 1)
        rows.append(u"CLI stderr "_s + QString::number(stderrLines) + u"줄 \u2014 내용은 감사 로그에"_s);
    if (rows.isEmpty())
        return QString();
    rows.prepend(u"Vorn가 못 읽고 버린 스트림 줄 \u2014 자세한 내용은 감사 로그(audit.log)"_s);
    return rows.join(u'\n');
}

QString StreamObservation::name(const QString& type, const std::optional<QString>& subtype)
{
    QString result = safeToken(type).value_or(u"?"_s);
    // An empty subtype counts as absent, so no slash is left hanging; system with subtype "a b"
    // becomes "system/?".
    if (subtype && !subtype->isEmpty())
        result += u'/' + safeToken(*subtype).value_or(u"?"_s);
    return result;
}

QString StreamObservation::rawPreview(const QString& line)
{
    QString cleaned;
    cleaned.reserve(line.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; start = end, end = finder.toNextBoundary()) {
        const QStringView character = QStringView(line).mid(start, end - start);
        // A cluster is judged by its first code point alone, so a CR LF pair becomes one blank,
        // not two.
        char32_t first = character.at(0).unicode();
        if (character.size() > 1 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
            first = QChar::surrogateToUcs4(character.at(0), character.at(1));
        if (isLineEnd(first) || first == U'\t')
            cleaned += u' ';
        else if (first >= 0x20 && first != 0x7F)
            cleaned += character;
    }
    // Trimmed before clipping, so blanks at the ends take none of the 200 bytes.
    cleaned = cleaned.trimmed();
    const UTF8Clip::Clip clip = UTF8Clip::prefix(cleaned, kPreviewBytes);
    return clip.omittedBytes == 0 ? cleaned : clip.head + u'\u2026';
}
