#pragma once
// The card under the timeline that asks whether the agent may run a tool: the tool's name, its input in a
// box that grows to ten lines and scrolls beyond, and the answers deny, allow always and allow. Each answer
// reaches the session once, and only for the request the user saw.

#include "PromptCardFrame.h"

#include <agent/session/PermissionChoice.h>
#include <agent/session/PermissionRequest.h>

#include <QPointer>

class ProjectChat;
class QLabel;
class QPushButton;
class QShortcut;
class QTextEdit;
class QTimer;
class RemoteRequestBadge;

class PermissionPromptCard : public PromptCardFrame {
    Q_OBJECT
public:
    PermissionPromptCard(ProjectChat* chat, const PermissionRequest& request, bool isActive,
                         QWidget* parent = nullptr);

    const PermissionRequest& request() const { return m_request; }
    // Shows a newer request in place of the current one.
    void setRequest(const PermissionRequest& request);
    // Whether a press now would be taken: a new request ignores presses for a double-click interval, and a
    // card that has answered takes no more.
    bool acceptsAnswer() const { return armed() && !m_answered; }

    // The detail box's height from one measured line and the text's measured height (0 = not measured).
    static qreal detailBoxHeight(qreal lineHeight, qreal contentHeight);
    static QString accessibilityLabel(const PermissionRequest& request);

    QPushButton* denyButton() const { return m_deny; }
    QPushButton* allowAlwaysButton() const { return m_allowAlways; }
    QPushButton* allowButton() const { return m_allow; }
    QTextEdit* detailView() const { return m_detail; }
    RemoteRequestBadge* remoteBadge() const { return m_badge; }
    QLabel* titleLabel() const { return m_title; }

protected:
    // In a short pane the detail box gives up its lines down to one; the rest of the card never shrinks.
    int shrinkableHeight() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildDetail();
    QWidget* buildButtons();
    void answer(PermissionChoice choice);
    void followPending();
    void refresh();
    void fitDetail();
    void disableAnswers();

    QPointer<ProjectChat> m_chat;
    PermissionRequest m_request;
    bool m_answered = false;
    QLabel* m_title = nullptr;
    RemoteRequestBadge* m_badge = nullptr;
    QTextEdit* m_detail = nullptr;
    QPushButton* m_deny = nullptr;
    QPushButton* m_allowAlways = nullptr;
    QPushButton* m_allow = nullptr;
    QList<QShortcut*> m_allowKeys;
    QShortcut* m_denyKey = nullptr;
};
