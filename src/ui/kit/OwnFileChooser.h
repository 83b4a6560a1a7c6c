#pragma once
// vorn's own file chooser: Qt's file dialog, in Korean, run in a small program of vorn's own
// (vorn-file-chooser) that vorn starts as a child for a question the desktop's chooser does not take. Qt's
// dialog looks into the folders the user browses and types on the thread it runs on; in a process of its
// own, a folder that stops answering holds only that process, never vorn's window. The question goes to
// the program as its arguments, and the answer comes back on its standard output: one file URL a line for
// each path chosen, then a line "." (also for a cancel).

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// The dialog for the question, not yet shown, over `parent` when given.
QFileDialog* makeDialog(const Question& question, QWidget* parent = nullptr);
// The paths the accepted dialog chose: what the user typed, when it names a file or folder that is there
// as typed (quotes and all, as the desktop's chooser takes it), else what Qt's dialog selected.
QStringList chosen(QFileDialog& dialog);

} // namespace OwnFileChooser
