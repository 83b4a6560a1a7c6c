#pragma once
// The input card at the foot of a session's chat screen: attachment chips, the growing text editor with its
// autocomplete popup, and the row of controls (attach, model, effort and permission menus, context gauge,
// messenger toggle, Send or Stop). It keeps nothing of its own: text, attachments and options live on the
// session, and every action is one call on the session, the messenger bridge or the projects.

#include <agent/composer/ComposerAutocompleteModel.h>
#include <ui/kit/ViewPicture.h>

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class AutocompletePopup;
class ComposerCandidateSource;
class ComposerTextEditor;
class ContextBudgetIndicator;
class MessengerBridge;
class ProjectChat;
class ProjectService;
class QHBoxLayout;
class QMenu;
class QMimeData;
class QScrollArea;
class QToolButton;
class SymbolLabel;
class QAction;

class MessageComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 760;
    static constexpr int chipNameWidth = 220;

    // Without a messenger bridge the phone toggle stays off; without the projects the gauge cannot optimize.
    MessageComposer(ProjectService* projects, MessengerBridge* messengers, ProjectChat* chat, bool isActive,
                    QWidget* parent = nullptr);
    ~MessageComposer() override;

    static QString placeholder();

    // As narrow as its controls allow with the menus down to their symbols and the gauge's figure shown: a
    // pane that gives it this much keeps every control whole.
    QSize minimumSizeHint() const override;

    // The send path of the Send button and the editor's Return: hands the text to the session, which queues
    // it behind a running turn.
    void send();
    bool canSend() const;
    // Anything typed (composed text included) or attached: Return and Escape are the field's then.
    bool holdsInput() const;
    // Adds the paths to the session's attachments and announces the result; true when any was added, or
    // when the files are still being looked at (they are added when the answer comes).
    bool attach(const QStringList& paths);
    // A drop of these URLs onto the card: false (refused) when none is a file; accepted files are attached
    // in drop order with one announcement.
    bool attachDropped(const QList<QUrl>& urls);
    // The paste hook of the editor: copied files or a pasted image become attachments.
    bool pasteAttachment(const QMimeData& data);
    void pickAttachments();
    void setActive(bool active);
    // The widget the popup is drawn in (above the card, over the timeline); the parent by default.
    void setPopupHost(QWidget* host);

    // Where announcements go besides the screen reader.
    QString lastAnnouncement() const { return m_lastAnnouncement; }

    // Texts of the controls, for the chat screen's tests and the menus.
    static QString permissionDescription(int mode);
    static QString permissionSymbol(int mode);
    static QString permissionHelp(const std::optional<QString>& staleDisplayName);

    ComposerTextEditor* editor() const { return m_editor; }
    AutocompletePopup* popup() const;
    ComposerAutocompleteModel* autocomplete() const { return m_autocomplete; }
    QToolButton* attachButton() const { return m_attach; }
    QToolButton* modelButton() const { return m_modelButton; }
    QToolButton* effortButton() const { return m_effortButton; }
    QToolButton* permissionButton() const { return m_permissionButton; }
    QToolButton* messengerButton() const { return m_messenger; }
    QToolButton* sendButton() const { return m_send; }
    QToolButton* stopButton() const { return m_stop; }
    ContextBudgetIndicator* contextGauge() const { return m_gauge; }
    QScrollArea* chipsArea() const { return m_chipsArea; }
    // The chip of an attachment path and its remove button; null when not shown.
    QWidget* chip(const QString& path) const;
    QToolButton* chipRemoveButton(const QString& path) const;
    bool dropTargeted() const { return m_dropTargeted; }

signals:
    void announced(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QWidget* buildChips();
    QWidget* buildControls();
    QToolButton* menuButton(const QString& help);
    void wireEditor();
    void buildMenus();
    void refreshChips();
    void refreshModelMenu();
    void refreshEffortMenu();
    void refreshPermissionMenu();
    void refreshMessenger();
    void refreshSendStop();
    void placePopup();
    void fitControls();
    void announce(const QString& text);
    bool attachFiles(const QStringList& paths, bool pasted);
    bool attachLookedAt(ProjectChat* chat, const QStringList& files, bool sayNone);
    void setDropTargeted(bool targeted);

    QPointer<ProjectService> m_projects;
    QPointer<MessengerBridge> m_messengers;
    QPointer<ProjectChat> m_chat;
    QSet<QString> m_pathsBeingLookedAt;
    ComposerAutocompleteModel* m_autocomplete;
    ComposerCandidateSource* m_source = nullptr;
    ComposerTextEditor* m_editor = nullptr;
    // Held as a plain widget: the filter below sees the popup's own events while it is being destroyed, when
    // a pointer of the derived type would be a cast to an object no longer of that type.
    QPointer<QWidget> m_popup;
    QPointer<QWidget> m_popupHost;
    QScrollArea* m_chipsArea = nullptr;
    QWidget* m_chipsRow = nullptr;
    QHBoxLayout* m_chipsLayout = nullptr;
    QWidget* m_controls = nullptr;
    QToolButton* m_attach = nullptr;
    QToolButton* m_modelButton = nullptr;
    QToolButton* m_effortButton = nullptr;
    QToolButton* m_permissionButton = nullptr;
    QToolButton* m_messenger = nullptr;
    QToolButton* m_send = nullptr;
    QToolButton* m_stop = nullptr;
    ContextBudgetIndicator* m_gauge = nullptr;
    QAction* m_staleSection = nullptr;
    QList<SymbolLabel*> m_permissionIcons;
    bool m_dropTargeted = false;
    // The card drawn once for its size, base colour and drop state: a screen brought to the front paints it
    // again whole.
    ViewPicture<std::pair<QRgb, bool>> m_card;
    QString m_lastAnnouncement;
};
