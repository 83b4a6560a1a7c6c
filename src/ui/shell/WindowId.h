#pragma once
// The string ids by which windows are opened and closed.

#include <QString>

namespace WindowId {
inline QString main()
{
    return QStringLiteral("drovik-main");
}
inline QString issues()
{
    return QStringLiteral("drovik-issues");
}
inline QString version()
{
    return QStringLiteral("drovik-version");
}
inline QString schedules()
{
    return QStringLiteral("drovik-schedules");
}
inline QString usage()
{
    return QStringLiteral("drovik-usage");
}
inline QString settings()
{
    return QStringLiteral("settings");
}
} // namespace WindowId
