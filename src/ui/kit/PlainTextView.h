#pragma once
// Message text shown verbatim: wrapped at words (or anywhere for a long unbroken run), selectable with the
// mouse, never edited, as tall as its text at the given width (or at most `maxLines` lines). A text that
// extends the one shown is appended, so a streamed reply is not laid out again from its start; a long
// paragraph that keeps growing is cut at the start of its last line, so each addition lays out that line
// onwards instead of the whole paragraph. The cuts sit where the lines break anyway: what is drawn and
// what is copied stay those of the text as written.

#include <QList>
#include <QTextEdit>
#include <QTextFormat>

class PlainTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit PlainTextView(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // On: the emoji of the text, set whole or extended, are drawn from pictures (EmojiPictures), so laying
    // the text out at another width no longer has the colour emoji font decode every emoji again. An
    // extended text is then not cut as it grows. Set before the text.
    void setEmojiAsPictures(bool on) { m_emojiAsPictures = on; }
    bool emojiAsPictures() const { return m_emojiAsPictures; }
    void setTextColor(const QColor& color);
    // 0 = no limit.
    void setMaxLines(int lines);
    // Room added between the lines of each paragraph, as a reply shown as markdown has.
    void setLineGap(qreal gap);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Paragraphs over this many characters are cut as they grow.
    static constexpr int kCutLength = 1500;
    int cutCount() const { return int(m_cuts.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The text in place of what the document held, as one edit.
    void setWhole(const QString& text);
    // A new paragraph's own format: the line gap, nothing else.
    QTextBlockFormat paragraphBase() const;
    void noteLastParagraph(QStringView added, bool fresh);
    void cutGrowingParagraph();
    void dropCutsUnlessAt(qreal width);
    qsizetype textOffset(int documentPosition) const;

    QString m_text;
    int m_maxLines = 0;
    // Offsets into the text where the document has a break the text has not, all made at one width.
    QList<qsizetype> m_cuts;
    qreal m_cutWidth = 0;
    QTextBlockFormat m_paragraphFormat; // a paragraph's own format, before a cut fixed its direction
    bool m_lastParagraphCuttable = true;
    bool m_emojiAsPictures = false;
    qreal m_lineGap = 0;
};
