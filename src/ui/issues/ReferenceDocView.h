#pragma once
// One of the issue folder's reference documents (README.md or BOARD.md) shown read-only as rendered
// markdown, with a reveal button. Read when shown and again when asked (the window read its folder again,
// after a board sync for one), off the main thread and no more than its head when the file is large; a file
// that cannot be read says so and why. Nothing is written or watched.

#include <platform/FileReveal.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ContentUnavailableView;
class FileHeadNotice;
class MarkdownText;
class QLabel;
class QScrollArea;
class UnopenedNote;

class ReferenceDocView : public QWidget {
    Q_OBJECT
public:
    explicit ReferenceDocView(const QString& path, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    const QString& text() const { return m_text; }
    bool isLoaded() const { return m_loaded; }
    MarkdownText* markdown() const { return m_markdown; }
    FileHeadNotice* headNotice() const { return m_headNotice; }
    QLabel* endMarker() const { return m_endMarker; }
    // Shown instead of the text when the file could not be read.
    ContentUnavailableView* failure() const { return m_failure; }

    // Reads the file again and shows what changed.
    void reload();

    // Reveals the file in the file manager and says whether it did; tests put their own in place.
    std::function<void(const QString& path, FileReveal::Answer answered)> reveal;
    // Says so, with the path to copy, when nothing showed the file.
    UnopenedNote* unopenedNote() const { return m_unopened; }

signals:
    void loaded();

private:
    struct Read;
    void present(const Read& read);

    const QString m_path;
    QString m_text;
    bool m_loaded = false;
    // The newest read asked for; an older one that answers later is dropped.
    quint64 m_reads = 0;
    FileHeadNotice* m_headNotice = nullptr;
    UnopenedNote* m_unopened = nullptr;
    QScrollArea* m_scroll = nullptr;
    MarkdownText* m_markdown = nullptr;
    QLabel* m_endMarker = nullptr;
    ContentUnavailableView* m_failure = nullptr;
};
