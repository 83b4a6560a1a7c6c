#pragma once
// The user's answer to one question: the chosen option labels and any free text.

#include <QString>
#include <QStringList>

struct QuestionAnswer {
    QStringList selected;
    QString other;

    bool operator==(const QuestionAnswer&) const = default;
};
