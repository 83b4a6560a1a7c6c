#pragma once
// Path and text helpers of the markdown document model: folder parts as the model names them, the nearest
// folder that still exists, file numbers, the path fingerprint of side files, and text comparison.

#include <QString>
#include <optional>

namespace DocumentPaths {

// The path without its last component: "/a/b.md" gives "/a", "/b.md" gives "/", "b.md" gives "".
QString folderPart(const QString& path);
QString lastComponent(const QString& path);
// The platform's exists test: follows links, so a dangling link or a link loop does not exist.
bool fileExists(const QString& path);
bool isFolder(const QString& path);
// The nearest existing folder above `path`, starting at its folder part.
std::optional<QString> nearestExistingAncestor(const QString& path);
// "errno <n> <message>".
QString describeErrno(int error);
std::optional<quint64> inodeOfDirectory(const QString& path);
// How many last components must be removed from `from` to reach `to` (stops at the root).
int ancestorDistance(const QString& from, const QString& to);
// The upper 32 bits of the 64-bit FNV-1a of the path's UTF-8 bytes, as 8 lowercase hex digits.
QString pathFingerprint(const QString& path);
// User-perceived characters (grapheme clusters).
qsizetype characterCount(const QString& text);
// Equal under canonical equivalence.
bool sameText(const QString& a, const QString& b);

} // namespace DocumentPaths
