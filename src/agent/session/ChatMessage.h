#pragma once
// One row of a conversation; rows are found by `id`, compared field by field.

#include "ToolActivity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

struct ChatMessage {
    enum class Role { user, assistant, activity, tools };

    QUuid id;
    Role role = Role::user;
    QString text;
    bool streaming = false;
    bool isError = false;
    QStringList attachments;
    QList<ToolActivity> tools;

    bool operator==(const ChatMessage&) const = default;

    // What the conversation says of a turn that was stopped before its reply ended.
    static QString stoppedTurnText() { return QStringLiteral("(중단됨)"); }
};
