#pragma once
// What a pane that shows no session displays: the application's name, a one-line invitation and three
// action cards (add a project, resume a session, recurring tasks), two to a row at most.

#include "ui/kit/SettingsTab.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

class QGridLayout;

// One clickable card: a symbol, a title and a subtitle that wraps.
class ActionCard : public QAbstractButton {
    Q_OBJECT
public:
    ActionCard(const QString& symbol, const QString& title, const QString& subtitle,
               QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool hovering() const { return m_hovering; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect subtitleRect(int width) const;

    QString m_symbol;
    QString m_title;
    QString m_subtitle;
    bool m_hovering = false;
};

class EmptyStateBoard : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumCardWidth = 240;
    static constexpr int cardSpacing = 16;
    static constexpr int maximumGridWidth = 540;

    EmptyStateBoard(std::function<void()> onAddProject, std::function<void()> onResume,
                    std::function<void()> onOpenSchedules, std::function<void(SettingsTab)> onOpenSettings,
                    QWidget* parent = nullptr);

    const QList<ActionCard*>& cards() const { return m_cards; }
    // Columns the grid uses at its present width.
    int columns() const { return m_columns; }
    // The grid follows the board's width, so its present width must not hold the board wide.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCards(int available);

    QList<ActionCard*> m_cards;
    QWidget* m_content = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    int m_columns = 0;
};
