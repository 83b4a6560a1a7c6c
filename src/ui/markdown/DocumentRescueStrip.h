#pragma once
// What a document pane says about edits that did not reach their file: a line naming a failed save and its
// reason while the buffer holds it; an offer to restore or discard a copy kept from an earlier pane (looked
// for off the main thread when the pane opens and when the file comes back), which goes back over a file
// changed since it was kept only as a conflict the user settles, after a question that can show how the two
// differ; and what a window closing over unsaved edits does: while their folder answers it waits for their
// save without holding the window and says so, then closes; once the folder has gone silent (or the save
// cannot land) it asks first — keep the copy (named), save it elsewhere, discard it, or stay open — and a
// save that lands while it asks takes the question back.

#include <markdown/LineDiff.h>
#include <markdown/UnsavedEdits.h>

#include <QPointer>
#include <QWidget>
#include <optional>

class MarkdownDocumentModel;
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
    std::optional<UnsavedEdits::Copy> offered() const { return m_offered; }

    // Looks for kept copies again, off the main thread; `looked` follows.
    void lookForCopies();
    // Whether the window may close now. With unsaved edits it does not yet: their save is waited for
    // (told in the strip) and `window` closed once it landed, or the user is asked first; a "save
    // elsewhere" writes off the main thread and closes `window` itself once it succeeded. Closed again
    // while the save is on its way, the window goes and the document lives on until its write lands. A
    // quit decides at once: it waits for the save while the folder answers, for a while, then keeps the
    // edits aside and asks.
    bool mayClose(QWidget* window);
    // A close waits for the save of the edits.
    bool isClosing() const { return m_closing != Closing::none; }
    // Set for a quit nobody asked for at the screen (a signal): closing then keeps the copy without asking.
    static void setUnattendedQuit(bool unattended);

signals:
    void looked();

private:
    // How the file stands to the text the offered copy was kept from.
    enum class Since { changed, unknown };
    // What a close is doing: nothing, waiting for the save, or asking.
    enum class Closing { none, saving, asking };
    // How a question about a close ended: the window goes, it stays, or the save landed meanwhile.
    enum class Asked { goes, stays, withdrawn };
    // Waits for the document to settle, then saveEnded().
    void waitForSave();
    // The close's wait for the save has ended (the document settled).
    void saveEnded();
    // Asks about edits that did not reach their file, then closes the window when it may go; `silent` when
    // their folder does not answer.
    void askLater(bool silent);
    // The copy and the question, and what the answer does.
    Asked ask(bool silent);
    // The quit's decision, made at once.
    bool mayQuit(QWidget* window);
    // The question about edits kept in `copy`, and what the answer does; true when the window may go now.
    bool askAbout(QWidget* window, const std::optional<QString>& copy, const QString& why,
                  QuestionWithdrawal* withdrawal);
    void finishClose();
    void removeCopy(const QString& copy);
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
    // The answer `label` once the strip is gone: true when the window goes (it is closed from a clean stack).
    static bool answerHeld(const Held& held, const QString& label);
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
    bool m_writingElsewhere = false;
    Closing m_closing = Closing::none;
    QPointer<QWidget> m_closingWindow;
};
