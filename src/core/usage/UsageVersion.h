#pragma once
// The version label usage counts are stored under: "short (build)", the short version alone, or "unknown".

#include <QString>

namespace UsageVersion {

// The application object's property that carries the build number beside applicationVersion().
inline const char* buildPropertyName()
{
    return "vornBuildVersion";
}

// 1 to 24 characters of digits, ASCII letters and ".+-_" after trimming.
bool isSafeToken(const QString& text);
QString label(const QString& shortVersion, const QString& build);
QString current();

} // namespace UsageVersion
