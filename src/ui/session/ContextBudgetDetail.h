#pragma once
// The gauge popover's content: used tokens against the window and the compaction point, what a new session
// loads before the first message, and advice on what to cut with one-click actions. It keeps no state of
// its own: the gauge hands in every figure and carries out every action.

#include <agent/context/ContextBaseline.h>
#include <agent/context/ContextDietHint.h>
#include <agent/context/ContextGauge.h>
#include <agent/context/ContextItem.h>
#include <platform/FileReveal.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

class ContextBudgetDetail : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<ContextGauge> gauge;
        std::optional<ContextBaseline> baseline;
        QList<ContextDietHint> hints;
        bool loading = false;
        std::optional<QString> error;
        bool composerIsEmpty = true;

        bool operator==(const Inputs&) const = default;
    };

    explicit ContextBudgetDetail(QWidget* parent = nullptr);

    // Rebuilds the view from new figures. A control that held the keyboard hands it to its counterpart in
    // the new view, or to the first control there.
    void set(const Inputs& inputs);
    // The controls the keyboard visits, in Tab order.
    QList<QWidget*> stops() const;
    // Puts the keyboard on the first control; false when the view offers none.
    bool focusFirstStop();
    const Inputs& inputs() const { return m_inputs; }

    // Each called once per click of its button.
    std::function<void()> onRefresh;
    // Says whether the file manager showed the file; the button's note offers the path when it did not.
    std::function<void(const QString& path, FileReveal::Answer answered)> onReveal;
    std::function<void(const QString& path)> onOptimize;
    std::function<void()> onInsertCompact;

    // An absolute path as its parent folder's name and file name; anything else unchanged.
    static QString displayName(const QString& name);
    static QString windowSentence(const ContextGauge& gauge);
    // Largest first; equal counts keep their report order.
    static QList<ContextItem> sortedBySize(const QList<ContextItem>& items);
    // "외 3개" for a section longer than the six rows it shows; empty otherwise.
    static QString remainderText(qsizetype itemCount);
    static constexpr qsizetype kSectionRows = 6;
    // Width of a share bar's fill in a bar `width` wide: never below 2, never past the bar.
    static qreal shareFillWidth(qint64 tokens, qint64 total, qreal width);
    static QString emptyHintsText(bool hasBaseline);
    static QString insertCompactTooltip(bool composerIsEmpty);
    // The figures' colour in this view: primary, orange or red by level.
    static QColor levelColor(ContextGauge::Level level);

private:
    // A control of the view by its name and its place among the controls of that name.
    struct KeyboardPlace {
        QString name;
        qsizetype place = 0;
    };
    std::optional<KeyboardPlace> placeOf(const QWidget* control) const;
    QWidget* stopAt(const KeyboardPlace& wanted) const;
    void rebuild();
    QWidget* header();
    QWidget* windowSection(const ContextGauge& gauge);
    QWidget* startupSection(const ContextBaseline& baseline);
    QWidget* shareRow(const QString& name, qint64 tokens, qint64 total);
    QWidget* sectionList(const ContextSection& section);
    QWidget* hintSection();
    QWidget* action(const ContextDietHint& hint);

    Inputs m_inputs;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    // Where the keyboard goes back to once the view has that control again, and the control holding it
    // meanwhile.
    std::optional<KeyboardPlace> m_keyboardWanted;
    QPointer<QWidget> m_standIn;
};
