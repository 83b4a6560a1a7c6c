/*
 * Puts the limit windows in order, decides whether they are still worth displaying, and makes
 * their labels and percentages. Order and labels both depend on the raw key: "five_hour" and
 * "seven_day" are known, and any other key sorts after them and is shown as it stands.
 */
#include "RateLimitStatus.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

int rank(const QString& key)
{
    if (key == "five_hour"_L1)
        return 0;
    if (key == "seven_day"_L1)
        return 1;
    return 2;
}

// QString compares UTF-16 units, which puts characters beyond U+FFFF before U+E000..U+FFFF.
bool codePointLess(const QString& a, const QString& b)
{
    // Comparing as UCS-4 gives true code-point order.
    return a.toUcs4() < b.toUcs4();
}

} // namespace

QString RateLimitStatus::Window::longLabel() const
{
    // The override comes first, so it wins even over the two known keys.
    if (labelOverride)
        return *labelOverride + u" 주간 한도"_s;
    if (keyRaw == "five_hour"_L1)
        return u"5시간 한도"_s;
    if (keyRaw == "seven_day"_L1)
        return u"주간(7일) 한도"_s;
    return keyRaw + u" 한도"_s;
}

QString RateLimitStatus::Window::percentText() const
{
    // A damaged cache or record can carry any number; keep the text bounded.
    const double percent = std::round(utilization * 100);
    // Converting a double outside the range of qint64 is undefined, so the ends are pinned before
    // the cast. 9.2e18 lies just below the largest qint64, about 9.22e18. In the normal case 0.125
    // gives 12.5 and so "13%".
    qint64 whole = 0;
    if (std::isnan(percent))
        whole = 0;
    else if (percent >= 9.2e18)
        whole = std::numeric_limits<qint64>::max();
    else if (percent <= -9.2e18)
        whole = std::numeric_limits<qint64>::min();
    else
        whole = qint64(percent);
    return QString::number(whole) + u'%';
}

QList<RateLimitStatus::Window> RateLimitStatus::sorted(const QList<Window>& windows)
{
    QList<Window> result = windows;
    std::stable_sort(result.begin(), result.end(), [](const Window& a, const Window& b) {
        const int ra = rank(a.keyRaw), rb = rank(b.keyRaw);
        return ra != rb ? ra < rb : codePointLess(a.keyRaw, b.keyRaw);
    });
    return result;
}

QList<RateLimitStatus::Window> RateLimitStatus::displayWindows(const QDateTime& now) const
{
    // A window without a reset time never counts as reset, so a single one keeps the whole list on
    // display.
    const bool anyCurrent =
        std::any_of(windows.begin(), windows.end(), [&](const Window& w) { return !w.hasReset(now); });
    return anyCurrent ? windows : QList<Window>();
}
