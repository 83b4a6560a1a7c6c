#pragma once
// The note beside a control that opens something outside vorn (a page in the browser, a folder in the
// file manager, a file in its editor): hidden while that works; when nothing took it, it says so and
// offers what was to be opened (the address, the path) to copy. Where a menu entry opened it and there
// is no room beside it, the note comes up in a popover below the control it belongs to.

#include <QRect>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

class UnopenedNote : public QWidget {
    Q_OBJECT
public:
    // What the note says, how its field and button read, and the part of their object names that tells
    // a link from a path ("Link", "Path").
    struct Words {
        QString message;
        QString fieldName;
        QString copyLabel;
        QString kind;
    };
    // A page no browser took.
    static Words page();
    // A file or folder no file manager showed.
    static Words fileManager();
    // A file no editor opened.
    static Words editor();

    explicit UnopenedNote(const Words& words, QWidget* parent = nullptr);

    // Shows the note with `target` when nothing took it, hides it when something did.
    void follow(const QString& target, bool opened);
    QString target() const;
    QPushButton* copyButton() const { return m_copy; }

    // The note in a popover below `anchor` (below `part` of it, when given), which takes the focus on
    // its copy button; Escape closes it and gives the focus back to `anchor`.
    static UnopenedNote* popUp(QWidget* anchor, const Words& words, const QString& target, QRect part = {});

private:
    QLineEdit* m_target;
    QPushButton* m_copy;
};
