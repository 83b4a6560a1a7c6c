/*
 * Fills the application's menu from the current state of projects, accounts, updates, messenger
 * links and schedules. Nothing is patched in place: a change signal queues one full rebuild,
 * opening the menu rebuilds it at once, and both paths clear the menu and add its items anew in a
 * fixed order. The submenus and the account group are created once and reused, while the items in
 * them are replaced. Choosing an item calls the service concerned or opens a window through the
 * registry, and a resulting change comes back as another signal.
 */
#include "MenuBarContent.h"

#include "ui/kit/MenuRanges.h"
#include "ui/kit/MenuText.h"
#include "ui/kit/WindowKeys.h"
#include "ui/schedules/ScheduleStatusLine.h"
#include "ui/shell/Updater.h"
#include "ui/shell/WindowId.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/status/SettingsOpener.h"

#include <runtime/Feedback.h>
#include <runtime/Runtime.h>
#include <ui/kit/MessengerViewParts.h>

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

MenuBarContent::MenuBarContent(Runtime& runtime, Updater& updater, WindowRegistry& windows, QWidget* parent)
    : QMenu(parent), m_runtime(runtime), m_updater(updater), m_windows(windows),
      m_issuesMenu(new QMenu(u"이슈 열기"_s, this)), m_versionMenu(new QMenu(u"형상관리 열기"_s, this)),
      m_accountsMenu(new QMenu(u"AI 계정"_s, this)), m_accountGroup(new QActionGroup(m_accountsMenu))
{
    setTitle(u"Vorn"_s);
    // One of many: the desktop marks the active one, and choosing it again is still a choice.
    m_accountGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    // Sent, not through QCoreApplication::quit(): that comes back as the platform's own quit, which is how
    // the session manager's end arrives, while this one is the user's and may be asked about.
    quitApplication = [] {
        // sendEvent delivers before it returns, so the event may live on the stack; a posted one
        // would have to be on the heap.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    };
    // The braced list works because these signals share one type, class and parameters alike. A
    // signal that differs needs its own connect, as the ones below do.
    for (auto signal : {&MessengerBridge::slackConnectedChanged, &MessengerBridge::telegramConnectedChanged,
                        &MessengerBridge::slackLinkChanged, &MessengerBridge::telegramLinkChanged,
                        &MessengerBridge::slackDisabledChanged, &MessengerBridge::telegramDisabledChanged,
                        &MessengerBridge::slackRetryAtChanged, &MessengerBridge::telegramRetryAtChanged,
                        &MessengerBridge::preferredMessengerChanged})
        connect(&runtime.messengerBridge(), signal, this, &MenuBarContent::scheduleRebuild);
    connect(&runtime.projectService(), &ProjectService::catalogEntriesChanged, this,
            &MenuBarContent::scheduleRebuild);
    connect(&runtime.scheduleSupervisor(), &ScheduleSupervisor::schedulesChanged, this,
            &MenuBarContent::scheduleRebuild);
    for (auto signal : {&AccountService::accountsChanged, &AccountService::activeAccountIdChanged})
        connect(&runtime.accountService(), signal, this, &MenuBarContent::scheduleRebuild);
    connect(&updater, &Updater::canCheckChanged, this, &MenuBarContent::scheduleRebuild);
    connect(&updater, &Updater::automaticUpdatesChanged, this, &MenuBarContent::scheduleRebuild);
    // The scheduler's running state has no signal of its own: it is read as the menu opens.
    connect(this, &QMenu::aboutToShow, this, &MenuBarContent::rebuild);
    // Gives the menu its items before it is first opened.
    rebuild();
}

// Merges a burst of signals into one rebuild: if a change of account raises both account signals,
// the second finds the flag set and returns.
void MenuBarContent::scheduleRebuild()
{
    // From the event loop: a change often comes from one of the menu's own actions, which must outlive
    // its handler.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &MenuBarContent::rebuild, Qt::QueuedConnection);
}

void MenuBarContent::rebuild()
{
    // Reset before the services are read, so that a change signalled during the rebuild queues
    // another one instead of being lost.
    m_rebuildQueued = false;
    // Deletes the actions this menu owns. The submenus' own entries belong to the submenus and
    // survive, so addMenu can put them back.
    clear();
    for (QMenu* submenu : {m_issuesMenu, m_versionMenu, m_accountsMenu}) {
        // The ranges of a long list are menus of their own; one may be where this call comes from.
        for (QMenu* range : MenuRanges::ranges(submenu))
            range->deleteLater();
        submenu->clear();
    }
    addWindowItems();
    addAccountMenu();
    if (m_runtime.feedbackAvailable()) {
        connect(addAction(u"피드백 보내기"_s), &QAction::triggered, this,
                [this] { m_runtime.usageService().openVetted(Feedback::formURL()); });
    }
    addUpdateItems();
    addSeparator();
    addStatusLines();
    connect(addAction(u"내 사용 통계…"_s), &QAction::triggered, this,
            [this] { openWindow(WindowId::usage()); });
    if (m_settingsAction)
        addAction(m_settingsAction);
    addSeparator();
    // quitApplication is read when the item is chosen, not when it is built, so a function
    // assigned later takes effect without a rebuild.
    connect(addAction(u"Vorn 종료"_s), &QAction::triggered, this, [this] {
        if (quitApplication)
            quitApplication();
    });
}

// Rebuilds at once rather than through the queue, which deletes the present items. It must
// therefore not be called from the handler of one of them.
void MenuBarContent::setSettingsAction(QAction* action)
{
    m_settingsAction = action;
    rebuild();
}

QKeySequence MenuBarContent::settingsShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Comma);
}

