#pragma once
// A picture of a view at its own size, kept until the size, the pixel ratio or the look it shows changes.
// The raster engine hands a smooth-edged fill as big as a view to worker threads in slices and waits for
// them; copying a kept picture costs less than that.

#include <QPainter>
#include <QPixmap>
#include <QWidget>

template <typename Look> class ViewPicture {
public:
    // The picture of `view` with `look`, drawn by `paint` when the kept one no longer fits.
    template <typename Paint> const QPixmap& of(const QWidget& view, const Look& look, Paint&& paint)
    {
        const qreal ratio = view.devicePixelRatioF();
        const QSize pixels = view.size() * ratio;
        if (m_picture.isNull() || m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio ||
            !(m_look == look)) {
            m_picture = QPixmap(pixels);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter painter(&m_picture);
            paint(painter);
            m_look = look;
        }
        return m_picture;
    }

private:
    QPixmap m_picture;
    Look m_look{};
};
