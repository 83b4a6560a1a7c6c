#pragma once
// A small tinted label on a rounded tint background, optionally struck through. A widget for headers, and
// the same drawing for delegates that paint their rows.

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

class MetaBadge : public QWidget {
    Q_OBJECT
public:
    MetaBadge(const QString& text, const QColor& tint, bool struck = false, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    const QColor& tint() const { return m_tint; }
    bool struck() const { return m_struck; }
    void set(const QString& text, const QColor& tint, bool struck = false);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The badge's size for `text` in the caption-2 font.
    static QSize size(const QString& text);
    // Draws the badge with its top-left corner at `at`, clipped to `maxWidth` (elided) when given.
    static int paint(QPainter& painter, QPoint at, const QString& text, const QColor& tint, bool struck,
                     int maxWidth = -1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_tint;
    bool m_struck = false;
};
