#pragma once
// Message text shown verbatim: wrapped at words (or anywhere for a long unbroken run), selectable with the
// mouse, never edited, as tall as its text at the given width (or at most `maxLines` lines). A text that
// extends the one shown is appended, so a streamed reply is not laid out again from its start.

#include <QTextEdit>

class PlainTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit PlainTextView(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setTextColor(const QColor& color);
    // 0 = no limit.
    void setMaxLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    int m_maxLines = 0;
};
