// vorn-file-chooser: vorn's own file chooser, started by vorn as a child for a question the desktop's chooser
// does not take (ui/kit/OwnFileChooser). The question comes as the arguments, the answer goes to standard
// output, and whatever the folders the user browses do, only this process waits on them.

#include <ui/kit/OwnFileChooser.h>
#include <ui/kit/QtTranslations.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // Qt reads options of its own from its arguments ("-name", "-style"); the question's are read here, so a
    // title or a name that looks like one reaches the dialog as it is.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QtTranslations::installKorean(app);
    const std::optional<OwnFileChooser::Question> question = OwnFileChooser::fromArguments(arguments);
    if (!question) {
        std::fprintf(stderr, "%s: not a question: %s\n", OwnFileChooser::programName,
                     qUtf8Printable(arguments.join(u' ')));
        return 2;
    }
    QFileDialog* dialog = OwnFileChooser::makeDialog(*question);
    // vorn hears that the dialog takes input, and where it goes to look: one caught in a folder that stopped
    // answering falls silent, and vorn names the folder in its window.
    const auto say = [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    OwnFileChooser::tellLooks(*dialog,
                              [say](const QString& path) { say(OwnFileChooser::lookingLine(path)); });
    QTimer alive;
    QObject::connect(&alive, &QTimer::timeout, [say] { say(OwnFileChooser::aliveLine); });
    alive.start(OwnFileChooser::aliveEveryMs);
    say(OwnFileChooser::lookingLine(question->folder.isEmpty() ? dialog->directory().path()
                                                               : question->folder));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QByteArray answer =
        OwnFileChooser::answerText(accepted ? OwnFileChooser::chosen(*dialog) : QStringList());
    std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
    std::fflush(stdout);
    // Qt's dialog waits for its folder worker as it goes, and that may be caught in a folder that stopped
    // answering: the answer is out, and the process ends here.
    ::_exit(0);
}
