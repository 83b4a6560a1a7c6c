/*
 * Hands Qt its fixed names: the lowercase one identifies the application and its desktop entry,
 * the capitalised one is for display.
 */
#include "AppIdentity.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace AppIdentity {

QString applicationName()
{
    return u"vorn"_s;
}

QString desktopEntryName()
{
    return u"vorn"_s;
}

void apply()
{
    QGuiApplication::setApplicationName(applicationName());
    QGuiApplication::setApplicationDisplayName(u"Vorn"_s);
    QGuiApplication::setDesktopFileName(desktopEntryName());
}

} // namespace AppIdentity
