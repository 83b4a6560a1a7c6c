#pragma once
// One changed file in the list: badge, file name, and the folder (or the old path) cut at its head.

#include <QStyledItemDelegate>

class ChangeFileModel;

class ChangeFileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChangeFileDelegate(const ChangeFileModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const ChangeFileModel& m_model;
};
