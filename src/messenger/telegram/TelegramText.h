#pragma once
// Telegram shows a plain text as written, backticks and all. A text with code in backticks (the
// application's replies name commands and aliases so, and the agent's answers carry code) goes in
// Telegram's HTML form instead: code spans and fenced blocks as code, everything else escaped.

#include <QString>
#include <optional>

namespace TelegramText {

// The text in Telegram's HTML form, or nothing when it has no code and goes as plain text.
std::optional<QString> html(const QString& text);

} // namespace TelegramText
