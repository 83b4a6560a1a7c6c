#pragma once
// Reports a widget's laid-out height into a length its owner keeps, ignoring changes of half a point or
// less so a box sized from its content cannot flicker between two nearly equal heights.

#include <QObject>
#include <functional>

class QWidget;

class MeasuredHeight : public QObject {
    Q_OBJECT
public:
    // Called with the new length whenever the watched widget's height moves the bound length.
    using Sink = std::function<void(qreal)>;

    MeasuredHeight(QWidget* view, qreal initial, Sink sink);

    qreal value() const { return m_value; }
    // Takes `measured` into `bound` when they differ by more than 0.5; true when `bound` changed.
    static bool apply(qreal& bound, qreal measured);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal m_value;
    Sink m_sink;
};
