#pragma once
// Row heights of the chat timeline, measured once per message and width and kept until that message
// changes or the width does, so a streamed delta re-measures one row and a resize re-measures lazily.
// The rows themselves are drawn by the timeline's live bubbles; the delegate paints nothing.

#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>
#include <functional>

class ChatBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The height of a row at a row width.
    using Measure = std::function<int(const QModelIndex& index, int width)>;

    explicit ChatBubbleDelegate(QObject* parent = nullptr);

    void setMeasure(Measure measure) { m_measure = std::move(measure); }
    // A new width forgets every height.
    void setWidth(int width);
    int width() const { return m_width; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The row's height is measured again the next time it is asked for, and its view is told so.
    void rowChanged(const QModelIndex& index);
    void forget(const QUuid& id) { m_heights.remove(id); }
    void forgetAll() { m_heights.clear(); }
    std::optional<int> cachedHeight(const QUuid& id) const;
    qint64 measureCount() const { return m_measures; }

private:
    Measure m_measure;
    int m_width = 0;
    mutable QHash<QUuid, int> m_heights;
    mutable qint64 m_measures = 0;
};
