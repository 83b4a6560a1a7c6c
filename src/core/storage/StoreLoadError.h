#pragma once
// Why a state file could not be loaded, as text for the status line and the audit log.

#include <QString>

struct StoreLoadError {
    QString message;
    bool operator==(const StoreLoadError&) const = default;
};
