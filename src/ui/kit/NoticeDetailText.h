#pragma once
// The secondary detail text of a notice: selectable, as tall as the text up to `maxLines` lines measured in
// its own font, scrolling beyond that so a long notice never grows without bound.

#include <QScrollArea>
#include <QString>

class QLabel;

class NoticeDetailText : public QScrollArea {
    Q_OBJECT
public:
    explicit NoticeDetailText(const QString& text = {}, qreal maxLines = 3, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setMaxLines(qreal maxLines);
    qreal maxLines() const { return m_maxLines; }
    // One line of the current font; the cap is `maxLines` of these.
    qreal lineHeight() const;
    QLabel* label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int wantedHeight(int width) const;
    void fitHeight();

    QLabel* m_label;
    // A hidden one-line text in the same font, Latin and Hangul, whose faces may differ in height: its
    // natural height is one line of the notice.
    QLabel* m_probe;
    qreal m_maxLines;
};
