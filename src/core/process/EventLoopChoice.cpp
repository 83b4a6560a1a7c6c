/*
 * Decides whether Qt should run its own event loop, judging only what a Situation tells of the
 * environment, the command line and the plugin folders. The choice is carried out by setting
 * QT_NO_GLIB, which Qt reads when it makes its loop, and is remembered in one flag. That flag
 * later limits keepFromChildren() to a variable set here, so a user's own setting is left alone.
 */
#include "EventLoopChoice.h"

#include "ChildProcess.h"

#include <QDir>
#include <QLibraryInfo>

namespace EventLoopChoice {

namespace {

bool chosen = false;

// Matches in any case and with any version, such as "gtk3" or "GTK2".
bool namesGtk(const QByteArray& theme)
{
    return theme.toLower().contains("gtk");
}

// The desktops for which Qt tries its GTK theme first when no theme is named.
bool isGtkDesktop(const Situation& situation)
{
    static const QList<QByteArray> gtkDesktops{"GNOME", "X-CINNAMON", "UNITY", "MATE", "XFCE", "LXDE"};
    const QByteArray current = situation.environment("XDG_CURRENT_DESKTOP");
    if (!current.isEmpty()) {
        // The variable may hold a list: "ubuntu:GNOME" matches at its second name. A list without
        // a match settles the answer, and the older variables below are not asked.
        for (const QByteArray& name : current.split(':')) {
            if (gtkDesktops.contains(name.trimmed().toUpper()))
                return true;
        }
        return false;
    }
    return situation.environment("DESKTOP_SESSION").toLower() == "gnome" ||
           !situation.environment("GNOME_DESKTOP_SESSION_ID").isEmpty();
}

bool gtkThemeInPluginPaths()
{
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    folders += qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : std::as_const(folders)) {
        const QDir themes(folder + QStringLiteral("/platformthemes"));
        if (!themes.entryList({QStringLiteral("*gtk*")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

bool choosesQtLoop(const Situation& situation)
{
    if (situation.isSet("QT_NO_GLIB"))
        return false;
    // The first such option outranks QT_QPA_PLATFORMTHEME; one with no value after it is passed
    // over.
    for (qsizetype i = 0; i + 1 < situation.arguments.size(); ++i) {
        const QByteArray& argument = situation.arguments.at(i);
        if (argument == "-platformtheme" || argument == "--platformtheme")
            return !namesGtk(situation.arguments.at(i + 1));
    }
    const QByteArray theme = situation.environment("QT_QPA_PLATFORMTHEME");
    if (!theme.isEmpty())
        return !namesGtk(theme);
    // The plugin folders are searched only on a GTK desktop, since elsewhere the first test
    // already decides.
    return !isGtkDesktop(situation) || !situation.gtkThemeInstalled();
}

bool preferQtEventLoop(int argc, char** argv)
{
    Situation situation;
    situation.environment = [](const char* name) { return qgetenv(name); };
    situation.isSet = [](const char* name) { return qEnvironmentVariableIsSet(name); };
    for (int i = 0; i < argc; ++i)
        situation.arguments.append(QByteArray(argv[i]));
    situation.gtkThemeInstalled = gtkThemeInPluginPaths;
    if (!choosesQtLoop(situation))
        return false;
    qputenv("QT_NO_GLIB", "1");
    chosen = true;
    return true;
}

bool choseQtLoop()
{
    return chosen;
}

void keepFromChildren()
{
    if (chosen)
        ChildProcess::setEnvironmentVariable("QT_NO_GLIB", std::nullopt);
}

} // namespace EventLoopChoice
