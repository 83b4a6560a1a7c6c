#pragma once
// Who receives the version window's change requests: the session's title, whether it is running a turn
// as far as the window has seen, and the function that hands it one request text.

#include <QString>
#include <functional>
#include <optional>

struct VersionRequester {
    std::optional<QString> sessionTitle;
    bool isBusy = false;
    std::function<void(const QString&)> send;

    // No session receives requests: the panel is a viewer.
    static VersionRequester none()
    {
        return {std::nullopt, false, [](const QString&) {}};
    }
    bool canSend() const { return sessionTitle.has_value() && !isBusy; }
};
