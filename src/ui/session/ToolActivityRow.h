#pragma once
// The tool calls of one assistant step: a one-line summary that expands into one row per call, each of
// which opens a box with its output and duration. The row keeps only view state, handed in and reported
// back, so a timeline that recycles its row views can keep it per message.

#include "ToolActivityRowState.h"

#include <agent/session/ToolActivity.h>

#include <QList>
#include <QWidget>
#include <functional>

class QVBoxLayout;
class QTextEdit;
class RowButton;

class ToolActivityRow : public QWidget {
    Q_OBJECT
public:
    // Called when the user expands or collapses the list or opens or closes an output.
    using StateSink = std::function<void(const ToolActivityRowState&)>;

    explicit ToolActivityRow(QWidget* parent = nullptr);

    void setTools(const QList<ToolActivity>& tools);
    const QList<ToolActivity>& tools() const { return m_tools; }
    void setState(const ToolActivityRowState& state);
    const ToolActivityRowState& state() const { return m_state; }
    void setOnStateChange(StateSink sink) { m_onStateChange = std::move(sink); }

    // "250ms", "12.3s", "2m 5s".
    static QString elapsed(double seconds);
    // The output box's height from the measured text and line heights: the text's own height up to 16
    // lines, 18 before anything was measured.
    static qreal outputBoxHeight(qreal contentHeight, qreal lineHeight);
    // The call's one-line summary: line breaks as spaces, cut at 200 UTF-8 bytes.
    static QString oneLineSummary(const ToolActivity& tool);

    // For a row that only measures: replaced views go at once instead of after the current event.
    void setDisposesAtOnce(bool atOnce) { m_disposesAtOnce = atOnce; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    RowButton* summaryButton() const { return m_summary; }
    RowButton* toolButton(const QString& id) const;
    // The text view of the open output, when one is open and the call has output.
    QTextEdit* openOutputText() const { return m_outputText; }

private:
    void rebuild();
    void buildSummary(QVBoxLayout* column);
    void buildToolList(QVBoxLayout* column);
    QWidget* toolRow(const ToolActivity& tool, QWidget* parent);
    QWidget* outputBox(const ToolActivity& tool, QWidget* parent);
    void toggleExpanded();
    void toggleOutput(const QString& id);
    void measureOutput(qreal contentHeight, qreal lineHeight);

    QList<ToolActivity> m_tools;
    ToolActivityRowState m_state;
    StateSink m_onStateChange;
    QVBoxLayout* m_layout;
    RowButton* m_summary = nullptr;
    QList<std::pair<QString, RowButton*>> m_toolButtons;
    QTextEdit* m_outputText = nullptr;
    bool m_disposesAtOnce = false;
};
