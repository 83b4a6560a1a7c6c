#pragma once
// Which id prefix and digit count an issue folder uses, and which number a new issue gets: one above the
// highest number found in the issue files, the board rows or the folder's reference texts. Numbers are
// never reused.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

namespace IssueNumbering {

struct Token {
    QString prefix; // the text before the first "-", as written
    qint64 number = 0;
    int width = 0; // digit characters as written, leading zeros included
    bool operator==(const Token&) const = default;
};

enum class Source { files, board, references };

// "이슈 파일", "보드 행", "규약 문서 본문".
QString label(Source source);

struct Survey {
    QString prefix;
    int digits = 3;
    std::set<qint64> used;      // numbers of issue files and board rows
    std::set<qint64> mentioned; // numbers found only in the reference texts
    std::optional<qint64> fileMax;
    std::optional<qint64> boardMax;
    std::optional<qint64> referenceMax;
    // One above the highest number in use: ids quoted in the reference texts (the rules' own examples,
    // a prose mention) hold no number.
    qint64 next = 1;

    bool operator==(const Survey&) const = default;

    bool isAvailable(qint64 number) const;
    bool isMentionedOnly(qint64 number) const;
    // The source of the highest number in use, the one `next` follows.
    std::optional<Source> maxSource() const;
};

std::optional<Token> parse(const QString& text);
// Every id-like token of the text in order; fenced code is skipped.
QList<Token> idTokens(const QString& text);
Survey survey(const QStringList& fileIDs, const QStringList& boardIDs, const QStringList& referenceTexts);
QString format(const QString& prefix, qint64 number, int digits);

} // namespace IssueNumbering
