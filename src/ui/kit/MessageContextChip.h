#pragma once
// A small capsule around a short row of content (a symbol and a one-line text): attachment chips, the
// project chip of an empty chat.

#include <QWidget>

class QHBoxLayout;

class MessageContextChip : public QWidget {
    Q_OBJECT
public:
    explicit MessageContextChip(QWidget* parent = nullptr);

    // The chip's inner row; its content goes here.
    QHBoxLayout* row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
};
