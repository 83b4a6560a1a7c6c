#pragma once
// The short token-count text used wherever a count is shown: 950, 12.3k, 128k, 1.2M.

#include <QString>

namespace ContextFormat {

QString tokens(qint64 count);

} // namespace ContextFormat
