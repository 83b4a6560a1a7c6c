#pragma once
// The bar under the timeline when the session's turn has ended but it has background work: how many tasks,
// how many still run or failed; a click opens the background panel, and while any runs a red button stops
// the session's process with them.

#include <QPointer>
#include <QWidget>
#include <functional>

class CapsuleRow;
class ProjectChat;
class QLabel;
class QToolButton;
class RowButton;
class Spinner;
class SymbolLabel;

class BackgroundSummaryBar : public QWidget {
    Q_OBJECT
public:
    BackgroundSummaryBar(ProjectChat* chat, std::function<void()> onOpenBackground,
                         QWidget* parent = nullptr);

    struct Counts {
        qsizetype total = 0;
        qsizetype running = 0;
        qsizetype failed = 0;
        bool operator==(const Counts&) const = default;
    };
    Counts counts() const;
    static QString accessibilityLabel(const Counts& counts);
    static QString stopHelp(bool stalePermissionMode);

    RowButton* openButton() const { return m_open; }
    QLabel* countLabel() const { return m_count; }
    QLabel* failedLabel() const { return m_failed; }
    QToolButton* stopButton() const { return m_stop; }
    bool showsSpinner() const;

private:
    void refresh();

    QPointer<ProjectChat> m_chat;
    std::function<void()> m_onOpenBackground;
    CapsuleRow* m_capsule;
    RowButton* m_open;
    Spinner* m_spinner;
    SymbolLabel* m_symbol;
    QLabel* m_count;
    QLabel* m_failed;
    QToolButton* m_stop;
};
