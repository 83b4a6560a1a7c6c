#pragma once
// The plain rules of the statistics window, apart from its views: the time ranges and their start hour,
// how a version is named, the grouping of counted names into sections by area, and a bar's share.

#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRollup.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace UsageStatsSections {

enum class Range { day, week, month, all };

QList<Range> allRanges();
// The label and raw value: "24시간", "7일", "30일", "전체".
QString rawValue(Range range);
std::optional<Range> rangeFromRawValue(const QString& raw);
// The UTC hour key `range` counts from at `now`; none for `all`.
std::optional<QString> startKey(Range range, const QDateTime& now);

// "버전 모름" for an empty or "unknown" version, else the version itself.
QString versionDisplay(const QString& version);

struct Section {
    // The surface's label, or "옛 이름" for names that are no longer signals.
    QString title;
    // Absent for the old names.
    std::optional<FeatureSignal::Surface> surface;
    QList<UsageRollup::Count> rows;
    bool operator==(const Section&) const = default;
};

// Surface sections in the fixed surface order (empty ones left out), then the old names; rows keep the
// order of `totals`.
QList<Section> group(const QList<UsageRollup::Count>& totals);
// count ÷ the section's largest count; 0 when that is below 1.
double barFraction(qint64 count, qint64 sectionMax);

} // namespace UsageStatsSections
