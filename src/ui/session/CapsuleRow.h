#pragma once
// A row of views on a filled capsule, at most 760 wide and centred, inset 24 from the pane's sides and 2
// above what follows: the frame of the chat screen's small bars.

#include <QColor>
#include <QWidget>

class QHBoxLayout;

class CapsuleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;

    CapsuleRow(const QColor& fill, QWidget* parent = nullptr);

    // The capsule's own row (12 by 6 inset, 8 apart), where the bar puts its views.
    QHBoxLayout* row() const { return m_row; }
    QWidget* capsule() const { return m_capsule; }

private:
    QWidget* m_capsule;
    QHBoxLayout* m_row;
};
