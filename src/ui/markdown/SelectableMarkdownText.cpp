#include "SelectableMarkdownText.h"

#include "WrittenTextReading.h"

#include <markdown/EmojiPictures.h>

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <cmath>

SelectableMarkdownText::SelectableMarkdownText(QWidget* parent) : QTextBrowser(parent), m_stream(document())
{
    setReadOnly(true);
    setOpenLinks(false); // reply text is untrusted: Qt must never follow or load a link by itself
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // No keyboard selection: it would show a text cursor in a text that cannot be edited.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                            Qt::LinksAccessibleByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, &SelectableMarkdownText::openLink);
    WrittenTextReading::adopt(this);
}

void SelectableMarkdownText::setMarkdownText(const QString& text)
{
    if (m_appliedText == text)
        return;
    m_appliedText = text;
    m_heightCache.clear();
    m_stream.setText(text);
    updateGeometry();
}

void SelectableMarkdownText::openLink(const QUrl& url)
{
    if (m_onLink && url.isValid())
        m_onLink(url);
}

int SelectableMarkdownText::measure(int textWidth) const
{
    QTextDocument* doc = document();
    if (qFuzzyCompare(doc->textWidth(), qreal(textWidth)))
        return int(std::ceil(doc->size().height()));
    // Another width than the one shown: measure a copy, so the shown layout is not redone twice.
    std::unique_ptr<QTextDocument> copy(doc->clone());
    EmojiPictures::install(*copy);
    copy->setTextWidth(textWidth);
    return int(std::ceil(copy->size().height()));
}

int SelectableMarkdownText::heightForWidth(int width) const
{
    if (width <= 0)
        return 0;
    if (const auto hit = m_heightCache.constFind(width); hit != m_heightCache.constEnd())
        return *hit;
    const int frame = 2 * frameWidth();
    const int height = measure(std::max(width - frame, 1)) + frame + 2;
    m_heightCache.insert(width, height);
    return height;
}

QSize SelectableMarkdownText::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

QSize SelectableMarkdownText::minimumSizeHint() const
{
    return {0, 0};
}

QMimeData* SelectableMarkdownText::createMimeDataFromSelection() const
{
    // The document holds each emoji as a picture: a copy carries them as written.
    QTextDocument copy;
    QTextCursor(&copy).insertFragment(textCursor().selection());
    EmojiPictures::restore(copy);
    auto* data = new QMimeData;
    data->setHtml(copy.toHtml());
    data->setText(copy.toPlainText());
    return data;
}

void SelectableMarkdownText::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    // The text never scrolls inside itself: its owner gives it the height it needs.
    verticalScrollBar()->setValue(0);
}
