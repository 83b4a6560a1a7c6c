#pragma once
// A status filter chip of the issue window's header: a capsule with a title and a count, filled with its
// tint while selected.

#include <QAbstractButton>
#include <QColor>
#include <QFont>

class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    FilterChip(const QString& title, int count, bool selected, const QColor& tint, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    int count() const { return m_count; }
    bool selected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    QFont digitsFont() const;

    QString m_title;
    int m_count;
    bool m_selected;
    QColor m_tint;
};
