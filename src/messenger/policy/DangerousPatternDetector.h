#pragma once
// Flags remote texts that ask for a destructive shell command (wiping / or home, sudo, download piped
// into a shell, fork bomb, raw disk writes, mkfs, chmod -R 777). Fails closed: a detector with broken
// or no rules answers with a note for every text, so the policy engine asks for confirmation.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <utility>

struct DangerousPatternDetector {
    struct Pattern {
        QString label;
        QRegularExpression regex;
        bool operator==(const Pattern&) const = default;
    };

    // (label, pattern text) pairs.
    using Rule = std::pair<QString, QString>;

    QList<Pattern> patterns;
    QList<QString> failedLabels;

    bool operator==(const DangerousPatternDetector&) const = default;

    // The fixed table of labelled rules, in the order that decides between them.
    static const QList<Rule>& rules();
    // Compiles `rules` in order; a rule that does not compile is kept only by its label.
    static DangerousPatternDetector compile(const QList<Rule>& rules);
    // The application's detector, compiled once from rules().
    static const DangerousPatternDetector& defaultDetector();

    // The label of the first rule (in table order) found anywhere in `text`, with any notes about broken
    // rules; nothing only when every rule worked and none matched.
    std::optional<QString> firstMatch(const QString& text) const;
};
