#pragma once
// The gauge's one-line label: a small bar and the token figure coloured by level, or a placeholder while
// nothing is known.

#include <agent/context/ContextGauge.h>

#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;
class ContextBar;

class ContextBudgetLine : public QWidget {
    Q_OBJECT
public:
    ContextBudgetLine(const std::optional<ContextGauge>& gauge, bool loading, QWidget* parent = nullptr);

    void set(const std::optional<ContextGauge>& gauge, bool loading);
    // A narrow pane folds the line to its bar (or symbol); the figure stays in the button's tooltip.
    void setFolded(bool folded);
    bool isFolded() const { return m_folded; }
    // The least width of the line with its text shown: all of a figure, none of a placeholder.
    int unfoldedMinimumWidth() const;
    // The text as drawn: the whole of it, or ended in "…" when the label was given less room than it needs.
    QString shownText() const;

    // The tooltip: what the figure is, the window and the room left before compaction.
    static QString helpText(const std::optional<ContextGauge>& gauge);
    // "45.2k / 200k", or only the used count without a window.
    static QString figureText(const ContextGauge& gauge);
    static QString placeholderText(bool loading);
    // The figure's colour: secondary, orange or red by level.
    static QColor figureColor(ContextGauge::Level level);

    QLabel* textLabel() const { return m_text; }
    ContextBar* bar() const { return m_bar; }
    QLabel* symbol() const { return m_symbol; }

private:
    std::optional<ContextGauge> m_gauge;
    bool m_loading = false;
    bool m_folded = false;
    QLabel* m_symbol;
    ContextBar* m_bar;
    QLabel* m_text;
};
