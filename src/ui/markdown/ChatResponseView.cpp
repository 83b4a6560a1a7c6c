/*
 * Shows Markdown as a vertical stack of child views, one per stretch that
 * MarkdownAttributed::segments returns, and patches the stack when the text changes. setText walks
 * the stretches in order, reusing, replacing or adding views. m_kinds and the layout run in
 * parallel, so entry i of one describes item i of the other.
 */
#include "ChatResponseView.h"

#include "MarkdownText.h"
#include "SelectableMarkdownText.h"

#include <markdown/MarkdownAttributed.h>

#include <QVBoxLayout>

ChatResponseView::ChatResponseView(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
}

void ChatResponseView::setOnLink(LinkHandler onLink)
{
    m_onLink = std::move(onLink);
}

void ChatResponseView::route(const QUrl& url) const
{
    if (m_onLink)
        m_onLink(url);
}

QWidget* ChatResponseView::makeStretch(bool isTable)
{
    // m_onLink is read at click time, so a handler set later also serves views already made.
    const auto onLink = [this](const QUrl& url) { route(url); };
    if (isTable) {
        auto* table = new MarkdownText(this);
        table->setRenderMermaid(false);
        table->setOnLink(onLink);
        return table;
    }
    auto* text = new SelectableMarkdownText(this);
    text->setOnLink(onLink);
    return text;
}

void ChatResponseView::applyStretch(QWidget* view, bool isTable, const QString& text)
{
    // The casts are unchecked: isTable must be the value makeStretch got for this view.
    if (isTable)
        static_cast<MarkdownText*>(view)->setText(text);
    else
        static_cast<SelectableMarkdownText*>(view)->setMarkdownText(text);
}

void ChatResponseView::setText(const QString& text)
{
    if (text == m_text && !m_kinds.isEmpty())
        return;
    m_text = text;
    const QList<MarkdownParser::Stretch> stretches = MarkdownAttributed::segments(text);
    for (qsizetype i = 0; i < stretches.size(); ++i) {
        const bool isTable = stretches.at(i).isTable;
        // With kinds [text, table] and new stretches [text, text, table], position 1 differs: the
        // old table goes, and positions 1 and 2 get new views.
        if (i < m_kinds.size() && m_kinds.at(i) != isTable)
            dropStretchesFrom(i); // a stretch changed kind: it and everything after it go
        if (i >= m_kinds.size()) {
            QWidget* stretch = makeStretch(isTable);
            m_layout->addWidget(stretch);
            // Shown now, not on the layout's next pass, so a height asked for right away counts it.
            stretch->show();
            m_kinds.append(isTable);
        }
        applyStretch(m_layout->itemAt(int(i))->widget(), isTable, stretches.at(i).text);
    }
    dropStretchesFrom(stretches.size());
}

void ChatResponseView::dropStretchesFrom(qsizetype position)
{
    while (m_kinds.size() > position) {
        // takeAt gives up the layout item but not its widget, so both are deleted here.
        QLayoutItem* item = m_layout->takeAt(int(m_kinds.size()) - 1);
        delete item->widget();
        delete item;
        m_kinds.removeLast();
    }
}
