#pragma once
// What a document pane says about edits that did not reach their file: a line naming a failed save and its
// reason while the buffer holds it; an offer to restore or discard a copy kept from an earlier pane (looked
// for off the main thread when the pane opens and when the file comes back), which goes back over a file
// changed since it was kept only as a conflict the user settles, after a question that can show how the two
// differ; and what a window closing over unsaved edits does: while their folder answers it waits for their
// save without holding the window and says so, then closes; once the folder has gone silent (or the save
// cannot land) it asks first — keep the copy (named), save it elsewhere, discard it, or stay open — and a
// save that lands while it asks takes the question back. An approval of a close holds for that close only.
// At quit the application's quit (QuitController) decides for every document: the strip says that the
// quit waits for its save and asks the quit's question about edits that cannot land.

#include <markdown/LineDiff.h>
#include <markdown/UnsavedEdits.h>

#include <markdown/MarkdownDocumentModel.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QuestionWithdrawal;
class QLabel;
class QPushButton;

class DocumentRescueStrip : public QWidget {
    Q_OBJECT
public:
    DocumentRescueStrip(MarkdownDocumentModel* doc, QWidget* parent = nullptr);
    ~DocumentRescueStrip() override;

    QLabel* failureLabel() const { return m_failure; }
    // "저장하는 중…" while a close waits for the save.
    QLabel* savingLabel() const { return m_saving; }
    QWidget* offer() const { return m_offer; }
    QLabel* offerLabel() const { return m_offerText; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* discardButton() const { return m_discard; }
    MarkdownDocumentModel* document() const { return m_doc; }
    std::optional<UnsavedEdits::Copy> offered() const { return m_offered; }

    // Looks for kept copies again, off the main thread; `looked` follows.
    void lookForCopies();
    // Whether the window may close now. With unsaved edits it does not yet: their save is waited for
    // (told in the strip) and `window` closed once it landed, or the user is asked first; a "save
    // elsewhere" writes off the main thread and closes `window` itself once it succeeded. Closed again
    // while the save is on its way, the window goes and the document lives on until its write lands. While
    // the application's quit is under way it is the quit that decides, and closes the window.
    bool mayClose(QWidget* window);
    // A close waits for the save of the edits.
    bool isClosing() const { return m_closing != Closing::none; }

    // The quit's part. Its start takes over a close's wait for the save, and takes back a close's question
    // still up (unanswered, not an answer to stay).
    void quitBegins();
    // Says "저장하는 중입니다" while the quit waits for the save of these edits.
    void setQuitWaiting(bool waiting);
    // A question about these edits is up, or a place for them is being chosen or written: the quit waits for
    // its end.
    bool isDeciding() const { return m_closing == Closing::asking || m_writingElsewhere; }
    // Asks once, for the quit, about edits that cannot land (`silent`: their folder does not answer), with
    // the copy kept aside named. `answered` gets whether the user stays, which takes the quit back; after
    // "다른 곳에 저장…" it comes once a place is chosen and written (goes) or the choice is cancelled or
    // fails (stays), the automatic save held meanwhile. A question withdrawn (a save began to land, or `quit`
    // goes on without asking) is no answer to stay.
    void askAtQuit(bool silent, QuestionWithdrawal& quit, std::function<void(bool stays)> answered);
    // The quit was taken back: a close approved on its way is no longer approved, and edits kept aside for
    // it are saved again as any edit is.
    void quitTakenBack();

signals:
    void looked();

private:
    // How the file stands to the text the offered copy was kept from.
    enum class Since { changed, unknown };
    // What a close is doing: nothing, waiting for the save, or asking.
    enum class Closing { none, saving, asking };
    // How a question about a close ended: the window goes, it stays, or the save landed meanwhile.
    enum class Asked { goes, stays, withdrawn };
    // What the user answered: the window may go (kept, discarded), it stays, or the edits go to a place yet
    // to be chosen (elsewhereDone follows).
    enum class Answer { goes, stays, elsewhere };
    // Waits for the document to settle, then saveEnded().
    void waitForSave();
    // The close's wait for the save has ended (the document settled).
    void saveEnded();
    // Asks about edits that did not reach their file, then closes the window when it may go; `silent` when
    // their folder does not answer.
    void askLater(bool silent);
    // The copy and, once it is on disk, the question; `asked` is told what the answer does.
    void ask(bool silent, std::function<void(Asked)> asked);
    Asked askKept(bool silent, const std::optional<QString>& copy);
    void askAtQuitKept(bool silent, const std::optional<QString>& copy, QuestionWithdrawal& quit,
                       std::function<void(bool stays)> answered);
    // `then` once the copy is on disk, or without it once vorn's folder has not answered by the shared
    // measure.
    void whenKept(QFuture<std::optional<QString>> copy,
                  std::function<void(const std::optional<QString>&)> then);
    // The question about edits kept in `copy`, and what the answer does.
    Answer askAbout(QWidget* window, const std::optional<QString>& copy, const QString& why,
                    QuestionWithdrawal* withdrawal);
    // Why the edits are kept aside, as the evacuation names it.
    MarkdownDocumentModel::EvacuationReason keptReason(bool silent) const;
    void finishClose();
    // Closes `window` on an approval of its close; a close refused after all (by the quit, or its question
    // answered "취소") takes the approval back, unless the quit now decides about it.
    void closeApproved(QWidget* window);
    // The approval taken back: edits it kept aside are saved again, and their copy goes.
    void withdrawApproval();
    void removeCopy(const QString& copy);
    // The copy goes once a write of the buffer lands and leaves nothing unsaved.
    void removeCopyOnceSaved(const QString& copy);
    // A copy in vorn's own rescue folders goes on their writers' queue.
    static void removeKeptCopy(const QStringList& rescueFolders, const QString& copy);
    void refreshFailure();
    // Drops the copies found by id and place whose document is still found elsewhere, then present().
    void confirm(QList<UnsavedEdits::Copy> copies, quint64 generation);
    void present(QList<UnsavedEdits::Copy> copies, quint64 generation);
    // None when the file still holds what the offered copy was kept from.
    std::optional<Since> changedSince() const;
    void refreshOffer();
    void restore();
    // Asks before the copy goes back over a file that changed since; true for "둘 다 남기기".
    bool mayTakeBackOver(Since since);
    // Shows how the file and the copy differ; true when "둘 다 남기기" was pressed there.
    bool compare();
    // The comparison as rich text: lines only in the file red after "−", only in the copy green after "+".
    static QString comparison(const QList<LineDiff::Line>& lines);
    void discard();
    void saveElsewhere(QWidget* window, const std::optional<QString>& copy);
    void writeElsewhere(QWidget* window, const std::optional<QString>& copy,
                        const std::optional<QString>& target);
    // "다른 곳에 저장…" has ended: `written` true once the text is in the chosen place, false when the choice
    // was cancelled or the write failed.
    void elsewhereEnded(QWidget* window, const std::optional<QString>& copy, bool written);
    QString documentName() const;
    QString whyNotSaved(bool silent) const;

    // What a close question is about, held apart from the strip: its pane may go while the question or the
    // chooser behind it is up, and the answer still stands, carried out through the document while it lives
    // (it closes in the background) and on the copy.
    struct Held {
        QPointer<MarkdownDocumentModel> doc;
        QPointer<QWidget> window;
        std::optional<QString> copy;
        // The edits as they were asked about.
        QString text;
        QString name;
        QString documentPath;
        QStringList rescueFolders;
    };
    Held hold(QWidget* window, const std::optional<QString>& copy) const;
    static void removeHeldCopy(const Held& held);
    // The edits are let go of: the document's close neither writes nor keeps them.
    static void letGoOfHeldEdits(const Held& held);
    // The answer `label` once the strip is gone, carried out: a window that goes is closed from a clean
    // stack.
    static Answer answerHeld(const Held& held, const QString& label);
    static void saveHeldElsewhere(const Held& held);
    static void finishHeldElsewhere(const Held& held, const QString& path,
                                    const std::optional<QString>& error);

    QPointer<MarkdownDocumentModel> m_doc;
    QLabel* m_failure = nullptr;
    QLabel* m_saving = nullptr;
    QWidget* m_offer = nullptr;
    QLabel* m_offerText = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_discard = nullptr;
    std::optional<UnsavedEdits::Copy> m_offered;
    // How many more copies there are than the one offered.
    qsizetype m_others = 0;
    // The copy whose text the buffer took back, removed once that text is saved.
    std::optional<QString> m_restoredFrom;
    quint64 m_generation = 0;
    bool m_closeApproved = false;
    // The copy an approval kept the edits in (none when it discarded them).
    std::optional<QString> m_approvedCopy;
    // From "다른 곳에 저장…" until the text is written there or the choice ends: the automatic save holds.
    bool m_writingElsewhere = false;
    // Where the quit hears how "다른 곳에 저장…" ended; empty for a close.
    std::function<void(bool written)> m_elsewhereForQuit;
    Closing m_closing = Closing::none;
    QPointer<QWidget> m_closingWindow;
    // The question of a close, while it is up.
    QPointer<QuestionWithdrawal> m_question;
    // The quit took over the close: a question it took back is no answer.
    bool m_quitTook = false;
    bool m_quitWaiting = false;
};
