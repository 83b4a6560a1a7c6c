/*
 * Flattens a request's questions into one display line; a request without questions gives an empty
 * string.
 */
#include "QuestionRequest.h"

#include <QStringList>

QString QuestionRequest::summary() const
{
    QStringList parts;
    for (const Question& q : questions)
        parts.append(q.header.isEmpty() ? q.question : q.header);
    return parts.join(QStringLiteral(" \u00B7 "));
}
