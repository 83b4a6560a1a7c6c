/*
 * Reads ids made of a prefix, a dash and digits, and works out from them the prefix, width and
 * next number of an issue folder. survey() drives the work: parse() reads single ids, idTokens()
 * finds them in prose, and the most common prefix then decides which tokens count. Widths, number
 * sets and maxima come only from tokens with that prefix. The resulting Survey answers its queries
 * from its own fields, and format() turns a number back into an id.
 */
#include "IssueNumbering.h"

#include <core/text/HorizontalSpace.h>

#include <QHash>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Runs of letters, numbers, "-" and "_"; anything else ends a run.
QList<QStringView> runs(QStringView line)
{
    QList<QStringView> result;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < line.size()) {
        // `at` keeps the start of the character while `i` may step over two units: a surrogate
        // pair is tested as one code point, so letters beyond the 16-bit range do not break a run.
        const qsizetype at = i;
        char32_t c = line.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(line.at(i), line.at(i + 1));
            ++i;
        }
        ++i;
        if (QChar::isLetter(c) || QChar::isNumber(c) || c == u'-' || c == u'_')
            continue;
        // Separators in a row leave no empty run. In "(A-1) b" the ")" at 4 closes the run begun
        // at 1, the space at 5 closes nothing, and "b" is added after the loop.
        if (at > start)
            result.append(line.mid(start, at - start));
        start = i;
    }
    if (line.size() > start)
        result.append(line.mid(start));
    return result;
}

template <typename T> std::optional<T> mostCommon(const QList<T>& items)
{
    QHash<T, int> counts;
    for (const T& item : items)
        ++counts[item];
    std::optional<T> best;
    int bestCount = 0;
    // Walks the list and not the hash, whose order is arbitrary. With the strict comparison the
    // value seen first wins a tie: AB, CD, CD, AB gives AB. An empty list gives nullopt, which
    // lets survey() move on to its next source.
    for (const T& item : items) {
        if (counts.value(item) > bestCount) {
            best = item;
            bestCount = counts.value(item);
        }
    }
    return best;
}

std::optional<qint64> maxOf(const QList<qint64>& numbers)
{
    if (numbers.isEmpty())
        return std::nullopt;
    return *std::max_element(numbers.begin(), numbers.end());
}

bool hasLetter(QStringView s)
{
    for (char32_t c : s.toUcs4()) {
        if (QChar::isLetter(c))
            return true;
    }
    return false;
}

} // namespace

namespace IssueNumbering {

QString label(Source source)
{
    switch (source) {
    case Source::files:
        return u"이슈 파일"_s;
    case Source::board:
        return u"보드 행"_s;
    case Source::references:
        break;
    }
    return u"규약 문서 본문"_s;
}

std::optional<Token> parse(const QString& text)
{
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    const QStringView prefix = QStringView(text).left(dash);
    // A second dash ends the digits and the rest is ignored: "AB-012-fix" gives prefix AB, number
    // 12, width 3.
    qsizetype end = text.indexOf(u'-', dash + 1);
    if (end < 0)
        end = text.size();
    const QStringView digits = QStringView(text).mid(dash + 1, end - dash - 1);
    // The prefix needs a letter, so a date-like "2024-05" is not taken for an id.
    if (prefix.isEmpty() || !hasLetter(prefix) || digits.isEmpty())
        return std::nullopt;
    qint64 number = 0;
    for (QChar c : digits) {
        // Only ASCII digits pass, and a single other character refuses the whole text, as in
        // "AB-12a".
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The largest value is refused too, so that one above the highest number always exists.
        if (number > (std::numeric_limits<qint64>::max() - 1 - (c.unicode() - u'0')) / 10)
            return std::nullopt;
        // Cannot overflow: the test above has kept the new value at or below the maximum less one.
        number = number * 10 + (c.unicode() - u'0');
    }
    return Token{prefix.toString(), number, int(digits.size())};
}

QList<Token> idTokens(const QString& text)
{
    QList<Token> tokens;
    bool inFence = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming lets an indented fence count too. The fence line itself is not searched, and a
        // fence that is never closed hides the rest of the text.
        if (HorizontalSpace::trimmed(line).startsWith(u"```")) {
            inFence = !inFence;
            continue;
        }
        if (inFence)
            continue;
        // A file name in prose works as well: "AB-012-fix.md" is cut at the dot, and parse() reads
        // 12 from the first run and refuses "md".
        for (QStringView run : runs(line)) {
            if (std::optional<Token> token = parse(run.toString()))
                tokens.append(*token);
        }
    }
    return tokens;
}

