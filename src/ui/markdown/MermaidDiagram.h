#pragma once
// One Mermaid diagram inside markdown: a locked web view as wide as the text and as tall as the page reports.

#include <QString>
#include <QWidget>

class LockedWebView;
class MermaidCoordinator;

class MermaidDiagram : public QWidget {
    Q_OBJECT
public:
    explicit MermaidDiagram(const QString& source, QWidget* parent = nullptr);
    ~MermaidDiagram() override;

    const QString& source() const { return m_source; }
    void setSource(const QString& source);
    qreal height() const { return m_height; }

    LockedWebView* webView() const { return m_webView; }
    MermaidCoordinator* coordinator() const { return m_coordinator; }

    // Lets the markdown views draw "mermaid" code blocks as diagrams, when the page and script are bundled.
    static void installInMarkdownViews();

signals:
    void heightChanged(qreal height);

private:
    void applyHeight(qreal height);

    QString m_source;
    qreal m_height = 28;
    LockedWebView* m_webView;
    MermaidCoordinator* m_coordinator;
};
