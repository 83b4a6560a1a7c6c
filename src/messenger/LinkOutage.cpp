#include "messenger/LinkOutage.h"

#include <QDebug>
#include <algorithm>
#include <utility>

qint64 LinkOutage::failed(const QString& adapter, const QString& error)
{
    if (m_failures == 0)
        // Streamed, never used as a format: the error text is plain text.
        qWarning().noquote() << QStringLiteral("[vorn] ") + adapter + QStringLiteral(" adapter error: ") +
                                    error;
    m_failures = std::min(m_failures + 1, 1000);
    return pauseAfter(m_failures);
}

bool LinkOutage::recovered()
{
    return std::exchange(m_failures, 0) > 0;
}

qint64 LinkOutage::pauseAfter(int failures)
{
    const int doublings = std::clamp(failures - 1, 0, 8);
    return std::min(firstPauseMillis << doublings, longestPauseMillis);
}
