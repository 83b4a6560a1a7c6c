#pragma once
// The strip over a document of which only the head is read or drawn: how much of how much, and a button
// that opens the whole file in the desktop's editor, or says that none opened it and offers its path.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class UnopenedNote;

class FileHeadNotice : public QWidget {
    Q_OBJECT
public:
    explicit FileHeadNotice(QWidget* parent = nullptr);

    // Only the head of the file was read.
    static QString readText(qint64 shownBytes, qint64 totalBytes);
    // Only the head is drawn; the whole file was read and is in the editing form.
    static QString drawnText(qint64 shownBytes, qint64 totalBytes);
    // The line under the last shown block.
    static QString endMarker();
    // Opens a file with the desktop's application for it; false when the desktop names none.
    static bool openWithDesktop(const QString& path);

    // Shows the strip with `text` for the file at `path`.
    void present(const QString& path, const QString& text);

    QLabel* label() const { return m_label; }
    QPushButton* openButton() const { return m_open; }
    // Opens the file and says whether something took it; tests put their own in place.
    std::function<bool(const QString& path)> open = &FileHeadNotice::openWithDesktop;
    UnopenedNote* unopenedNote() const { return m_unopened; }

private:
    QString m_path;
    QLabel* m_label = nullptr;
    QPushButton* m_open = nullptr;
    UnopenedNote* m_unopened = nullptr;
};
