#include "IssueGraphViewport.h"

#include <algorithm>
#include <cmath>

namespace {

double limited(double zoom)
{
    return std::clamp(zoom, IssueGraphViewport::minZoom, IssueGraphViewport::maxZoom);
}

// Keeps `pan` within lo..hi; a range that does not exist (stage smaller than what must stay) leaves it.
double held(double pan, double lo, double hi)
{
    return lo <= hi ? std::min(std::max(pan, lo), hi) : pan;
}

} // namespace

IssueGraphViewport IssueGraphViewport::clamped(const QSizeF& content, const QSizeF& stage) const
{
    const double w = content.width(), h = content.height(), W = stage.width(), H = stage.height();
    if (!(w > 0) || !(h > 0) || !(W > 0) || !(H > 0))
        return *this;
    const double keep = std::min({w * zoom, h * zoom, 120.0});
    IssueGraphViewport result = *this;
    result.pan.setWidth(held(pan.width(), keep - w * zoom, W - keep));
    result.pan.setHeight(held(pan.height(), keep - h * zoom, H - keep));
    return result;
}

IssueGraphViewport IssueGraphViewport::fitted(const QSizeF& content, const QSizeF& stage, double floor)
{
    const double w = content.width(), h = content.height(), W = stage.width(), H = stage.height();
    if (!(w > 1) || !(h > 1) || !(W > 1) || !(H > 1))
        return {};
    double z = limited(std::min(W / w, H / h));
    z = std::min(std::max(z, floor), 1.0);
    return {z, QSizeF(std::max((W - w * z) / 2, 0.0), std::max((H - h * z) / 2, 0.0))};
}

IssueGraphViewport IssueGraphViewport::zoomed(double newZoom, const QPointF& anchor, const QSizeF& content,
                                              const QSizeF& stage) const
{
    const double z = limited(newZoom);
    IssueGraphViewport result{z, pan};
    if (zoom > 0) {
        const QPointF p = (anchor - QPointF(pan.width(), pan.height())) / zoom;
        const QPointF moved = anchor - p * z;
        result.pan = QSizeF(moved.x(), moved.y());
    }
    return result.clamped(content, stage);
}

IssueGraphViewport IssueGraphViewport::panned(const QSizeF& delta, const QSizeF& content,
                                              const QSizeF& stage) const
{
    return IssueGraphViewport{zoom, pan + delta}.clamped(content, stage);
}

QString IssueGraphViewport::percentText() const
{
    return QString::number(std::lround(zoom * 100)) + QLatin1Char('%');
}
