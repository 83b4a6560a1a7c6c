#pragma once
// The one-time notice that accounts of the retired cursor-agent CLI were left out of the account list.

#include <QString>
#include <QStringList>

namespace CursorRetirement {
// Alert markup: the labels and the folder path show exactly as written; the path stands on a line of its own.
QString message(const QStringList& labels, const QString& appSupportPath);
} // namespace CursorRetirement
