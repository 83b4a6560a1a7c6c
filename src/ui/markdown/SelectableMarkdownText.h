#pragma once
// One stretch of an assistant reply (no pipe tables) as selectable rich text. Read-only; a clicked link
// goes to the link handler and is never opened by Qt itself; without a handler a click does nothing.

#include <markdown/MarkdownStreamDocument.h>

#include <QHash>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <optional>

class SelectableMarkdownText : public QTextBrowser {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl&)>;

    explicit SelectableMarkdownText(QWidget* parent = nullptr);

    // A text that extends the one shown is applied incrementally, as a streamed reply grows.
    void setMarkdownText(const QString& text);
    QString markdownText() const { return m_appliedText.value_or(QString()); }
    void setOnLink(LinkHandler onLink) { m_onLink = std::move(onLink); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void openLink(const QUrl& url);
    int measure(int textWidth) const;

    std::optional<QString> m_appliedText;
    mutable QHash<int, int> m_heightCache; // by rounded width
    LinkHandler m_onLink;
    MarkdownStreamDocument m_stream;
};
