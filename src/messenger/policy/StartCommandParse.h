#pragma once
// What a messenger text says about starting a session: nothing, a start without a project, or a start
// naming a project alias.

#include <QString>

struct StartCommandParse {
    enum class Kind { notStart, startWithoutAlias, start };

    Kind kind = Kind::notStart;
    // start: the alias as written, never empty.
    QString alias;

    bool operator==(const StartCommandParse&) const = default;

    static StartCommandParse notStart() { return {Kind::notStart, {}}; }
    static StartCommandParse startWithoutAlias() { return {Kind::startWithoutAlias, {}}; }
    static StartCommandParse start(const QString& alias) { return {Kind::start, alias}; }
};
