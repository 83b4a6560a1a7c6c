#include "messenger/policy/DangerousPatternDetector.h"

#include <QStringList>
#include <algorithm>

namespace {

const QString noteSeparator = QStringLiteral(" \u00B7 ");

QString composedLabel(const QString& matched, const QStringList& notes)
{
    if (notes.isEmpty())
        return matched;
    return matched + QStringLiteral(" (+ ") + notes.join(noteSeparator) + QLatin1Char(')');
}

} // namespace

const QList<DangerousPatternDetector::Rule>& DangerousPatternDetector::rules()
{
    // Written so that every search takes time in proportion to the text (a remote text may be 40,000
    // characters): a flag run is read once, up to its first r and then to its end, never split again; a
    // download or dd command is looked for once per pipe segment or line, from its first mention, instead
    // of from every mention to the end of the line.
    static const QList<Rule> table{
        {QStringLiteral("rm -rf root"), QStringLiteral(R"((?i)\brm\s++-[a-qs-z]*+r[a-z]*+\s++/(?:\s|$))")},
        {QStringLiteral("rm -rf home"),
         QStringLiteral(R"((?i)\brm\s++-[a-qs-z]*+r[a-z]*+\s++(~|\$HOME)(/|$|\s))")},
        {QStringLiteral("sudo"), QStringLiteral(R"((?i)(^|\s|&&|\|\||;)sudo\b)")},
        {QStringLiteral("curl pipe sh"),
         QStringLiteral(
             R"((?i)(?:^|[|\n])(?>[^|\n]*?\b(curl|wget)\b)[^|\n]*+\|\s*+(sudo\s++)?(sh|bash|zsh|fish)\b)")},
        {QStringLiteral("fork bomb"), QStringLiteral(R"(:\(\)\s*\{\s*:\|:\&\s*\};:)")},
        {QStringLiteral("dd to disk"),
         QStringLiteral(R"((?i)(?:^|\n)(?>[^\n]*?\bdd\b)[^\n]*\bof=/dev/(disk|sd|nvme))")},
        {QStringLiteral("mkfs"), QStringLiteral(R"((?i)\bmkfs(\.|\s))")},
        {QStringLiteral("chmod 777 broad"), QStringLiteral(R"((?i)\bchmod\s+-R\s+777\s+(/|~|\.)\s*$)")},
    };
    return table;
}

DangerousPatternDetector DangerousPatternDetector::compile(const QList<Rule>& rules)
{
    DangerousPatternDetector detector;
    for (const auto& [label, pattern] : rules) {
        // Unicode properties: \s must take no-break and ideographic spaces, \b Unicode letters, as the
        // texts come from chat clients.
        QRegularExpression regex(pattern, QRegularExpression::UseUnicodePropertiesOption);
        if (!regex.isValid()) {
            detector.failedLabels.append(label);
            continue;
        }
        regex.optimize();
        detector.patterns.append({label, regex});
    }
    return detector;
}

const DangerousPatternDetector& DangerousPatternDetector::defaultDetector()
{
    static const DangerousPatternDetector detector = compile(rules());
    return detector;
}

std::optional<QString> DangerousPatternDetector::firstMatch(const QString& text) const
{
    QStringList notes;
    if (patterns.isEmpty() && failedLabels.isEmpty())
        notes.append(QStringLiteral("detector has no rules"));
    if (!failedLabels.isEmpty())
        notes.append(QStringLiteral("detector rule broken: ") + failedLabels.first());
    for (const Pattern& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.regex.match(text);
        if (!match.isValid()) {
            const bool noted = std::any_of(notes.cbegin(), notes.cend(), [](const QString& note) {
                return note.startsWith(QStringLiteral("detector match failed"));
            });
            if (!noted)
                notes.append(QStringLiteral("detector match failed: ") + pattern.label);
            continue;
        }
        if (match.hasMatch())
            return composedLabel(pattern.label, notes);
    }
    if (!notes.isEmpty())
        return notes.join(noteSeparator);
    return std::nullopt;
}
