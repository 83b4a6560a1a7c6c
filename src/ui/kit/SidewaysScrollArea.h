#pragma once
// A one-row strip that scrolls only sideways, with no scroll bars and no ground of its own: chips keep their
// whole width and an upright wheel turns the strip too.

#include <QScrollArea>

class SidewaysScrollArea : public QScrollArea {
public:
    explicit SidewaysScrollArea(QWidget* parent = nullptr);
    ~SidewaysScrollArea() override;

protected:
    void wheelEvent(QWheelEvent* event) override;
};
