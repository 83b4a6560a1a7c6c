#pragma once
// The composer's context gauge: a clickable line that opens the breakdown in a popover, and the moments the
// session's start-up context is measured (when its screen comes to the front, and when its model changes
// while in front).

#include "ContextBudgetDetail.h"

#include <agent/context/ContextGauge.h>
#include <platform/FileReveal.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ContextBudgetLine;
class ProjectChat;
class ProjectService;
class QFrame;
class QScrollArea;
class RowButton;

class ContextBudgetIndicator : public QWidget {
    Q_OBJECT
public:
    // With the projects, the optimize action opens its slimming session there.
    ContextBudgetIndicator(ProjectChat* chat, ProjectService* projects, bool isActive,
                           QWidget* parent = nullptr);
    ContextBudgetIndicator(ProjectChat* chat, bool isActive, QWidget* parent = nullptr);

    // The composer passes its own flag; turning true measures when no baseline of the model is known.
    void setActive(bool isActive);
    bool isActive() const { return m_isActive; }

    // Opens a session that slims a memory file: alias, path, token count, share of the start-up context.
    // The projects' optimize action when they were given.
    std::function<void(const QString& alias, const QString& path, qint64 tokens,
                       const std::optional<QString>& share)>
        onOptimizeMemoryFile;
    // Shows a file in the file manager; the platform's reveal unless replaced.
    std::function<void(const QString& path, FileReveal::Answer answered)> revealFile;

    std::optional<ContextGauge> gauge() const;
    // Only the bar (or symbol) in a narrow pane; the figure stays in the tooltip.
    void setFolded(bool folded);
    bool isFolded() const;
    // The least width of the gauge with its figure shown, folded or not.
    int unfoldedMinimumWidth() const;
    bool showDetail() const { return m_showDetail; }
    void setShowDetail(bool show);

    ContextBudgetLine* line() const { return m_line; }
    RowButton* button() const { return m_button; }
    // The open popover's detail; null while closed.
    ContextBudgetDetail* detail() const { return m_detail; }
    QFrame* popover() const { return m_popover; }

    // The detail's inputs for the session's current values.
    static ContextBudgetDetail::Inputs detailInputs(const ProjectChat& chat);
    // Token count and share handed to the optimize action for a memory file of the baseline.
    static std::pair<qint64, std::optional<QString>>
    memoryFileFigures(const std::optional<ContextBaseline>& baseline, const QString& path);

signals:
    // The line's text changed, and with it the room it asks for.
    void lineChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void measureIfActive();
    void openPopover();
    void fitPopover();
    void closePopover();
    void optimize(const QString& path);
    void insertCompact();

    QPointer<ProjectChat> m_chat;
    bool m_isActive;
    bool m_shown = false;
    bool m_showDetail = false;
    RowButton* m_button;
    ContextBudgetLine* m_line;
    QFrame* m_popover = nullptr;
    ContextBudgetDetail* m_detail = nullptr;
    QElapsedTimer m_closedAt;
};
