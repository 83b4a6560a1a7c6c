#pragma once
// The sessions of a project seen running, and a token that grows each time one of them stops: the
// version panel reloads on every change of the token.

#include <QSet>
#include <QUuid>

struct VersionRefreshLedger {
    QSet<QUuid> running;
    int refreshToken = 0;

    void note(const QUuid& id, bool isRunning)
    {
        if (isRunning) {
            running.insert(id);
            return;
        }
        if (running.remove(id))
            refreshToken = int(unsigned(refreshToken) + 1u); // wraps
    }
    bool operator==(const VersionRefreshLedger&) const = default;
};