void MenuBarContent::addWindowItems()
{
    QAction* open = addAction(WindowKeys::openMainText());
    open->setShortcut(WindowKeys::openMainShortcut());
    connect(open, &QAction::triggered, this, [this] { openWindow(WindowId::main()); });
    const QList<ProjectCatalogEntry>& projects = m_runtime.projectService().catalogEntries();
    // With no projects the two submenus stay out of the menu, though the objects remain for a
    // later rebuild.
    if (!projects.isEmpty()) {
        QStringList aliases;
        aliases.reserve(projects.size());
        for (const ProjectCatalogEntry& project : projects)
            aliases.append(project.alias);
        // Both families list the same projects; the window id is what separates them when an item
        // is chosen.
        const std::pair<QMenu*, QString> families[] = {{m_issuesMenu, WindowId::issues()},
                                                       {m_versionMenu, WindowId::version()}};
        for (const auto& [submenu, id] : families) {
            addMenu(submenu);
            addProjectItems(submenu, id, aliases);
        }
    }
    connect(addAction(u"반복 작업 열기"_s), &QAction::triggered, this,
            [this] { openWindow(WindowId::schedules()); });
}

// The first function names an entry by its index, the second adds it to the menu it is handed,
// which may be the menu of a range rather than `submenu`. Both hold their own copy of the aliases.
void MenuBarContent::addProjectItems(QMenu* submenu, const QString& id, const QStringList& aliases)
{
    MenuRanges::fill(
        submenu, aliases.size(), [aliases](qsizetype i) { return aliases.at(i); },
        [this, id, aliases](QMenu* menu, qsizetype i) {
            const QString alias = aliases.at(i);
            // Names come from outside: never read as a mnemonic.
            QAction* item = menu->addAction(MenuText::literal(alias));
            // Passes on the plain alias, not the item's text, which was altered for display.
            connect(item, &QAction::triggered, this, [this, id, alias] { openWindow(id, alias); });
        });
}

// Lists the fallback first, then the accounts, in one exclusive group. No active id checks the
// fallback; an active id that matches no listed account leaves every new item unchecked.
void MenuBarContent::addAccountMenu()
{
    QMenu* accounts = m_accountsMenu;
    QActionGroup* group = m_accountGroup;
    addMenu(accounts);
    const std::optional<QString> active = m_runtime.accountService().activeAccountId();
    QAction* fallback = accounts->addAction(u"기본 (~/.claude)"_s);
    fallback->setCheckable(true);
    group->addAction(fallback);
    fallback->setChecked(!active);
    connect(fallback, &QAction::triggered, this,
            [this] { m_runtime.accountService().setActiveAccount(std::nullopt); });
    const QList<AIAccount> list = m_runtime.accountService().accounts();
    MenuRanges::fill(
        accounts, list.size(), [list](qsizetype i) { return list.at(i).label; },
        [this, list, group, active](QMenu* menu, qsizetype i) {
            const AIAccount& account = list.at(i);
            QAction* item = menu->addAction(MenuText::literal(account.label));
            item->setCheckable(true);
            group->addAction(item);
            item->setChecked(active == account.id);
            // Listens to triggered, which setChecked does not emit, so building the menu never
            // switches the account. The id is copied because `account` refers into the list held
            // by the enclosing function, which the action may outlive.
            connect(item, &QAction::triggered, this,
                    [this, id = account.id] { m_runtime.accountService().setActiveAccount(id); });
        });
    accounts->addSeparator();
    connect(accounts->addAction(u"계정 관리…"_s), &QAction::triggered, this,
            [] { SettingsOpener::open(SettingsOpener::Pane::accounts); });
}

