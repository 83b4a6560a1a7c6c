#pragma once
// The rows of one conversation as a list model. Every change is one row inserted, changed or removed, so
// views redraw only what moved; the list is never reset.

#include "ChatMessage.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>
#include <functional>
#include <optional>

class ConversationModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        RoleRole,
        TextRole,
        StreamingRole,
        IsErrorRole,
        AttachmentsRole,
        ToolCountRole,
    };

    explicit ConversationModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatMessage>& messages() const { return m_rows; }
    const ChatMessage& at(qsizetype row) const { return m_rows.at(row); }
    qsizetype size() const { return m_rows.size(); }
    // Position of the row with this id (ids are unique; the newest rows are looked at first).
    std::optional<qsizetype> rowOf(const QUuid& id) const;

    void append(const ChatMessage& message);
    void insert(qsizetype row, const ChatMessage& message);
    void remove(qsizetype row);
    // Changes one row in place; the row keeps its id.
    void update(qsizetype row, const std::function<void(ChatMessage&)>& change);
    // Replaces every row: removal of the old rows, then insertion of the new ones.
    void replaceAll(const QList<ChatMessage>& messages);
    // How a view words a row for assistive technology (the row's accessible text); none by default.
    void setSpokenText(std::function<QString(const ChatMessage&)> spoken);

private:
    QList<ChatMessage> m_rows;
    std::function<QString(const ChatMessage&)> m_spoken;
};
