/*
 * Exposes a list of chat messages to Qt views, one field per role. Changes to the rows go through
 * insert, remove, update or replaceAll, which pair them with the matching model signals so that
 * views and persistent indexes stay in step. rowOf turns a message id into the row number that
 * update and remove take.
 */
#include "ConversationModel.h"

namespace {

QVariant roleValue(ChatMessage::Role role)
{
    return static_cast<int>(role);
}

} // namespace

ConversationModel::ConversationModel(QObject* parent) : QAbstractListModel(parent) {}

int ConversationModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ConversationModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage& m = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return m.text;
    case IdRole:
        return m.id;
    case RoleRole:
        return roleValue(m.role);
    case StreamingRole:
        return m.streaming;
    case IsErrorRole:
        return m.isError;
    case AttachmentsRole:
        return m.attachments;
    case ToolCountRole:
        return static_cast<int>(m.tools.size());
    // With no wording function set, the invalid variant tells the view there is no accessible
    // text.
    case Qt::AccessibleTextRole:
        return m_spoken ? QVariant(m_spoken(m)) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationModel::roleNames() const
{
    return {{IdRole, "id"},
            {RoleRole, "role"},
            {TextRole, "text"},
            {StreamingRole, "streaming"},
            {IsErrorRole, "isError"},
            {AttachmentsRole, "attachments"},
            {ToolCountRole, "toolCount"}};
}

void ConversationModel::setSpokenText(std::function<QString(const ChatMessage&)> spoken)
{
    // Read when asked for, never kept by a view: no row changes.
    m_spoken = std::move(spoken);
}

std::optional<qsizetype> ConversationModel::rowOf(const QUuid& id) const
{
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
        if (m_rows.at(i).id == id)
            return i;
    return std::nullopt;
}

void ConversationModel::append(const ChatMessage& message)
{
    insert(m_rows.size(), message);
}

void ConversationModel::insert(qsizetype row, const ChatMessage& message)
{
    // A row equal to the size is allowed and appends; remove and update need an existing row.
    Q_ASSERT(row >= 0 && row <= m_rows.size());
    beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
    m_rows.insert(row, message);
    endInsertRows();
}

void ConversationModel::remove(qsizetype row)
{
    Q_ASSERT(row >= 0 && row < m_rows.size());
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
    m_rows.removeAt(row);
    endRemoveRows();
}

void ConversationModel::update(qsizetype row, const std::function<void(ChatMessage&)>& change)
{
    Q_ASSERT(row >= 0 && row < m_rows.size());
    // This reference points into the list, so the callback must not add or remove rows.
    ChatMessage& m = m_rows[row];
    const ChatMessage before = m;
    change(m);
    // The id is put back before comparing, so a callback that altered only the id leaves the row
    // equal and emits nothing.
    m.id = before.id;
    if (m == before)
        return;
    const QModelIndex at = createIndex(static_cast<int>(row), 0);
    emit dataChanged(at, at);
}

void ConversationModel::replaceAll(const QList<ChatMessage>& given)
{
    // The caller may hand in this model's own rows; they are emptied below before being put back.
    const QList<ChatMessage> messages = given;
    // Skipped when there are no rows, since the last row would be -1, which is no valid range; the
    // insertion below is guarded for the same reason.
    if (!m_rows.isEmpty()) {
        beginRemoveRows({}, 0, static_cast<int>(m_rows.size() - 1));
        m_rows.clear();
        endRemoveRows();
    }
    if (!messages.isEmpty()) {
        beginInsertRows({}, 0, static_cast<int>(messages.size() - 1));
        m_rows = messages;
        endInsertRows();
    }
}
