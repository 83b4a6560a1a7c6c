#pragma once
// Draws one schedule of the list (name and badges, rule and next run, status line) and places its controls
// (ScheduleRowControls: switch, buttons, menu), which report through this delegate's signals.

#include <core/process/Clock.h>

#include <QDateTime>
#include <QHash>
#include <QStyledItemDelegate>
#include <functional>

class ScheduleListModel;
struct ScheduleRowState;

class ScheduleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, toggle, runNow, edit, menu };

    explicit ScheduleRowDelegate(QObject* parent = nullptr);

    // The clock the next-run and status texts are worked out against: the application's clock unless a
    // test sets one.
    std::function<QDateTime()> now = [] { return Clock::now(); };

    static inline const QString runNowLabel = QStringLiteral("지금 실행");
    static inline const QString editLabel = QStringLiteral("편집");

    // Where the control `part` of a row drawn in `rowRect` sits.
    QRect partRect(const QRect& rowRect, Part part) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's controls cover the whole row; they lay themselves out.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The least height of a row; one whose status text needs more lines is as tall as they need, up to
    // `maxStatusLines` of them.
    static constexpr int rowHeight = 76;
    static constexpr int maxStatusLines = 6;
    int rowHeightFor(const ScheduleRowState& row, int width) const;
    // Whether the row `width` wide shows its status text shortened.
    bool statusCut(const ScheduleRowState& row, int width) const;

signals:
    void toggled(int row, bool enabled);
    void runNowClicked(int row);
    void editClicked(int row);
    void menuRequested(int row, const QPoint& globalPos);

private:
    const ScheduleRowState* rowOf(const QModelIndex& index) const;

    // Row heights by width, status symbol and status text.
    mutable QHash<QString, int> m_heights;
};
