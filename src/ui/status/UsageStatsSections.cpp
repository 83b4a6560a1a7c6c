#include "UsageStatsSections.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace UsageStatsSections {

QList<Range> allRanges()
{
    return {Range::day, Range::week, Range::month, Range::all};
}

QString rawValue(Range range)
{
    switch (range) {
    case Range::day:
        return u"24시간"_s;
    case Range::week:
        return u"7일"_s;
    case Range::month:
        return u"30일"_s;
    case Range::all:
        break;
    }
    return u"전체"_s;
}

std::optional<Range> rangeFromRawValue(const QString& raw)
{
    for (Range range : allRanges())
        if (rawValue(range) == raw)
            return range;
    return std::nullopt;
}

std::optional<QString> startKey(Range range, const QDateTime& now)
{
    qint64 seconds = 0;
    switch (range) {
    case Range::day:
        seconds = 86'400;
        break;
    case Range::week:
        seconds = 604'800;
        break;
    case Range::month:
        seconds = 2'592'000;
        break;
    case Range::all:
        return std::nullopt;
    }
    return UsageRollup::hourKey(now.addSecs(-seconds));
}

QString versionDisplay(const QString& version)
{
    if (version.isEmpty() || version == QString::fromUtf16(UsageRollup::unknownVersion))
        return u"버전 모름"_s;
    return version;
}

QList<Section> group(const QList<UsageRollup::Count>& totals)
{
    QList<Section> sections;
    for (const FeatureSignal::Surface& surface : FeatureSignal::Surface::allCases()) {
        Section section{surface.rawValue(), surface, {}};
        for (const UsageRollup::Count& count : totals) {
            const auto signal = FeatureSignal::fromRawValue(count.first);
            if (signal && signal->surface() == surface)
                section.rows.append(count);
        }
        if (!section.rows.isEmpty())
            sections.append(section);
    }
    Section old{u"옛 이름"_s, std::nullopt, {}};
    for (const UsageRollup::Count& count : totals)
        if (!FeatureSignal::fromRawValue(count.first))
            old.rows.append(count);
    if (!old.rows.isEmpty())
        sections.append(old);
    return sections;
}

double barFraction(qint64 count, qint64 sectionMax)
{
    if (sectionMax < 1)
        return 0;
    return std::clamp(double(count) / double(sectionMax), 0.0, 1.0);
}

} // namespace UsageStatsSections