Survey survey(const QStringList& fileIDs, const QStringList& boardIDs, const QStringList& referenceTexts)
{
    QList<Token> fileTokens;
    QList<Token> boardTokens;
    QList<Token> referenceTokens;
    // Ids that do not parse are dropped here and in the loops below, so they have no say in the
    // prefix or the numbers.
    for (const QString& id : fileIDs) {
        if (std::optional<Token> t = parse(id))
            fileTokens.append(*t);
    }
    for (const QString& id : boardIDs) {
        if (std::optional<Token> t = parse(id))
            boardTokens.append(*t);
    }
    for (const QString& text : referenceTexts)
        referenceTokens += idTokens(text);

    const auto prefixes = [](const QList<Token>& tokens) {
        QStringList list;
        for (const Token& t : tokens)
            list.append(t.prefix);
        return list;
    };
    Survey s;
    // A later source is asked only when the earlier ones hold no token at all; one parsed file id
    // outweighs any number of board rows. If nothing parsed, the prefix stays empty.
    s.prefix = mostCommon(prefixes(fileTokens))
                   .or_else([&] { return mostCommon(prefixes(boardTokens)); })
                   .or_else([&] { return mostCommon(prefixes(referenceTokens)); })
                   .value_or(QString());

    const auto belonging = [&](const QList<Token>& tokens) {
        QList<Token> list;
        for (const Token& t : tokens) {
            // Case is ignored here though the count above tells "AB" from "ab": the commoner
            // spelling becomes the prefix, yet the numbers of both are taken.
            if (t.prefix.compare(s.prefix, Qt::CaseInsensitive) == 0)
                list.append(t);
        }
        return list;
    };
    const QList<Token> files = belonging(fileTokens);
    const QList<Token> board = belonging(boardTokens);
    const QList<Token> references = belonging(referenceTokens);
    const auto widths = [](const QList<Token>& tokens) {
        QList<int> list;
        for (const Token& t : tokens)
            list.append(t.width);
        return list;
    };
    // Reference texts have no say in the width. The commonest width wins, not the largest: 001,
    // 002 and 1000 give 3.
    s.digits = mostCommon(widths(files)).or_else([&] { return mostCommon(widths(board)); }).value_or(3);

    const auto numbers = [](const QList<Token>& tokens) {
        QList<qint64> list;
        for (const Token& t : tokens)
            list.append(t.number);
        return list;
    };
    const QList<qint64> fileNumbers = numbers(files);
    const QList<qint64> boardNumbers = numbers(board);
    const QList<qint64> referenceNumbers = numbers(references);
    s.used.insert(fileNumbers.begin(), fileNumbers.end());
    s.used.insert(boardNumbers.begin(), boardNumbers.end());
    // Must follow both inserts into `used`, or a number in use could also be listed as mentioned.
    for (qint64 n : referenceNumbers) {
        if (!s.used.contains(n))
            s.mentioned.insert(n);
    }
    s.fileMax = maxOf(fileNumbers);
    s.boardMax = maxOf(boardNumbers);
    s.referenceMax = maxOf(referenceNumbers);
    // The set is sorted, so its last element is the highest. Gaps are not filled: 1, 2, 7 gives 8,
    // and an empty set gives 1. parse() refuses the largest qint64, so adding one cannot overflow.
    s.next = (s.used.empty() ? 0 : *s.used.rbegin()) + 1;
    return s;
}

QString format(const QString& prefix, qint64 number, int digits)
{
    // Pads with zeros but never cuts: with 3 digits, 7 becomes "007" and 1234 stays "1234". A
    // digit count below 1 is taken as 1.
    const QString text = u"%1"_s.arg(number, std::max(digits, 1), 10, QLatin1Char('0'));
    return prefix.isEmpty() ? text : prefix + u'-' + text;
}

bool Survey::isAvailable(qint64 number) const
{
    // A number that is only mentioned in reference texts still counts as available. Zero does not,
    // though parse() accepts "AB-000".
    return number >= 1 && !used.contains(number);
}

bool Survey::isMentionedOnly(qint64 number) const
{
    return !used.contains(number) && mentioned.contains(number);
}

std::optional<Source> Survey::maxSource() const
{
    std::optional<Source> source;
    std::optional<qint64> best;
    const std::pair<Source, std::optional<qint64>> candidates[] = {{Source::files, fileMax},
                                                                   {Source::board, boardMax}};
    for (const auto& [candidate, value] : candidates) {
        // On a tie the files win, as they come first and only a greater value replaces them.
        // referenceMax is no candidate because `next` does not follow it; with neither maximum set
        // the result is nullopt.
        if (value && (!best || *value > *best)) {
            best = value;
            source = candidate;
        }
    }
    return source;
}

} // namespace IssueNumbering
