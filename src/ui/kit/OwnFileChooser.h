#pragma once
// vorn's own file chooser: Qt's file dialog, in Korean, run in a small program of vorn's own
// (vorn-file-chooser) that vorn starts as a child for a question the desktop's chooser does not take. Qt's
// dialog looks into the folders the user browses and types on the thread it runs on; in a process of its
// own, a folder that stops answering holds only that process, never vorn's window. The question goes to
// the program as its arguments, and the answer comes back on its standard output: one file URL a line for
// each path chosen, then a line "." (also for a cancel). Meanwhile the program says "~" on a line while it
// takes input, and "at <file URL>" before it looks at a path the user went to or typed: a chooser that falls
// silent is caught in the last place it named.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace OwnFileChooser {

enum class Kind { folder, files, saveFile };

struct Question {
    Kind kind = Kind::files;
    QString title;
    QString acceptLabel;
    // Where the dialog opens; empty leaves it to Qt.
    QString folder;
    // The name proposed (saves).
    QString fileName;
    // Said under the dialog's controls: why it opens where it does, or why vorn asks and not the desktop.
    QString note;
    // The window the dialog belongs to, as the portal names it ("x11:<hex id>"); empty for none.
    QString parentWindow;
    // That window's frame on the screen, which the dialog is centred on; empty for none.
    QRect over = {};
    bool operator==(const Question&) const = default;
};

// The program's name, and where vorn finds it: beside its own executable, unless VORN_FILE_CHOOSER names
// another (a test's build, a distribution's libexec folder).
inline constexpr char programName[] = "vorn-file-chooser";
QString program();

// The question as the program's arguments, and back; none when they do not make a question.
QStringList arguments(const Question& question);
std::optional<Question> fromArguments(const QStringList& arguments);

// What the program prints for an answer (none chosen: a cancel), and the line that ends it.
QByteArray answerText(const QStringList& paths);
inline constexpr char answerEnd[] = ".";
// The path an answer's line names, none for a line that names none.
std::optional<QString> pathOfLine(const QString& line);
// The line said while the program takes input, and how often.
inline constexpr char aliveLine[] = "~";
inline constexpr int aliveEveryMs = 250;
// The line said before the dialog looks at `path`, and the path such a line names (none for another line).
QByteArray lookingLine(const QString& path);
std::optional<QString> lookingAt(const QString& line);
// Calls `look` with each path the dialog is about to look at: the folder or item the user went to, and a
// path typed into its field (before the dialog looks for it).
void tellLooks(QFileDialog& dialog, std::function<void(const QString& path)> look);

// Where a window of `size` goes to stand centred over `over`, kept on `screen` (its available area).
QPoint placeOver(QSize size, const QRect& over, const QRect& screen);

// The dialog for the question, not yet shown, over `parent` when given.
QFileDialog* makeDialog(const Question& question, QWidget* parent = nullptr);
// The paths the accepted dialog chose: what the user typed, when it names a file or folder that is there
// as typed (quotes and all, as the desktop's chooser takes it), else what Qt's dialog selected.
QStringList chosen(QFileDialog& dialog);

} // namespace OwnFileChooser
