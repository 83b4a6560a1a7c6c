/*
 * Turns free status text into an IssueStatus and back into the word that an edit writes. Parsing
 * trims the text and looks it up in one table of English and Korean words; a hit gives a known
 * status with an empty word, a miss keeps the trimmed text as an `other` status. Since a known
 * status carries no word, its aliases all compare and hash alike.
 */
#include "IssueStatus.h"

#include <QHash>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

struct Alias {
    IssueStatus::Kind kind;
    QList<QString> words;
};

const QList<Alias>& aliases()
{
    static const QList<Alias> table = {
        {IssueStatus::Kind::todo, {u"todo"_s, u"to do"_s, u"backlog"_s, u"할일"_s, u"할 일"_s, u"대기"_s}},
        {IssueStatus::Kind::doing,
         {u"doing"_s, u"in progress"_s, u"wip"_s, u"진행"_s, u"진행중"_s, u"진행 중"_s}},
        {IssueStatus::Kind::blocked, {u"blocked"_s, u"block"_s, u"막힘"_s, u"차단"_s, u"대기중"_s}},
        {IssueStatus::Kind::review, {u"review"_s, u"in review"_s, u"검토"_s, u"검증"_s, u"리뷰"_s}},
        {IssueStatus::Kind::done, {u"done"_s, u"closed"_s, u"complete"_s, u"완료"_s}},
        {IssueStatus::Kind::cancelled, {u"cancelled"_s, u"canceled"_s, u"wontfix"_s, u"취소"_s, u"기각"_s}},
    };
    return table;
}

} // namespace

IssueStatus IssueStatus::known(Kind kind)
{
    // An `other` without its word would say nothing, so it becomes unset; use other() to keep a
    // word.
    if (kind == Kind::other)
        return {};
    return IssueStatus(kind, {});
}

IssueStatus IssueStatus::other(const QString& word)
{
    return IssueStatus(Kind::other, word);
}

IssueStatus IssueStatus::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    for (const Alias& alias : aliases()) {
        for (const QString& word : alias.words) {
            // Qt's case folding is Unicode's, independent of the locale.
            if (trimmed.compare(word, Qt::CaseInsensitive) == 0)
                return known(alias.kind);
        }
    }
    // The user's spelling survives apart from the outer spaces: "  Later " becomes the other word
    // "Later".
    return other(trimmed);
}

IssueStatus IssueStatus::parse(const std::optional<QString>& text)
{
    return parse(text.value_or(QString()));
}

const QList<IssueStatus>& IssueStatus::knownStatuses()
{
    static const QList<IssueStatus> list = {todo(), doing(), blocked(), review(), done(), cancelled()};
    return list;
}

QList<IssueStatus> IssueStatus::vocabulary(const QList<IssueStatus>& seen)
{
    QList<IssueStatus> result = knownStatuses();
    for (const IssueStatus& status : seen) {
        // Unset is dropped here along with the known ones. `contains` compares words
        // case-sensitively, so "Later" and "later" both stay.
        if (status.kind() != Kind::other || result.contains(status))
            continue;
        result.append(status);
    }
    return result;
}

QString IssueStatus::canonicalWord() const
{
    switch (m_kind) {
    case Kind::todo:
        return u"todo"_s;
    case Kind::doing:
        return u"doing"_s;
    case Kind::blocked:
        return u"blocked"_s;
    case Kind::review:
        return u"review"_s;
    case Kind::done:
        return u"done"_s;
    case Kind::cancelled:
        return u"cancelled"_s;
    case Kind::other:
        return m_word;
    case Kind::unset:
        break;
    }
    return {};
}

size_t qHash(const IssueStatus& status, size_t seed)
{
    // Hashes the same two members that the defaulted equality compares, so equal statuses land in
    // the same bucket.
    return qHashMulti(seed, std::to_underlying(status.kind()), status.word());
}
