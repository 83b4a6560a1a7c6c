#pragma once
// The one way views put a question to the user: a message box (blocking, or as a sheet over a window), a
// folder, files to open or to save, a colour. Views ask `Dialogs::current()`; the real one shows Qt's dialogs
// and the file choosers, and a test installs its own answers before the view asks, so no test waits
// on a modal loop.

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QDialog;
class QWidget;

// Lets whoever asks take a question back while it shows, when what it asks about settles by itself (a save
// that lands while the question says it did not): the question then ends unanswered (-1).
class QuestionWithdrawal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void withdraw();
    bool isWithdrawn() const { return m_withdrawn; }
    // Whether the question shows now: one that goes with its asker while it shows is still answered.
    void setShowing(bool showing) { m_showing = showing; }
    bool isShowing() const { return m_showing; }

signals:
    void withdrawn();

private:
    bool m_withdrawn = false;
    bool m_showing = false;
};

struct DialogButton {
    QString label;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
};

// What a message box says and the buttons it offers, in order; answers are indices into `buttons`.
struct MessageQuestion {
    QString title;
    QString text;
    QString informativeText;
    Qt::TextFormat textFormat = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<DialogButton> buttons;
    int defaultButton = -1; // -1: the box's own choice
    int escapeButton = -1;
    // Set when the question may be taken back while it shows.
    QPointer<QuestionWithdrawal> withdrawal = {};
    // Laid out at the width a long message scrolls at, however short its text: a listing of short lines
    // would otherwise make a box too narrow for its own title.
    bool wide = false;

    int indexOf(const QString& label) const;
};

// A file question's title, the folders it would open in, the label of its accepting button and, for a file to
// save, the name proposed. The question opens in the first of `startFolders` whose look on its lane comes
// back and finds it there (asked for none: the folder vorn was started in); one whose call goes
// ProjectFolder::notAnsweringAfterMs() without an answer is passed over and named in the note, and with none
// left the question opens in the home folder. `note` says why it opens where it does when the asker knows.
struct FileQuestion {
    QString title;
    QStringList startFolders;
    QString acceptLabel;
    QString fileName = {};
    QString note = {};
};

struct ColorQuestion {
    QString title;
    QColor initial;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shown modal over the whole application until answered: the pressed button's index, -1 for none (also
    // when the question was withdrawn).
    virtual int ask(QWidget* parent, const MessageQuestion& question) = 0;
    // Shown as a window-modal sheet over `parent`'s window; returns at once, and `answered` gets the
    // pressed button's index (-1 for none) once the user answers, unless `parent` is gone by then. The
    // sheet is returned while it shows, so a newer one can replace it; none when it was answered at once.
    virtual QDialog* sheet(QWidget* parent, const MessageQuestion& question,
                           std::function<void(int button)> answered) = 0;
    // File questions go to the desktop's own chooser (the XDG desktop portal), else to vorn's own chooser
    // program (OwnFileChooser); either runs in a process of its own. Each
    // returns at once; `answered` gets the choice once the user answers, unless `parent` is gone by then.
    // Meanwhile `parent`'s window takes no input, and it says so while the folder to open in is waited for.
    // A folder, none when cancelled.
    virtual void chooseFolder(QWidget* parent, const FileQuestion& question,
                              std::function<void(const std::optional<QString>& folder)> answered) = 0;
    // Existing files to open, none when cancelled.
    virtual void chooseFiles(QWidget* parent, const FileQuestion& question,
                             std::function<void(const QStringList& files)> answered) = 0;
    // A file to write, proposed as `fileName` in the folder the question opens in; none when cancelled.
    virtual void chooseSaveFile(QWidget* parent, const FileQuestion& question,
                                std::function<void(const std::optional<QString>& file)> answered) = 0;
    // A colour, none when cancelled.
    virtual std::optional<QColor> chooseColor(QWidget* parent, const ColorQuestion& question) = 0;

    // Why a question opens in the home folder rather than beside `folder`, when a call into `folder` has gone
    // ProjectFolder::notAnsweringAfterMs() without an answer right now; else nothing. Asks nothing of the
    // folder.
    static QString notAnsweringNote(const QString& folder);

    // The installed answers, else the real dialogs.
    static Dialogs& current();
    // `dialogs` answers from now on (not owned); nullptr puts the real dialogs back.
    static void install(Dialogs* dialogs);
    // The box a question makes, not yet shown; `added` gets its buttons in the question's order.
    static QMessageBox* messageBox(QWidget* parent, const MessageQuestion& question,
                                   QList<QAbstractButton*>* added = nullptr);
    // Whether the question's text is taller than the screen leaves a box for it: its text then scrolls in
    // a dialog of the same title, icon and buttons, which stay on the screen.
    static bool textScrolls(QWidget* parent, const MessageQuestion& question);
    // The message box, or that scrolling dialog when the text is too tall.
    static QDialog* anyBox(QWidget* parent, const MessageQuestion& question,
                           QList<QAbstractButton*>* added = nullptr);
};
