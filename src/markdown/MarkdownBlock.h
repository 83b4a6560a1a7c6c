#pragma once
// One block of markdown as the application's own line grammar reads it. Texts keep their inline markdown.

#include "MarkdownListItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct MarkdownBlock {
    enum class Kind { heading, paragraph, list, code, quote, table, rule };
    // How a table column's cells sit, as its separator cell says: ":--" or "---" leading, ":-:" centred,
    // "--:" trailing.
    enum class Align { leading, center, trailing };

    Kind kind = Kind::paragraph;
    int level = 0;                   // heading: 1 to 6
    QString text;                    // heading: title; paragraph: text; code: body
    QList<MarkdownListItem> items;   // list
    std::optional<QString> language; // code
    QList<MarkdownBlock> blocks;     // quote
    QStringList header;              // table
    QList<QStringList> rows;         // table; not padded or cut to the header's width
    QList<Align> alignments;         // table: per separator cell; a column beyond them is leading
    // Written out rather than defaulted: QList's comparison of this recursive type must not need to see
    // the comparison's body.
    bool operator==(const MarkdownBlock& other) const;
    bool sameAlignments(const MarkdownBlock& other) const;

    static MarkdownBlock heading(int level, const QString& title);
    static MarkdownBlock paragraph(const QString& text);
    static MarkdownBlock list(const QList<MarkdownListItem>& items);
    static MarkdownBlock code(const std::optional<QString>& language, const QString& code);
    static MarkdownBlock quote(const QList<MarkdownBlock>& blocks);
    static MarkdownBlock table(const QStringList& header, const QList<QStringList>& rows,
                               const QList<Align>& alignments = {});
    // The alignment of table column `column`.
    Align alignment(qsizetype column) const { return alignments.value(column, Align::leading); }
    static MarkdownBlock rule();
};
