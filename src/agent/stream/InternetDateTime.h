#pragma once
// ISO 8601 internet date-times as the CLI writes them ("2026-03-01T09:00:00.123Z"), with or without
// fractional seconds; a time without its zone is not one.

#include <QDateTime>
#include <QString>
#include <optional>

namespace InternetDateTime {
std::optional<QDateTime> parse(const QString& text);
}
