#pragma once
// The model option of a session; its raw value is also the `--model` argument.

#include <QList>
#include <QString>
#include <optional>

class ClaudeModel {
public:
    enum Case { opus, fable, sonnet, haiku };

    constexpr ClaudeModel(Case c) : m_case(c) {}

    static const QList<ClaudeModel>& allCases();
    // Exactly the raw values, case-sensitively.
    static std::optional<ClaudeModel> fromRawValue(const QString& raw);

    Case value() const { return m_case; }
    QString rawValue() const;
    QString displayName() const;
    QString cliArgument() const { return rawValue(); }

    bool operator==(const ClaudeModel&) const = default;

private:
    Case m_case;
};

size_t qHash(ClaudeModel model, size_t seed = 0);
