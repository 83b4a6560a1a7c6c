#pragma once
// A plain button whose label is a row of views: the whole rectangle takes the click, under a pointing-hand
// cursor, and a stop of the Tab order that Return, Enter and Space press as a row is opened. The row's
// children are shown as they are; the button draws nothing of its own.

#include <QAbstractButton>

class QHBoxLayout;

class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RowButton(QWidget* parent = nullptr);

    QHBoxLayout* row() const { return m_row; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QHBoxLayout* m_row;
};
