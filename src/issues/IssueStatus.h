#pragma once
// The status word of an issue file or BOARD.md row, read into one of six known statuses, any other word as
// written, or unset. The only place where status words are recognised.

#include <QList>
#include <QString>
#include <optional>

class IssueStatus {
public:
    // Declaration order is the order of every status list shown to the user.
    enum class Kind { todo, doing, blocked, review, done, cancelled, other, unset };

    IssueStatus() = default;
    static IssueStatus known(Kind kind);
    static IssueStatus other(const QString& word);
    static IssueStatus todo() { return known(Kind::todo); }
    static IssueStatus doing() { return known(Kind::doing); }
    static IssueStatus blocked() { return known(Kind::blocked); }
    static IssueStatus review() { return known(Kind::review); }
    static IssueStatus done() { return known(Kind::done); }
    static IssueStatus cancelled() { return known(Kind::cancelled); }
    static IssueStatus unset() { return {}; }

    // Trimmed, then matched whole and case-insensitively against the alias table; a null text is blank.
    static IssueStatus parse(const QString& text);
    static IssueStatus parse(const std::optional<QString>& text);

    // The six known statuses first, then the distinct other words in the order first seen.
    static QList<IssueStatus> vocabulary(const QList<IssueStatus>& seen);
    static const QList<IssueStatus>& knownStatuses();

    Kind kind() const { return m_kind; }
    // The other word; empty for every other case.
    const QString& word() const { return m_word; }
    bool isKnown() const { return m_kind != Kind::other && m_kind != Kind::unset; }
    bool isTerminal() const { return m_kind == Kind::done || m_kind == Kind::cancelled; }
    // The word a status edit writes: the case name, the other word, or "" for unset.
    QString canonicalWord() const;

    bool operator==(const IssueStatus&) const = default;

private:
    IssueStatus(Kind kind, const QString& word) : m_kind(kind), m_word(word) {}
    Kind m_kind = Kind::unset;
    QString m_word;
};

size_t qHash(const IssueStatus& status, size_t seed = 0);
