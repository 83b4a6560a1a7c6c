/*
 * Keeps each default factory in a function-local static, made on the first call of its accessor
 * and handed out by reference. Calling the result builds a view; assigning to it replaces the
 * factory for later calls, while views already built stay as they are. The defaults take the
 * services they need from the Runtime, and callers get plain widgets without knowing the concrete
 * view classes.
 */
#include "ShellSeams.h"

#include "ui/session/AgentChatScaffoldView.h"
#include "ui/session/BackgroundPanelView.h"
#include "ui/session/ResumeSessionView.h"
#include "ui/shell/UpdateBannerBinding.h"
#include "ui/shell/Updater.h"
#include "ui/status/SidebarStatusArea.h"

#include <agent/session/ProjectChat.h>
#include <core/prefs/Preferences.h>
#include <runtime/Runtime.h>

#include <platform/ExternalOpen.h>

#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace ShellSeams {

std::function<void(const QUrl&)> externalURLOpener(Runtime& runtime)
{
    // The returned function may outlive the runtime: the QPointer turns null then, and the address
    // goes to ExternalOpen.
    return [controller = QPointer<Runtime>(&runtime)](const QUrl& url) {
        if (controller)
            controller->openExternally(url);
        else
            ExternalOpen::open(url);
    };
}

SessionScreenFactory& sessionScreen()
{
    static SessionScreenFactory factory = [](Runtime& runtime, ProjectChat& chat,
                                             std::function<void()> onOpenBackground, QWidget* parent) {
        auto* screen = new AgentChatScaffoldView(&runtime.projectService(), &runtime.messengerBridge(), &chat,
                                                 false, std::move(onOpenBackground), parent);
        // The parent may delete the screen while a copy of setActive is still held; the call then
        // does nothing.
        QPointer<AgentChatScaffoldView> guard(screen);
        return SessionScreen{screen, [guard](bool active) {
                                 if (guard)
                                     guard->setActive(active);
                             }};
    };
    return factory;
}

ResumePanelFactory& resumePanel()
{
    static ResumePanelFactory factory = [](Runtime& runtime, const std::optional<QString>& filterAlias,
                                           std::function<void(ProjectChat*)> onPick,
                                           QWidget* parent) -> QWidget* {
        return new ResumeSessionView(&runtime.projectService(), &runtime.accountService(), filterAlias,
                                     std::move(onPick), parent);
    };
    return factory;
}

BackgroundPanelFactory& backgroundPanel()
{
    // Needs nothing from the runtime, but takes it to fit the factory's signature.
    static BackgroundPanelFactory factory = [](Runtime&, ProjectChat& chat, QWidget* parent) -> QWidget* {
        return new BackgroundPanelView(&chat, parent);
    };
    return factory;
}

StatusAreaFactory& statusArea()
{
    static StatusAreaFactory factory = [](Runtime& runtime, std::function<void()> onHome,
                                          std::function<void(SettingsTab)> onOpenSettings,
                                          QWidget* parent) -> QWidget* {
        auto* area = new SidebarStatusArea(runtime, Preferences::shared(), std::move(onHome),
                                           std::move(onOpenSettings), parent);
        // Looked up once, as the area is built: without an updater at that moment, no banner is
        // bound to this area.
        if (Updater* updater = Updater::shared())
            UpdateBannerBinding::bind(*area, *updater);
        return area;
    };
    return factory;
}

} // namespace ShellSeams
