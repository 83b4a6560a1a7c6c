/*
 * Turns the stored language choice into a case and the case into a sentence for the system prompt.
 * current reads the preference text and parses it with fromRawValue, which compares it with the
 * rawValue of each listed case. The stored words and the names in the sentence come from separate
 * switches, so a new language has to be added to both.
 */
#include "core/prefs/AnswerLanguage.h"

#include "core/prefs/Preferences.h"

const QList<AnswerLanguage>& AnswerLanguage::allCases()
{
    // A case missing here would not be found by fromRawValue, and a stored choice of it would read
    // as automatic.
    static const QList<AnswerLanguage> cases{automatic, korean, english, japanese, chinese};
    return cases;
}

std::optional<AnswerLanguage> AnswerLanguage::fromRawValue(const QString& raw)
{
    for (const AnswerLanguage language : allCases())
        if (language.rawValue() == raw)
            return language;
    return std::nullopt;
}

AnswerLanguage AnswerLanguage::current(const Preferences& preferences)
{
    return fromRawValue(preferences.string(preferenceKey())).value_or(automatic);
}

AnswerLanguage AnswerLanguage::current()
{
    return current(Preferences::shared());
}

QString AnswerLanguage::rawValue() const
{
    // With no default branch the compiler can warn about an unhandled case; the return after the
    // switch is reached only by a value outside the enum.
    switch (m_case) {
    case automatic:
        return QStringLiteral("auto");
    case korean:
        return QStringLiteral("korean");
    case english:
        return QStringLiteral("english");
    case japanese:
        return QStringLiteral("japanese");
    case chinese:
        return QStringLiteral("chinese");
    }
    return {};
}

std::optional<QString> AnswerLanguage::systemPromptInstruction() const
{
    QString language;
    switch (m_case) {
    case automatic:
        // Leaves before a sentence is built, since automatic has no language name to put in it.
        return std::nullopt;
    case korean:
        language = QStringLiteral("Korean (한국어)");
        break;
    case english:
        language = QStringLiteral("English");
        break;
    case japanese:
        language = QStringLiteral("Japanese (日本語)");
        break;
    case chinese:
        language = QStringLiteral("Chinese (中文)");
        break;
    }
    // For english the sentence begins "Always write every response and summary in English,
    // regardless of the language of the task".
    return QStringLiteral("Always write every response and summary in ") + language +
           QStringLiteral(", regardless of the language of the task, code, files, or tool output you are "
                          "working with.");
}
