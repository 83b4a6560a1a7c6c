#pragma once
// The bar over the composer while sends wait behind the running turn: how many, the text of the one that
// goes next, and a button that drops them all (none is sent).

#include <QPointer>
#include <QWidget>

class CapsuleRow;
class ProjectChat;
class QLabel;
class QToolButton;

class PendingSendsBar : public QWidget {
    Q_OBJECT
public:
    explicit PendingSendsBar(ProjectChat* chat, QWidget* parent = nullptr);

    static QString accessibilityLabel(qsizetype count);

    QLabel* countLabel() const { return m_count; }
    QLabel* nextLabel() const { return m_next; }
    QToolButton* cancelButton() const { return m_cancel; }

private:
    void refresh();

    QPointer<ProjectChat> m_chat;
    CapsuleRow* m_capsule;
    QLabel* m_count;
    QLabel* m_next;
    QToolButton* m_cancel;
};
