#pragma once
// Draws one schedule of the list (switch, name and badges, rule and next run, status line, buttons) and
// turns clicks on its switch and buttons into signals; no widget per row.

#include <QDateTime>
#include <QStyledItemDelegate>
#include <functional>

class ScheduleListModel;
struct ScheduleRowState;

class ScheduleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, toggle, runNow, edit, menu };

    explicit ScheduleRowDelegate(QObject* parent = nullptr);

    // The clock the next-run texts are worked out against; the current time unless a test sets one.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // Which control of a row drawn in `rowRect` lies under `point`.
    Part partAt(const QRect& rowRect, const QPoint& point, const ScheduleRowState& row) const;
    QRect partRect(const QRect& rowRect, Part part) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static constexpr int rowHeight = 76;

signals:
    void toggled(int row, bool enabled);
    void runNowClicked(int row);
    void editClicked(int row);
    void menuRequested(int row, const QPoint& globalPos);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    const ScheduleRowState* rowOf(const QModelIndex& index) const;
};
