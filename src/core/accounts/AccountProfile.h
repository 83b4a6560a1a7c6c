#pragma once
// Who is logged in to an account, as the CLI's own configuration file tells it.

#include <QString>
#include <optional>

struct AccountProfile {
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> organizationName;
    std::optional<QString> plan;

    bool operator==(const AccountProfile&) const = default;
};
