#pragma once
// Recognises "!start <alias>" and "<@bot> start <alias>" in a messenger text. Pure text work.

#include "messenger/policy/StartCommandParse.h"

#include <QString>

namespace StartCommandParser {

// Command words are matched exactly and case-sensitively; any "<@…>" at the start counts as a mention.
StartCommandParse parse(const QString& text);

} // namespace StartCommandParser
