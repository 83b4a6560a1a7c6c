#pragma once
// The pane that shows one issue file: a header parsed from the buffer (id, title, unsaved mark, conflict
// badge, preview switch, save controls, hand-off; status menu, note, badges, checklist progress; relation
// chips) over the editor body. Owns the file's document model and registers its flush with the window
// tracker.

#include <issues/IssueDocument.h>
#include <issues/IssueStatus.h>
#include <markdown/UnsavedEdits.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AuditLogger;
class DocumentConflictBadge;
class DocumentRescueStrip;
class DocumentSaveControls;
class MarkdownDocumentModel;
class MarkdownEditorBody;
class Preferences;
class FlowLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class WindowTracker;
class WrappedTitleLabel;

class IssueDetailView : public QWidget {
    Q_OBJECT
public:
    static inline const QString previewModeKey = QStringLiteral("drovik.issues.previewMode");

    // `place`: the issue folder and the issue's id, by which edits kept from the file are found again after
    // that folder moved.
    IssueDetailView(WindowTracker& windows, AuditLogger& auditLogger, Preferences& preferences,
                    const QString& alias, const QString& issuePath, const QList<IssueStatus>& vocabulary,
                    const QStringList& relatedIDs, const QHash<QString, QString>& refNotes,
                    const std::optional<UnsavedEdits::Place>& place = std::nullopt,
                    QWidget* parent = nullptr);
    ~IssueDetailView() override;

    // The file was saved or reread through the save controls, or its status was changed from the menu.
    std::function<void()> onChanged = [] {};
    // The file on disk changed without such a step: an autosave of the buffer, or someone else's write
    // taken over. The text may be caught mid-edit.
    std::function<void()> onFileChanged = [] {};
    std::function<void(const QString& id)> onOpenRelated = [](const QString&) {};
    std::function<void()> onHandoff = [] {};

    const QString& issuePath() const { return m_issuePath; }
    MarkdownDocumentModel* document() const { return m_doc; }
    MarkdownEditorBody* body() const { return m_body; }
    DocumentConflictBadge* conflictBadge() const { return m_badge; }
    DocumentSaveControls* saveControls() const { return m_saveControls; }
    DocumentRescueStrip* rescueStrip() const { return m_rescue; }
    QLabel* dirtyDot() const { return m_dirtyDot; }
    QToolButton* statusButton() const { return m_statusButton; }
    QToolButton* modeButton() const { return m_modeButton; }
    QWidget* handoffButton() const { return m_handoff; }
    QLabel* tableWarning() const { return m_tableWarning; }
    WrappedTitleLabel* titleLabel() const { return m_title; }
    QList<QToolButton*> relationChips() const;
    bool noTableWarning() const { return m_noTableWarning; }
    // What the header shows now (parsed from the buffer as last refreshed).
    const IssueDocument& parsed() const { return m_parsed; }

    // What the folder says around this issue, given again after each reload: the statuses to offer, the
    // ids that have files, the fix-it notes of its relations.
    void setContext(const QList<IssueStatus>& vocabulary, const QStringList& relatedIDs,
                    const QHash<QString, QString>& refNotes);
    void setStatus(const IssueStatus& status);
    QString statusHelp() const;
    // Parses the buffer again now instead of after the typing pause.
    void refreshHeaderNow();
    // Whether the window holding the pane may close; asks first about edits that cannot be saved.
    bool mayClose();

private:
    void build();
    QWidget* buildTitleRow();
    QWidget* buildMetaRow();
    void refreshHeader();
    void showParsed(IssueDocument parsed, bool whole = true);
    void refreshState();
    void focusShownText();
    void refreshMeta();
    void refreshRelations();
    void rebuildStatusMenu();
    // Saves the edits (or leaves them beside the file) on the document's lane, then runs `done`.
    void flush(std::function<void()> done);
    // The status rewrite once the buffer holds the disk's text and no unsaved edits.
    void writeStatus(const IssueStatus& status);
    void refreshDot();
    void announceChanged();
    bool previewMode() const;

    WindowTracker& m_windows;
    AuditLogger& m_auditLogger;
    Preferences& m_preferences;
    const QString m_alias;
    const QString m_issuePath;
    QList<IssueStatus> m_vocabulary;
    QStringList m_relatedIDs;
    QHash<QString, QString> m_refNotes;

    MarkdownDocumentModel* m_doc = nullptr;
    IssueDocument m_parsed;
    // Parses of a large buffer run on the pool; only the newest is shown.
    quint64 m_parseGeneration = 0;
    bool m_parsedWhole = false;
    bool m_noTableWarning = false;
    // A status change waits for the document's reads and writes; a second one meanwhile is ignored.
    bool m_statusChanging = false;
    QTimer* m_reparse = nullptr;
    // Reports a write or an adopted change once the model has settled, so the list follows an autosave.
    QTimer* m_announce = nullptr;

    QLabel* m_id = nullptr;
    WrappedTitleLabel* m_title = nullptr;
    QLabel* m_dirtyDot = nullptr;
    DocumentConflictBadge* m_badge = nullptr;
    QToolButton* m_modeButton = nullptr;
    DocumentSaveControls* m_saveControls = nullptr;
    QWidget* m_handoff = nullptr;
    QToolButton* m_statusButton = nullptr;
    QMenu* m_statusMenu = nullptr;
    QLabel* m_note = nullptr;
    // The status chip and note, then the value badges and the checklist counts, wrapped onto more lines in a
    // narrow pane.
    FlowLayout* m_meta = nullptr;
    QList<QWidget*> m_metaExtras;
    QWidget* m_relationsRow = nullptr;
    FlowLayout* m_relations = nullptr;
    QLabel* m_tableWarning = nullptr;
    DocumentRescueStrip* m_rescue = nullptr;
    MarkdownEditorBody* m_body = nullptr;
};
