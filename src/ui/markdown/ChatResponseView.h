#pragma once
// One assistant reply in the chat: pipe-table stretches as native tables, everything else as selectable
// text, stacked 10 points apart. Every link click of the reply goes to one handler; without a handler a
// click does nothing (reply text is untrusted, so nothing is opened on its own).

#include <QUrl>
#include <QWidget>
#include <functional>

class QVBoxLayout;

class ChatResponseView : public QWidget {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl&)>;

    explicit ChatResponseView(QWidget* parent = nullptr);

    // Stretches keep their views while their kind at a position stays the same, so a streamed reply only
    // extends the view of its last stretch.
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setOnLink(LinkHandler onLink);

private:
    void route(const QUrl& url) const;
    QWidget* makeStretch(bool isTable);
    void applyStretch(QWidget* view, bool isTable, const QString& text);
    void dropStretchesFrom(qsizetype position);

    QString m_text;
    LinkHandler m_onLink;
    QVBoxLayout* m_layout;
    QList<bool> m_kinds; // isTable per child, by position
};
