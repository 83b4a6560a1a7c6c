#include "messenger/policy/StartCommandParser.h"

#include <core/text/HorizontalSpace.h>

#include <optional>

namespace StartCommandParser {

namespace {

// Only a plain space separates the word from the alias; the alias is trimmed of spaces and tabs but
// keeps its line breaks.
std::optional<StartCommandParse> match(QStringView text, QStringView prefix)
{
    if (text == prefix)
        return StartCommandParse::startWithoutAlias();
    if (!text.startsWith(prefix) || text.size() <= prefix.size() || text.at(prefix.size()) != u' ')
        return std::nullopt;
    const QStringView rest = HorizontalSpace::trimmed(text.mid(prefix.size()));
    if (rest.isEmpty())
        return StartCommandParse::startWithoutAlias();
    return StartCommandParse::start(rest.toString());
}

} // namespace

StartCommandParse parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (auto result = match(trimmed, u"!start"))
        return *result;
    if (!trimmed.startsWith(u"<@"))
        return StartCommandParse::notStart();
    const qsizetype close = trimmed.indexOf(u'>');
    if (close < 0)
        return StartCommandParse::notStart();
    const QString afterMention = trimmed.mid(close + 1).trimmed();
    if (auto result = match(afterMention, u"start"))
        return *result;
    if (auto result = match(afterMention, u"!start"))
        return *result;
    return StartCommandParse::notStart();
}

} // namespace StartCommandParser
