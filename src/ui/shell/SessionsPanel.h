#pragma once
// The main window's inspector column, the session panel: a tab bar (earlier sessions, background) over
// the panel of the selected tab. The window decides what each panel shows; Escape asks to close.

#include "ui/shell/SessionsPanelTab.h"

#include <QList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QVBoxLayout;

class SessionsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 280;
    static constexpr int idealWidth = 320;
    static constexpr int maximumWidth = 480;

    explicit SessionsPanel(QWidget* parent = nullptr);

    void setTab(InspectorTab tab);
    InspectorTab tab() const { return m_tab; }
    // Replaces the panel; the column owns it.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return m_panel; }
    QAbstractButton* tabButton(InspectorTab tab) const;

    std::function<void(InspectorTab)> onSelectTab;
    std::function<void()> onEscape;

private:
    InspectorTab m_tab = InspectorTab::resume;
    QList<QAbstractButton*> m_buttons;
    QVBoxLayout* m_layout;
    QWidget* m_panel = nullptr;
};
