/*
 * Accepts text as a date-time only if it has the full shape with a zone and names a real moment.
 */
#include "InternetDateTime.h"

#include <QRegularExpression>

namespace InternetDateTime {

std::optional<QDateTime> parse(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Qt's ISO parser also takes a time without a zone and reads it as local time, so the shape is
    // tested first.
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    // The pattern checks digits, not ranges: month 13 passes it and is rejected by isValid().
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? std::optional(t) : std::nullopt;
}

} // namespace InternetDateTime
