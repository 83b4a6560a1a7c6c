#pragma once
// The inspector's background tab for one session: its cumulative token use and stream health, then a card
// per background task (sub-agent, background job, workflow run) with kind, status, scale, latest activity
// and, on a click, the activity history, summary and output file. It only reads the session. The cards are a
// list worked by keys: one stop of Tab's road, the arrows from card to card, Return or Space opens one.

#include <agent/session/BackgroundTask.h>

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

class ProjectChat;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

class BackgroundPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kHistoryShown = 12;
    static constexpr qsizetype kSummaryKeep = 4000;
    static constexpr qsizetype kSummaryAllowance = 40;

    explicit BackgroundPanelView(ProjectChat* chat, QWidget* parent = nullptr);

    static QString displaySummary(const QString& summary);
    // "탭하면 활동 5개 · 요약 보기"; empty when the card cannot open.
    static QString expandHint(const BackgroundTask& task);
    static QString cardLabel(const BackgroundTask& task);
    static bool isExpandable(const BackgroundTask& task);

    // A task is named by its id or by the tool call that started it: a subagent's task takes over the CLI's
    // own id once its records arrive, and its card stays the same card.
    bool isExpanded(const QString& taskId) const;
    // Clicks the card of a task, as the user would.
    void toggle(const QString& taskId);
    // The card of a task; null when none shows.
    QWidget* card(const QString& taskId) const;
    QLabel* tokenLine() const { return m_tokenLine; }
    QLabel* streamLine() const { return m_streamLine; }
    bool showsEmptyState() const;
    // The cards in the order shown.
    QList<QWidget*> cards() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refreshHeader();
    void tick();
    void fillCard(QWidget* card, const BackgroundTask& task);
    void fillContent(QWidget* card, const BackgroundTask& task);
    void moveFocus(QWidget* from, int key);
    void placeStop();

    QPointer<ProjectChat> m_chat;
    QSet<QString> m_expanded;
    // The card that is the list's stop on Tab's road, by its task's lasting name.
    QString m_currentCard;
    QWidget* m_tokenRow = nullptr;
    QLabel* m_tokenLine = nullptr;
    QWidget* m_streamRow = nullptr;
    QLabel* m_streamLine = nullptr;
    QStackedLayout* m_content = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cards = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QTimer m_ticker;
};
