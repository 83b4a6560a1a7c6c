#pragma once
// The context figure of a reopened session, read from the end of its transcript.

#include "agent/context/ContextLive.h"

#include <QString>
#include <optional>

namespace ContextTranscript {

// Nothing for a missing, unreadable or non-UTF-8 file, or one that gives no figure.
std::optional<ContextLive> restore(const QString& transcriptPath);

} // namespace ContextTranscript
