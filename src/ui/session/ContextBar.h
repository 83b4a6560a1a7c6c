#pragma once
// The context gauge's horizontal bar: a track, a fill coloured by level that is never narrower than the
// bar's nominal height (so a nearly empty session still shows a dot), and a thin mark where the CLI compacts.

#include <agent/context/ContextGauge.h>
#include <ui/kit/ViewStyle.h>

#include <QColor>
#include <QWidget>
#include <optional>

class ContextBar : public QWidget {
    Q_OBJECT
public:
    // The bar is drawn `height` + 4 points high.
    ContextBar(const ContextGauge& gauge, int height, QWidget* parent = nullptr);

    void setGauge(const ContextGauge& gauge);
    const ContextGauge& gauge() const { return m_gauge; }

    // Width of the fill in a bar `width` wide; none when there is no window of at least 1.
    static std::optional<qreal> fillWidth(const ContextGauge& gauge, qreal width, int height);
    // Left edge of the compaction mark, kept inside the bar; none when no fill is drawn or no point is known.
    static std::optional<qreal> markerOffset(const ContextGauge& gauge, qreal width);
    static constexpr qreal kMarkerWidth = 1.5;
    // The fill's colour: accent, orange or red by level.
    static QColor fillColor(ContextGauge::Level level);
    // Orange for a warning, red for a critical level, else the tint of `normal`.
    static QColor levelColor(ContextGauge::Level level, ViewStyle::TintRole normal);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContextGauge m_gauge;
    int m_height;
};
