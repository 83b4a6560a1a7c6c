#include "ByteCount.h"

#include <QLocale>
#include <cmath>
#include <iterator>

namespace ByteCount {

QString text(qint64 bytes)
{
    // The file style: decimal units; whole kilobytes, one decimal for megabytes, two from gigabytes on.
    const QLocale locale;
    if (bytes < 1000)
        return locale.formattedDataSize(bytes, 0, QLocale::DataSizeSIFormat);
    static const struct {
        const char16_t* unit;
        int decimals;
    } units[] = {{u"KB", 0}, {u"MB", 1}, {u"GB", 2}, {u"TB", 2}, {u"PB", 2}};
    double value = double(bytes);
    for (std::size_t i = 0; i < std::size(units); ++i) {
        value /= 1000;
        const double scale = std::pow(10.0, units[i].decimals);
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000 || i + 1 == std::size(units)) {
            QString digits = locale.toString(rounded, 'f', units[i].decimals);
            if (units[i].decimals > 0) {
                // No padding zeros: 1 MB, 1.5 MB.
                const QString point = locale.decimalPoint();
                while (digits.contains(point) && digits.endsWith(locale.zeroDigit()))
                    digits.chop(locale.zeroDigit().size());
                if (digits.endsWith(point))
                    digits.chop(point.size());
            }
            return digits + u' ' + QString::fromUtf16(units[i].unit);
        }
    }
    return {};
}

} // namespace ByteCount
