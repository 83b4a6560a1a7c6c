#pragma once
// One subagent definition of the CLI, stored in a file of its own; identified by that file's path.

#include "AgentScope.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

struct AgentDefinition {
    QString name;
    QString description;
    std::optional<QString> tools; // as written in the definition
    std::optional<QString> model; // as written in the definition
    AgentScope scope = AgentScope::project;
    QString filePath;

    QString id() const { return filePath; }
    bool operator==(const AgentDefinition&) const = default;
};

// An absent optional and an empty one hash differently.
size_t qHash(const AgentDefinition& definition, size_t seed = 0) noexcept;