// Both items are disabled together when no check is possible, with the reason as their tooltip;
// the automatic item still shows its setting.
void MenuBarContent::addUpdateItems()
{
    const bool canCheck = m_updater.canCheck();
    const QString reason = m_updater.cannotCheckReason();
    QAction* check = addAction(u"지금 업데이트 확인…"_s);
    check->setEnabled(canCheck);
    check->setToolTip(reason);
    connect(check, &QAction::triggered, this, [this] { m_updater.checkForUpdates(); });
    QAction* automatic = addAction(u"자동 업데이트"_s);
    automatic->setCheckable(true);
    // Must come before the connect below: setChecked emits toggled when the state changes, and the
    // rebuild would then write the setting back to the updater.
    automatic->setChecked(m_updater.automaticUpdates());
    automatic->setEnabled(canCheck);
    automatic->setToolTip(reason);
    connect(automatic, &QAction::toggled, this, [this](bool on) { m_updater.setAutomaticUpdates(on); });
    // A QMenu hides its actions' tooltips by default, so the reason would otherwise not appear.
    setToolTipsVisible(true);
}

void MenuBarContent::addStatusLines()
{
    // A disabled action serves as a plain line of text that cannot be chosen.
    auto line = [this](const QString& text) { addAction(text)->setEnabled(false); };
    // Connected only while the link is up; one that went down says when it is tried next, a refused token is
    // said as such, and a messenger switched off in the same word as its pane.
    auto state = [](MessengerBridge::MessengerLink link, const std::optional<QDateTime>& retryAt,
                    bool disabled) {
        switch (link) {
        case MessengerBridge::MessengerLink::connected:
            return u"연결됨"_s;
        case MessengerBridge::MessengerLink::connecting:
            return u"연결 중…"_s;
        case MessengerBridge::MessengerLink::retrying:
            return MessengerViewParts::retryingLinkText(retryAt);
        case MessengerBridge::MessengerLink::refused:
            return u"토큰 거부됨"_s;
        case MessengerBridge::MessengerLink::off:
            break;
        }
        // Reached when the link is off, so `disabled` matters in that state alone: a link that is
        // connected reads as connected whatever the flag says.
        return disabled ? MessengerViewParts::switchedOffText() : u"끊김"_s;
    };
    const MessengerBridge& bridge = m_runtime.messengerBridge();
    line(u"Slack: "_s + state(bridge.slackLink(), bridge.slackRetryAt(), bridge.slackDisabled()));
    line(u"Telegram: "_s + state(bridge.telegramLink(), bridge.telegramRetryAt(), bridge.telegramDisabled()));
    // The preferred messenger is named only while both are connected. Any value other than
    // telegram reads as Slack.
    if (m_runtime.messengerBridge().slackConnected() && m_runtime.messengerBridge().telegramConnected())
        line(u"기본 메신저: "_s +
             (m_runtime.messengerBridge().preferredMessenger() == MessengerPlatform::telegram ? u"Telegram"_s
                                                                                              : u"Slack"_s));
    // The state of the schedules is taken at the moment of the rebuild, and the rebuild on opening
    // keeps this line current.
    line(scheduleStatusLine(m_runtime.scheduleSupervisor(), m_runtime.projectService()));
}

// `value` names the project for windows that exist per project; the others are opened without it.
// A null result from the registry leaves nothing to bring forward. Otherwise the window is raised
// and activated, since it may already have been open behind others.
void MenuBarContent::openWindow(const QString& id, const std::optional<QString>& value)
{
    if (QWidget* window = m_windows.openWindow(id, value)) {
        window->raise();
        window->activateWindow();
    }
}
