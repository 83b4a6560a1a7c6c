#include "ChatBubbleDelegate.h"

#include <agent/session/ConversationModel.h>

ChatBubbleDelegate::ChatBubbleDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void ChatBubbleDelegate::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    m_heights.clear();
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QUuid id = index.data(ConversationModel::IdRole).toUuid();
    if (const auto hit = m_heights.constFind(id); hit != m_heights.constEnd())
        return {m_width, *hit};
    const int height = m_measure ? m_measure(index, m_width) : 0;
    ++m_measures;
    m_heights.insert(id, height);
    return {m_width, height};
}

void ChatBubbleDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

void ChatBubbleDelegate::rowChanged(const QModelIndex& index)
{
    m_heights.remove(index.data(ConversationModel::IdRole).toUuid());
    emit sizeHintChanged(index);
}

std::optional<int> ChatBubbleDelegate::cachedHeight(const QUuid& id) const
{
    if (const auto hit = m_heights.constFind(id); hit != m_heights.constEnd())
        return *hit;
    return std::nullopt;
}
