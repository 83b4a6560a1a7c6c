#pragma once
// An ask-the-user question raised by the CLI: one or more questions, each with its options.

#include <QList>
#include <QString>
#include <optional>

struct QuestionRequest {
    struct Option {
        QString label;
        std::optional<QString> description;
        bool operator==(const Option&) const = default;
    };

    struct Question {
        // Position among the accepted questions, counted from 0.
        qint64 id = 0;
        QString question;
        QString header;
        QList<Option> options;
        bool multiSelect = false;
        bool operator==(const Question&) const = default;
    };

    QString requestId;
    std::optional<QString> toolUseId;
    QList<Question> questions;
    QString rawInputJSON;
    bool remote = false;

    bool operator==(const QuestionRequest&) const = default;

    // Each question's header, or its text when the header is empty, joined with " · ".
    QString summary() const;
};
