#pragma once
// A stand-in login shell that answers `shell -lc "command -v claude"` with a path after a pause, as a slow
// profile does; for the lookup of the `claude` executable.

#include <QString>

class TempHome;

namespace SlowLoginShell {
// Writes the shell into `home` and returns its path.
QString write(const TempHome& home, const QString& answer, int delayMs);
} // namespace SlowLoginShell
