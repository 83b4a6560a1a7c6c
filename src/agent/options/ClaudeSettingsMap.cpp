/*
 * Maps optional settings strings to option values, where an absent result means nothing was chosen
 * or recognised. unknownPermissionMode complements permissionMode: it calls it first and reports
 * just the non-empty texts that it could not map, so the two never both give a value for one text.
 */
#include "ClaudeSettingsMap.h"

namespace ClaudeSettingsMap {

namespace {

// Accepts 1 to 32 ASCII letters, which bounds what a settings file can put on screen.
bool isPlainWord(const QString& text)
{
    if (text.isEmpty() || text.size() > 32)
        return false;
    for (const QChar c : text) {
        // Compared by code unit because QChar::isLetter would also accept letters of other
        // scripts.
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')))
            return false;
    }
    return true;
}

} // namespace

std::optional<ClaudeModel> model(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString lower = text->toLower();
    if (lower.isEmpty())
        return std::nullopt;
    // The order decides when a text holds several names: "sonnet-opus" gives opus, since opus is
    // tried before sonnet.
    const std::pair<const char*, ClaudeModel> order[] = {{"fable", ClaudeModel::fable},
                                                         {"opus", ClaudeModel::opus},
                                                         {"sonnet", ClaudeModel::sonnet},
                                                         {"haiku", ClaudeModel::haiku}};
    for (const auto& [needle, result] : order)
        if (lower.contains(QLatin1String(needle)))
            return result;
    return std::nullopt;
}

std::optional<AgentPermissionMode> permissionMode(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Two CLI words lead to readonly. The application's own raw words "readonly" and "full" are
    // not in the table and give nothing.
    const std::pair<const char*, AgentPermissionMode> table[] = {
        {"default", AgentPermissionMode::readonly},
        {"manual", AgentPermissionMode::readonly},
        {"plan", AgentPermissionMode::plan},
        {"dontAsk", AgentPermissionMode::dontAsk},
        {"acceptEdits", AgentPermissionMode::acceptEdits},
        {"auto", AgentPermissionMode::autoMode},
        {"bypassPermissions", AgentPermissionMode::full}};
    for (const auto& [name, mode] : table)
        if (*text == QLatin1String(name))
            return mode;
    return std::nullopt;
}

std::optional<AgentEffort> effort(const std::optional<QString>& effortLevel, std::optional<bool> ultracode)
{
    // A false flag counts the same as an absent one, so the level then decides; with true, even
    // effortLevel "low" gives ultracode.
    if (ultracode.value_or(false))
        return AgentEffort::ultracode;
    if (!effortLevel)
        return std::nullopt;
    // "ultracode" is not accepted as a level name; that choice comes through the flag alone.
    const std::pair<const char*, AgentEffort> table[] = {{"low", AgentEffort::low},
                                                         {"medium", AgentEffort::medium},
                                                         {"high", AgentEffort::high},
                                                         {"xhigh", AgentEffort::xhigh},
                                                         {"max", AgentEffort::max}};
    for (const auto& [name, level] : table)
        if (*effortLevel == QLatin1String(name))
            return level;
    return std::nullopt;
}

std::optional<UnknownMode> unknownPermissionMode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty() || permissionMode(text))
        return std::nullopt;
    // "custom" is kept for display, while "my-mode" has a hyphen and yields an UnknownMode without
    // a value: the caller still learns that an unknown mode was set.
    if (isPlainWord(*text))
        return UnknownMode{*text};
    return UnknownMode{};
}

} // namespace ClaudeSettingsMap
