#pragma once
// One file question on its way to the user: the folder it opens in is looked at on that folder's lane, the
// question goes to the desktop's own chooser through the XDG desktop portal, and where no portal takes it
// (none there, or one that cannot be told where a folder question starts), to vorn's own chooser, a program
// of its own started as a child (OwnFileChooser). Either runs in another process, so no folder the user
// browses or types is looked into by vorn's window. Meanwhile a small sheet in the asking window says which
// chooser asks and, when it opens elsewhere than asked, why, and offers to cancel.

#include "ui/kit/Dialogs.h"

#include <core/process/ChildProcess.h>
#include <core/projects/ProjectFolder.h>
#include <platform/FileChooserPortal.h>

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QWidget;

class FileQuestionRun final : public QObject {
    Q_OBJECT
public:
    enum class Kind { folder, files, saveFile };

    // Starts the question; `answered` is called once with the paths chosen (none when cancelled), unless
    // `parent` is gone by then.
    static void start(QWidget* parent, Kind kind, const FileQuestion& question,
                      std::function<void(const QStringList& paths)> answered);

    // How long a look at the folder may go on before the sheet says the question waits for it: a folder
    // that answers at once shows no word.
    static constexpr int waitWordAfterMs = 400;
    // What the sheet says while each chooser asks, and before either does.
    static QString preparingWord();
    static QString desktopAsksWord();
    static QString ownAsksWord();
    // vorn's own chooser as the sheet names it when it could not ask.
    static QString ownChooserName();
    // Why vorn's own chooser asks when the question's call to the desktop's chooser failed.
    static QString desktopFailedWord();

private:
    FileQuestionRun(QWidget* parent, Kind kind, const FileQuestion& question,
                    std::function<void(const QStringList&)> answered);
    ~FileQuestionRun() override;

    void portalProbed(uint version);
    void startLooks();
    void lookAt(qsizetype index);
    void looked(qsizetype index, const std::optional<ProjectFolder::Problem>& problem);
    void watchSilence(qsizetype index);
    void settle(const QString& folder);
    void askPortal();
    void portalAnswered(const FileChooserAnswer& answer);
    // To vorn's own chooser, saying `word` when there is one.
    void fallBack(const QString& word);
    void askOwn();
    void ownSaid(const QString& line);
    // vorn's own chooser ended without an answer.
    void ownEnded(const ChildProcess::Exit& exit);
    // Names the place vorn's own chooser is caught in once it has been silent for the shared measure.
    void watchChooser();
    void finish(const QStringList& paths);
    void endChild();
    // The sheet in the asking window: `note` when there is one, and which chooser asks.
    void showSheet(const QString& note);
    void hideSheet();
    void parentGone();
    QString parentWindowId() const;
    // The note the chooser opens with: why vorn's own asks, and why it opens where it does.
    QString chooserNote() const;

    QPointer<QWidget> m_parent;
    const bool m_hadParent;
    const Kind m_kind;
    const FileQuestion m_question;
    std::function<void(const QStringList&)> m_answered;
    FileChooserPortal* m_portal = nullptr;
    // Whether the desktop's chooser takes the question.
    bool m_toPortal = false;
    // Whether the folder to open in is looked at before the question goes out.
    bool m_needsFolder = true;
    const QStringList m_wanted;
    QList<QFuture<std::optional<ProjectFolder::Problem>>> m_looks;
    // The folder looked at now; -1 once the question opens somewhere.
    qsizetype m_looking = -1;
    QString m_silent;
    QString m_folder;
    QString m_note;
    // Why vorn's own chooser asks, when it is said.
    QString m_word;
    // What the sheet says asks, empty before a chooser is chosen.
    QString m_asks;
    ChildProcess* m_child = nullptr;
    // When vorn's own chooser was last heard, the place it last said it looks at, and whether the sheet
    // names that place as not answering.
    QElapsedTimer m_chooserHeard;
    QString m_chooserAt;
    bool m_chooserSilent = false;
    QStringList m_childPaths;
    // The first line vorn's own chooser wrote to its standard error: why it ended, when it ends unasked.
    QString m_chooserFirstWords;
    bool m_done = false;
    QPointer<QDialog> m_sheet;
    QPointer<QLabel> m_sheetNote;
    QPointer<QLabel> m_sheetAsks;
};
