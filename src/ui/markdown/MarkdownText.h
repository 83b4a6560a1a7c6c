#pragma once
// Markdown shown as native block views stacked top to bottom: headings, paragraphs, lists, code, quotes,
// tables and rules. All text is selectable and nothing is editable; a link goes to the link handler, never
// to Qt. Used for the table stretches of chat replies and for document previews.

#include <markdown/MarkdownBlock.h>

#include <QLayout>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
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
    // On: a long text shows its first screenful at once and the rest as the event loop builds it in short
    // slices, so a document of thousands of table rows does not hold the window while it opens. Set before
    // the text.
    void setBuildsInSlices(bool on) { m_inSlices = on; }
    // Views that later slices are still to build.
    bool isBuilding() const { return m_next < m_blocks.size(); }

    // Without a factory (the default), "mermaid" code blocks are shown as code.
    static void setDiagramFactory(DiagramFactory factory);

private:
    void showBlocks(const QList<MarkdownBlock>& blocks);
    // Builds views from the first block not yet whole: at least `lines` rows, items or blocks, and in
    // slices until the slice's time is spent.
    void buildSlice(qsizetype lines);
    // One step on block `index`: its view, or the next rows of its table or list. Returns the lines built.
    qsizetype buildStep(qsizetype index);
    bool isWhole(qsizetype index) const;
    QWidget* blockView(const MarkdownBlock& block, QWidget* parent);
    QWidget* headingView(const MarkdownBlock& block, QWidget* parent);
    QWidget* listView(const QList<MarkdownListItem>& items, QWidget* parent);
    void addListItems(QWidget* list, const QList<MarkdownListItem>& items, const QStringList& labels,
                      qsizetype from, qsizetype to);
    QWidget* markerView(const MarkdownListItem& item, const QString& label, QWidget* parent);
    QWidget* codeView(const MarkdownBlock& block, QWidget* parent);
    QWidget* quoteView(const QList<MarkdownBlock>& blocks, QWidget* parent);
    // The table with its header and its first `rows` rows.
    QWidget* tableView(const MarkdownBlock& block, QWidget* parent, qsizetype rows);
    // Row -1 is the header. `block` gives the columns' alignments.
    void addTableRow(QWidget* table, const MarkdownBlock& block, qsizetype r, qsizetype columns);
    // Brings the table view at `index` to `now` where it can: the rows it shows that are unchanged stay, and
    // the rest are left to the build. False when it must be built anew.
    bool growTable(qsizetype index, const MarkdownBlock& now);
    QLabel* inlineLabel(const QString& text, QWidget* parent, int lineSpacing = 0);

    QString m_text;
    QList<MarkdownBlock> m_blocks; // what the views show when built, one view per block
    // How much of each block its view shows: rows of a table, items of a list, 1 for another block, and -1
    // for a block not built yet, whose place a hidden stand-in holds.
    QList<qsizetype> m_built;
    qsizetype m_next = 0;     // no block before it is still to be built
    QStringList m_listLabels; // the ordered labels of the list at `m_next`, while its items are built
    QTimer* m_slices;
    QPointer<QLayout> m_grown; // of the table or list the slice added rows to

    bool m_inSlices = false;
    bool m_renderMermaid = false;
    bool m_blocksTakeTabFocus = true;
    LinkHandler m_onLink;
    QVBoxLayout* m_layout;
};
