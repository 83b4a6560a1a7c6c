#pragma once
// Titles wrapped to a few lines, the last one ended with "…" when the text goes on: the graph cards and
// the detail pane's title both show long titles this way instead of cutting them off mid-letter.

#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>

namespace WrappedTitle {

// At most `lines` lines of `text` in `width`, broken at words (or anywhere in a word wider than the
// line); the last line ends in "…" when text is left over, and `cut` tells whether it was.
QStringList lines(const QString& text, const QFont& font, double width, int lines, bool* cut = nullptr);

} // namespace WrappedTitle

// A plain-text label of at most `maxLines` lines that elides the rest; the full text is its tool tip
// while it is cut.
class WrappedTitleLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedTitleLabel(int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    int m_maxLines;
    QString m_full;
};
