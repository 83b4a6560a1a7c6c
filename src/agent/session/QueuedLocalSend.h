#pragma once
// A composer send held back while a turn runs; started oldest first, one per turn end.

#include <QString>
#include <QStringList>
#include <QUuid>

struct QueuedLocalSend {
    QUuid id;
    QString text;
    QStringList attachments;

    bool operator==(const QueuedLocalSend&) const = default;
};
