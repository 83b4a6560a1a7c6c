#pragma once
// The reload and save buttons of a document header; which of them are there and usable, and what their
// tooltips say, follow the document's conflict and whether its buffer is dirty. The buttons only call the
// actions.

#include <markdown/DocumentConflict.h>

#include <QWidget>
#include <functional>
#include <optional>

class MarkdownDocumentModel;
class QHBoxLayout;
class QPushButton;
class QTimer;

class DocumentSaveControls : public QWidget {
    Q_OBJECT
public:
    explicit DocumentSaveControls(int spacing = 8, QWidget* parent = nullptr);

    std::function<void()> onReload = [] {};
    std::function<void()> onSave = [] {};

    void setState(std::optional<DocumentConflict> conflict, bool dirty);
    std::optional<DocumentConflict> conflict() const { return m_conflict; }
    bool dirty() const { return m_dirty; }
    void setSpacing(int spacing);
    // Keeps the state in step with `doc`: its conflict at once, whether it is dirty within a moment (the
    // dirty test walks the whole text, so a burst of typing is checked once). The actions stay the owner's.
    void follow(MarkdownDocumentModel* doc);

    QPushButton* reloadButton() const { return m_reload; }
    QPushButton* saveButton() const { return m_save; }

private:
    void refresh();
    void followNow();

    std::optional<DocumentConflict> m_conflict;
    bool m_dirty = false;
    QHBoxLayout* m_layout;
    QPushButton* m_reload;
    QPushButton* m_save;
    MarkdownDocumentModel* m_doc = nullptr;
    QTimer* m_dirtyCheck = nullptr;
};
