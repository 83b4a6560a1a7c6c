#pragma once
// The capsule under the timeline while a turn runs: what the agent is doing, whether Esc can interrupt the
// reply, how long the run has lasted (ticking every second) and how many background tasks still run. The
// whole capsule opens the background panel; the bar changes nothing in the session.

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class ProjectChat;
class QLabel;
class RowButton;

class RunningStatusBar : public QWidget {
    Q_OBJECT
public:
    RunningStatusBar(ProjectChat* chat, std::function<void()> onOpenBackground, QWidget* parent = nullptr);

    int runningBackgroundTasks() const;

    static QString accessibilityLabel(const std::optional<QString>& activity, int running);
    // "59s", "1m 15s", "62m 5s"; a start in the future counts as 0s.
    static QString elapsed(const QDateTime& from, const QDateTime& to);

    RowButton* button() const { return m_button; }
    QLabel* activityLabel() const { return m_activity; }
    QWidget* escChip() const { return m_escChip; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* backgroundCount() const { return m_backgroundCount; }
    QWidget* backgroundAffordance() const { return m_affordance; }
    // Opacity of the background indicator: full with a running task, half otherwise.
    qreal backgroundOpacity() const;
    const QTimer& ticker() const { return m_ticker; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void tick();
    void updateTicker();

    QPointer<ProjectChat> m_chat;
    std::function<void()> m_onOpenBackground;
    RowButton* m_button;
    QLabel* m_activity;
    QWidget* m_escChip;
    QLabel* m_elapsed;
    QWidget* m_affordance;
    QLabel* m_backgroundSymbol;
    QLabel* m_backgroundCount;
    QTimer m_ticker;
};
