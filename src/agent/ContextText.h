#pragma once
// Trimming as the context report is read: horizontal white space only (space separators and tabs),
// never line breaks.

#include <QString>

namespace ContextText {

QString trimHorizontal(const QString& text);

} // namespace ContextText
