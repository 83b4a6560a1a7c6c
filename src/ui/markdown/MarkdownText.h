#pragma once
// Markdown shown as native block views stacked top to bottom: headings, paragraphs, lists, code, quotes,
// tables and rules. All text is selectable and nothing is editable; a link goes to the link handler, never
// to Qt. Used for the table stretches of chat replies and for document previews.

#include <markdown/MarkdownBlock.h>

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

class MarkdownText : public QWidget {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl&)>;
    // Makes the view of one Mermaid diagram; installed by the diagram view once it exists.
    using DiagramFactory = std::function<QWidget*(const QString& source, QWidget* parent)>;

    explicit MarkdownText(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setRenderMermaid(bool on);
    bool renderMermaid() const { return m_renderMermaid; }
    void setOnLink(LinkHandler onLink) { m_onLink = std::move(onLink); }
    // Off: the blocks take the focus only from a click, so a document shown whole is one Tab stop (its
    // scroll area) rather than one per paragraph. Set before the text.
    void setBlocksTakeTabFocus(bool on) { m_blocksTakeTabFocus = on; }

    // Without a factory (the default), "mermaid" code blocks are shown as code.
    static void setDiagramFactory(DiagramFactory factory);

private:
    void showBlocks(const QList<MarkdownBlock>& blocks);
    QWidget* blockView(const MarkdownBlock& block, QWidget* parent);
    QWidget* headingView(const MarkdownBlock& block, QWidget* parent);
    QWidget* listView(const QList<MarkdownListItem>& items, QWidget* parent);
    QWidget* markerView(const MarkdownListItem& item, const QString& label, QWidget* parent);
    QWidget* codeView(const MarkdownBlock& block, QWidget* parent);
    QWidget* quoteView(const QList<MarkdownBlock>& blocks, QWidget* parent);
    QWidget* tableView(const MarkdownBlock& block, QWidget* parent);
    // Row -1 is the header. `block` gives the columns' alignments.
    void addTableRow(QWidget* table, const MarkdownBlock& block, qsizetype r, qsizetype columns);
    // Brings the table view at `index` from `before` to `now` in place; false when it must be built anew.
    bool growTable(qsizetype index, const MarkdownBlock& before, const MarkdownBlock& now);
    QLabel* inlineLabel(const QString& text, QWidget* parent, int lineSpacing = 0);

    QString m_text;
    QList<MarkdownBlock> m_blocks; // what the views show, one view per block
    bool m_renderMermaid = false;
    bool m_blocksTakeTabFocus = true;
    LinkHandler m_onLink;
    QVBoxLayout* m_layout;
};
