#pragma once
// Words of another program (an error it printed, a file it could not read) made fit to show, store in the
// audit or send to a messenger: a key, token or password quoted in them is replaced by "•••". A known kind
// of token keeps its prefix, so the reader still sees what was there.

#include <QString>

namespace SecretText {

QString masked(const QString& text);

} // namespace SecretText
