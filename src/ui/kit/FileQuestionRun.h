#pragma once
// One file question on its way to the user: the folder it opens in is looked at on that folder's lane, the
// question goes to the desktop's own chooser through the XDG desktop portal, and where no portal takes it,
// to a dialog of vorn's own (Qt's). Meanwhile the asking window takes no input; a small sheet of its own
// says when the folder is waited for, that the desktop's chooser asks and, when it opens elsewhere than
// asked, why, and offers to cancel.

#include "ui/kit/Dialogs.h"

#include <core/projects/ProjectFolder.h>
#include <platform/FileChooserPortal.h>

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
    // Qt's dialog over `parent`, opened in `folder` with `note` under it, run until answered: the paths
    // chosen, none when cancelled.
    using OwnDialog = std::function<QStringList(QWidget* parent, const QString& folder, const QString& note)>;

    // Starts the question; `answered` is called once with the paths chosen (none when cancelled), unless
    // `parent` is gone by then.
    static void start(QWidget* parent, Kind kind, const FileQuestion& question, OwnDialog ownDialog,
                      std::function<void(const QStringList& paths)> answered);

    // How long a look at the folder may go on before the sheet says the question waits for it: a folder
    // that answers at once shows no word.
    static constexpr int waitWordAfterMs = 400;

private:
    FileQuestionRun(QWidget* parent, Kind kind, const FileQuestion& question, OwnDialog ownDialog,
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
    void askOwnDialog();
    void finish(const QStringList& paths);
    // The sheet in the asking window: `note` when there is one, and that the desktop's chooser asks.
    void showSheet(const QString& note, bool chooserOut);
    void hideSheet();
    void parentGone();
    QString parentWindowId() const;

    QPointer<QWidget> m_parent;
    const bool m_hadParent;
    const Kind m_kind;
    const FileQuestion m_question;
    const OwnDialog m_ownDialog;
    std::function<void(const QStringList&)> m_answered;
    FileChooserPortal* m_portal = nullptr;
    bool m_portalThere = false;
    // Whether the folder to open in is looked at before the question goes out.
    bool m_needsFolder = true;
    const QStringList m_wanted;
    QList<QFuture<std::optional<ProjectFolder::Problem>>> m_looks;
    // The folder looked at now; -1 once the question opens somewhere.
    qsizetype m_looking = -1;
    QString m_silent;
    QString m_folder;
    QString m_note;
    bool m_inOwnDialog = false;
    bool m_done = false;
    // Keeps the asking window from input while the question is out.
    QPointer<QWidget> m_blocker;
    QPointer<QDialog> m_sheet;
    QPointer<QLabel> m_sheetNote;
    QPointer<QLabel> m_sheetAsks;
};
