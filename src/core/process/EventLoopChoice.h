#pragma once
// Which event loop the application runs on. Qt's own loop wakes its thread once for a batch of posted
// events; glib's writes to its wake-up descriptor for every one, and showing a screen posts one event per
// view it holds, so a tab switch spends as long in those system calls as in painting. GTK's dialogs run on
// glib's loop, so glib's is kept wherever Qt may load its GTK platform theme.

#include <QByteArray>
#include <QList>
#include <functional>

namespace EventLoopChoice {

struct Situation {
    // What a variable of the process's environment holds, empty when it is not set.
    std::function<QByteArray(const char*)> environment;
    // Whether a variable is set at all, even to nothing.
    std::function<bool(const char*)> isSet;
    // The command line, for `-platformtheme`.
    QList<QByteArray> arguments;
    // Whether Qt's GTK platform theme is installed where Qt looks for plugins.
    std::function<bool()> gtkThemeInstalled;
};

// Whether to switch to Qt's own loop: the user has chosen neither loop, and no GTK theme can load.
bool choosesQtLoop(const Situation& situation);

// Chooses Qt's own loop for this process where that is safe. Before the application object is made.
bool preferQtEventLoop(int argc, char** argv);
// Whether preferQtEventLoop chose Qt's loop.
bool choseQtLoop();
// Once the application object has made its loop: the processes it starts (a Qt program opened for a file,
// say) choose their own loop for their own desktop theme.
void keepFromChildren();

} // namespace EventLoopChoice
