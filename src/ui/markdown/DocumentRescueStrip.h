#pragma once
// What a document pane says about edits that did not reach their file: a line naming a failed save and its
// reason while the buffer holds it; an offer to restore or discard a copy kept from an earlier pane (looked
// for off the main thread when the pane opens and when the file comes back), which goes back over a file
// changed since it was kept only as a conflict the user settles, after a question that can show how the two
// differ; and the question a window closing over such edits asks first — keep the copy (named), save it
// elsewhere, discard it, or stay open.

#include <markdown/LineDiff.h>
#include <markdown/UnsavedEdits.h>

#include <QPointer>
#include <QWidget>
#include <optional>

class MarkdownDocumentModel;
class QLabel;
class QPushButton;

class DocumentRescueStrip : public QWidget {
    Q_OBJECT
public:
    DocumentRescueStrip(MarkdownDocumentModel* doc, QWidget* parent = nullptr);

    QLabel* failureLabel() const { return m_failure; }
    QWidget* offer() const { return m_offer; }
    QLabel* offerLabel() const { return m_offerText; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* discardButton() const { return m_discard; }
    std::optional<UnsavedEdits::Copy> offered() const { return m_offered; }

    // Looks for kept copies again, off the main thread; `looked` follows.
    void lookForCopies();
    // Whether the window may close now; asks first when the buffer holds edits that cannot be saved. A
    // "save elsewhere" writes off the main thread and closes `window` itself once it succeeded.
    bool mayClose(QWidget* window);
    // Set for a quit nobody asked for at the screen (a signal): closing then keeps the copy without asking.
    static void setUnattendedQuit(bool unattended);

signals:
    void looked();

private:
    // How the file stands to the text the offered copy was kept from.
    enum class Since { changed, unknown };
    void refreshFailure();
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
    QString whyNotSaved() const;

    QPointer<MarkdownDocumentModel> m_doc;
    QLabel* m_failure = nullptr;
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
};
