#pragma once
// One of the issue folder's reference documents (README.md or BOARD.md) shown read-only as rendered
// markdown, with a reveal button. Read once when shown; nothing is written or watched.

#include <QString>
#include <QWidget>
#include <functional>

class MarkdownText;

class ReferenceDocView : public QWidget {
    Q_OBJECT
public:
    explicit ReferenceDocView(const QString& path, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    const QString& text() const { return m_text; }
    bool isLoaded() const { return m_loaded; }
    MarkdownText* markdown() const { return m_markdown; }

    // Reveals the file in the file manager; tests put their own in place.
    std::function<void(const QString& path)> reveal;

signals:
    void loaded();

private:
    const QString m_path;
    QString m_text;
    bool m_loaded = false;
    MarkdownText* m_markdown = nullptr;
};
