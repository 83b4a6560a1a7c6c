#pragma once
// The texts a view draws, as its painter hands them to the paint engine: what is on screen after eliding,
// without reading pixels. Shapes and pictures are passed over.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextItem>

class DrawnText : public QPaintDevice {
public:
    explicit DrawnText(QSize size) : m_size(size) {}
    ~DrawnText() override = default;

    // Runs of text, in the order drawn; a run broken by a fallback font comes in pieces.
    QStringList runs() const { return m_engine.runs; }
    // Where each run stands: its baseline's left end, and the vertical extent its font gives it there.
    struct Placement {
        QPointF baseline;
        qreal top = 0;
        qreal bottom = 0;
    };
    QList<Placement> placements() const { return m_engine.placements; }
    // Everything drawn, joined.
    QString all() const { return m_engine.runs.join(QString()); }

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            runs << item.text();
            const QPointF origin = state ? state->transform().map(at) : at;
            placements << Placement{origin, origin.y() - item.ascent(), origin.y() + item.descent()};
        }
        Type type() const override { return QPaintEngine::User; }
        QStringList runs;
        QList<Placement> placements;
    };

    QSize m_size;
    mutable Engine m_engine;
};
