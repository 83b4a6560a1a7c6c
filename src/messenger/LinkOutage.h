#pragma once
// While a messenger's service cannot be reached, an adapter tries again after a pause that starts at 5
// seconds and doubles up to a minute, and goes back to 5 seconds once an attempt gets through. One log
// line tells when an outage begins, not one per attempt.

#include <QString>
#include <QtGlobal>

class LinkOutage {
public:
    static constexpr qint64 firstPauseMillis = 5000;
    static constexpr qint64 longestPauseMillis = 60000;

    // Counts a failed attempt of the adapter named `adapter` ("Slack", "Telegram"), writing its line when
    // it begins an outage; answers the pause before the next attempt.
    qint64 failed(const QString& adapter, const QString& error);
    // An attempt got through; answers whether an outage has ended.
    bool recovered();
    bool ongoing() const { return m_failures > 0; }
    // The pause after the `failures`-th failure in a row (counted from 1).
    static qint64 pauseAfter(int failures);

private:
    int m_failures = 0;
};
