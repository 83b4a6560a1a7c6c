#pragma once
// Cuts a reply that is too long for one message into pieces that fit, in order: after a line feed near
// the limit where there is one, else at the limit, and never inside a surrogate pair or a user-perceived
// character (an emoji with its modifiers stays whole).

#include <QString>
#include <QStringList>
#include <functional>

namespace ReplySplitter {

// How long a piece counts for the service (UTF-16 units by default); the length of a text is the sum of
// the lengths of its parts.
using Measure = std::function<qsizetype(QStringView)>;

// `text` whole when it measures at most `limit`; otherwise its pieces, joined they give `text` again.
QStringList split(const QString& text, qsizetype limit, const Measure& measure = {});

} // namespace ReplySplitter
