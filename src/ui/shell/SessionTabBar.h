#pragma once
// A pane's row of session tabs: one chip per tab whose session exists (project tile, title, a live
// indicator, close button), then the new-session button. A chip dragged over another chip of the same bar
// reorders the two at once; drags from elsewhere change nothing. Every action is a callback. Chips keep
// their width; when they do not fit, the chips scroll sideways (wheel either way, or the arrows then shown
// beside them; no scroll bar), the selected chip is brought into view whenever the selection or the set of
// tabs changes, a chip the keyboard reaches is brought into view, and the new-session button stays in view
// after the strip. A chip the strip's edge cuts is neither drawn nor clicked: a close button or a title cut
// in half without the rest of its tab would close or show a tab the user cannot tell.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class AgentSessionStore;
class ProjectChat;
class ProjectColorTile;
class ProjectService;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class SessionTabBar;
class Spinner;
class SymbolLabel;

class SessionTabChip : public QWidget {
    Q_OBJECT
public:
    SessionTabChip(SessionTabBar& bar, ProjectChat& chat, QWidget* parent);

    QUuid item() const { return m_id; }
    bool active() const { return m_active; }
    bool hover() const { return m_hover; }
    void setActive(bool active);
    void setColor(const QColor& color);
    QToolButton* closeButton() const { return m_close; }
    // Cut by the strip's edge: masked away whole until it is in view again.
    void setCut(bool cut);
    bool cut() const { return m_cut; }
    QString titleText() const;
    // The title as drawn: whole, or ended in "…" where the chip is short of room.
    QLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();

    SessionTabBar& m_bar;
    QPointer<ProjectChat> m_chat;
    QUuid m_id;
    bool m_active = false;
    bool m_hover = false;
    bool m_cut = false;
    std::optional<QPoint> m_pressAt;
    ProjectColorTile* m_tile;
    QLabel* m_title;
    Spinner* m_spinner;
    QLabel* m_shield;
    QToolButton* m_close;
    QHBoxLayout* m_row;
    static constexpr int chipInset = 6;
};

class SessionTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 36;
    // Above and below the chips in the strip, and the height left to a chip.
    static constexpr int rowInset = 4;
    static constexpr int chipRoom = barHeight - 2 * rowInset;
    // The format of a dragged chip: the session id as text. Chips take no other drag, so text dragged from
    // elsewhere (a draft in the composer, another application) is never taken as moved away.
    static inline const QString tabMimeType = QStringLiteral("application/x-vorn-session-tab");

    explicit SessionTabBar(ProjectService& projects, QWidget* parent = nullptr);

    void setTabs(const QList<QUuid>& openTabs, const std::optional<QUuid>& activeSessionId, bool canNew);

    std::function<void(QUuid)> onSelectSession;
    std::function<void(ProjectChat*)> onCloseSession;
    std::function<void()> onNew;
    std::function<void(QUuid dragged, QUuid target)> onReorder;

    // Chips in display order; tabs whose session is gone have none.
    QList<SessionTabChip*> chips() const;
    SessionTabChip* chip(const QUuid& id) const { return m_chips.value(id); }
    QToolButton* newButton() const { return m_new; }
    std::optional<QUuid> dragging() const { return m_dragging; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Shown while the chips do not fit: each brings the next chip out of sight on its side into view.
    QToolButton* backArrow() const { return m_back; }
    QToolButton* forwardArrow() const { return m_forward; }

    // Drag bookkeeping, called by the chips: a drag from this bar began; it entered a chip; it was
    // dropped on a chip.
    void dragStarted(const QUuid& id) { m_dragging = id; }
    void dragEntered(const QUuid& item);
    void dropPerformed() { m_dragging.reset(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshColors();
    void revealActive();
    QToolButton* scrollArrow(const QString& symbol, const QString& name);
    // After the new-session button.
    static constexpr int trailingSpace = 8;
    void refreshArrows();
    void scrollByChip(bool forward);
    // Masks the chips the strip's edges cut, and shows again those wholly in view.
    void refreshCuts();

    ProjectService& m_projects;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QToolButton* m_new;
    QToolButton* m_back;
    QToolButton* m_forward;
    QList<QUuid> m_openTabs;
    std::optional<QUuid> m_active;
    QHash<QUuid, SessionTabChip*> m_chips;
    std::optional<QUuid> m_dragging;
};
