#pragma once
// The messenger settings sheet: a title row with the close button, the Slack and Telegram tabs in a
// 180-point sidebar, and the selected messenger's pane beside it, made afresh on each change of tab.

#include <ui/kit/SettingsTab.h>

#include <QDialog>

class QListWidget;
class QPushButton;
class MessengerBridge;

class SettingsRootView : public QDialog {
    Q_OBJECT
public:
    SettingsRootView(MessengerBridge* bridge, SettingsTab tab, QWidget* parent = nullptr);

    // The sheet as the main window presents it: at least 600 x 480.
    static SettingsRootView* present(MessengerBridge* bridge, SettingsTab tab, QWidget* parent);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    QWidget* detail() const { return m_detail; }
    QListWidget* tabList() const { return m_list; }
    QPushButton* closeButton() const { return m_close; }

signals:
    // The user picked another tab; the presenter keeps it.
    void tabChanged(SettingsTab tab);

private:
    void showDetail();

    MessengerBridge* m_bridge;
    SettingsTab m_tab;
    QListWidget* m_list;
    QPushButton* m_close;
    QWidget* m_detailHost;
    QWidget* m_detail = nullptr;
};
