#pragma once
// The language every agent session answers in, as the sentence the launch adds to the system prompt.

#include <QList>
#include <QString>
#include <optional>

class Preferences;

class AnswerLanguage {
public:
    // `automatic` is the raw value "auto" (a C++ keyword): no instruction at all.
    enum Case { automatic, korean, english, japanese, chinese };

    constexpr AnswerLanguage(Case c) : m_case(c) {}

    static QString preferenceKey() { return QStringLiteral("drovik.answerLanguage"); }

    static const QList<AnswerLanguage>& allCases();
    static std::optional<AnswerLanguage> fromRawValue(const QString& raw);
    // The stored choice; unset or unknown text reads as `automatic`.
    static AnswerLanguage current(const Preferences& preferences);
    static AnswerLanguage current();

    Case value() const { return m_case; }
    QString rawValue() const;
    // Absent for `automatic`.
    std::optional<QString> systemPromptInstruction() const;

    bool operator==(const AnswerLanguage&) const = default;

private:
    Case m_case;
};
