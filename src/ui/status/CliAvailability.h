#pragma once
// Whether the `claude` CLI was found, for views that redraw often: asking the controller would wait for
// the run's one lookup (a login shell, seconds at worst) on the main thread. Until that lookup has ended
// the answer is false; `changed` then lets the views redraw.

#include <QObject>
#include <optional>

class Runtime;

class CliAvailability : public QObject {
    Q_OBJECT
public:
    static CliAvailability& shared();

    // The controller's own lookup when it has one (tests point it at a stand-in), else the run's lookup.
    bool canFetchRateLimit(const Runtime& runtime);
    // The controller's "needs login" without waiting: a usage lookup found no subscription and the CLI
    // exists.
    bool activeAccountNeedsLogin(const Runtime& runtime);

signals:
    void changed();

private:
    std::optional<bool> m_found;
    bool m_started = false;
};
