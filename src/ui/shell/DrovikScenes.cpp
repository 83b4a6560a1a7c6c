#include "DrovikScenes.h"

#include "ui/issues/IssueTrackerBody.h"
#include "ui/issues/IssueTrackerView.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/QuitInProgress.h"
#include "ui/kit/WindowKeys.h"
#include "ui/schedules/ScheduleListView.h"
#include "ui/schedules/ScheduleStatusLine.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MenuBarContent.h"
#include "ui/shell/QuitController.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/TrayPresence.h"
#include "ui/shell/Updater.h"
#include "ui/shell/WindowId.h"
#include "ui/status/SettingsOpener.h"
#include "ui/status/SettingsWindowView.h"
#include "ui/status/UsageStatsView.h"
#include "ui/version/VersionWindowView.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/prefs/KeepAwakeController.h>
#include <core/prefs/Preferences.h>
#include <runtime/MessengerBridge.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleSupervisor.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QIconEngine>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

DrovikScenes::DrovikScenes(Runtime& runtime, QObject* parent)
    : QObject(parent), m_runtime(runtime), m_ownUpdater(std::make_unique<Updater>(Preferences::shared())),
      m_updater(m_ownUpdater.get())
{
    makeQuit();
    declareScenes();
    installTrayIcon();
}

DrovikScenes::DrovikScenes(Runtime& runtime, Updater& updater, QObject* parent)
    : QObject(parent), m_runtime(runtime), m_updater(&updater)
{
    makeQuit();
    declareScenes();
    installTrayIcon();
}

void DrovikScenes::makeQuit()
{
    m_quit = new QuitController(this);
    m_quit->confirmLastWindow = [this](QWidget* window, QuestionWithdrawal& withdrawal) {
        return confirmQuit(window, withdrawal);
    };
    connect(m_quit, &QuitController::waitingForClosedWindows, this, &DrovikScenes::sayClosedWindowsSaving);
}

QString DrovikScenes::closedWindowsSavingWord(const QStringList& documents)
{
    return u"저장하는 중입니다 — 닫은 창의 편집("_s + documents.join(u", "_s) +
           u")이 저장되면 Vorn이 종료됩니다."_s;
}

void DrovikScenes::sayClosedWindowsSaving(const QStringList& documents)
{
    const QString word = documents.isEmpty() ? QString() : closedWindowsSavingWord(documents);
    // Said on the tray's icon where there is one, else in a small window of its own.
    if (m_tray)
        m_tray->setToolTip(word.isEmpty() ? u"Vorn"_s : u"Vorn — "_s + word);
    if (word.isEmpty() || hasTrayIcon()) {
        if (m_savingNote)
            m_savingNote->close();
        return;
    }
    if (!m_savingNote) {
        auto* note = new QWidget(nullptr, Qt::Dialog);
        note->setAttribute(Qt::WA_DeleteOnClose);
        // Its close is no window's close that could end vorn.
        note->setAttribute(Qt::WA_QuitOnClose, false);
        note->setWindowTitle(u"Vorn 종료"_s);
        auto* layout = new QVBoxLayout(note);
        auto* label = new QLabel(note);
        label->setObjectName(u"closedWindowsSaving"_s);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        m_savingNote = note;
    }
    m_savingNote->findChild<QLabel*>(u"closedWindowsSaving"_s)->setText(word);
    m_savingNote->show();
}

DrovikScenes::~DrovikScenes()
{
    // Both hooks hold the registry these scenes own.
    m_runtime.windowTracker().openMainWindow = {};
    m_runtime.windowTracker().openIssuesWindow = {};
    m_runtime.trayAvailable = {};
    SettingsOpener::setShowSettingsWindow({});
    if (Updater::shared() == m_updater)
        Updater::setShared(nullptr);
    // The menu has no parent widget; it goes with the scenes, after the icon that shows it.
    delete m_tray;
    m_tray = nullptr;
    delete m_trayMenu;
    m_trayMenu = nullptr;
}

namespace {

// The bundled picture drawn at the sizes panels and title bars ask for, so no icon theme is needed. Drawn
// when something first asks for it, not while the first window is being built.
class ApplicationIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().availableSizes(mode, state);
    }
    bool isNull() override { return drawn().isNull(); }
    QIconEngine* clone() const override { return new ApplicationIconEngine; }
    QString key() const override { return u"vorn-application"_s; }

private:
    static const QIcon& drawn()
    {
        static const QIcon icon = [] {
            QIcon made;
            QSvgRenderer renderer(u":/icons/app/vorn.svg"_s);
            if (!renderer.isValid())
                return made;
            for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
                QPixmap pixmap(side, side);
                pixmap.fill(Qt::transparent);
                QPainter painter(&pixmap);
                renderer.render(&painter);
                painter.end();
                made.addPixmap(pixmap);
            }
            return made;
        }();
        return icon;
    }
};

} // namespace

QIcon DrovikScenes::applicationIcon()
{
    static const QIcon icon(new ApplicationIconEngine);
    return icon;
}

std::function<bool()>& DrovikScenes::trayAvailable()
{
    static std::function<bool()> available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return available;
}

std::function<QDBusConnection()>& DrovikScenes::trayBus()
{
    static std::function<QDBusConnection()> bus = [] { return QDBusConnection::sessionBus(); };
    return bus;
}

std::function<bool()>& DrovikScenes::menusNeedAWindow()
{
    static std::function<bool()> need = [] {
        return QGuiApplication::platformName().startsWith(u"wayland"_s);
    };
    return need;
}

void DrovikScenes::declareScenes()
{
    Runtime& runtime = m_runtime;
    // A per-project window opened without a value is for the first registered project (or none).
    auto firstAlias = [&runtime] {
        const auto& entries = runtime.projectService().catalogEntries();
        return entries.isEmpty() ? QString() : entries.first().alias;
    };

    auto mainWindow = [this, &runtime](const QString&) -> QWidget* {
        auto* view = new ContentView(runtime, m_windows);
        view->takeOverLooks(m_mainLooks);
        view->installEventFilter(this);
        return view;
    };
    // Closed to the tray and opened again, the main window comes back as it was left.
    m_windows.declare({WindowId::main(), u"Vorn"_s, std::nullopt, false, {}, mainWindow, true});
    // The remaining scenes get their content when their views exist.
    auto issuesWindow = [this, &runtime](const QString& alias) -> QWidget* {
        auto* view = new IssueTrackerView(runtime.projectService(), runtime.windowTracker(),
                                          runtime.auditLogger(), alias);
        view->configureBody = [this](IssueTrackerBody& body) {
            body.openMainWindow = [this] { showMainWindow(); };
        };
        if (IssueTrackerBody* body = view->body())
            view->configureBody(*body);
        return withWindowKeys(view, false);
    };
    m_windows.declare({WindowId::issues(), u"이슈"_s, QSize(900, 640), true, firstAlias, issuesWindow});
    // Chat links, the sidebar and the tray open a project's issue window through the controller.
    runtime.windowTracker().openIssuesWindow = [this](const QString& alias) {
        m_windows.openWindow(WindowId::issues(), alias);
    };
    auto versionWindow = [this, &runtime](const QString& alias) -> QWidget* {
        return withWindowKeys(new VersionWindowView(runtime.projectService(), runtime.scheduleSupervisor(),
                                                    runtime.windowTracker(), alias),
                              false);
    };
    m_windows.declare({WindowId::version(), u"형상관리"_s, QSize(460, 680), true, firstAlias, versionWindow});
    auto schedulesWindow = [this, &runtime](const QString&) -> QWidget* {
        return withWindowKeys(new ScheduleListView(runtime.scheduleSupervisor(), runtime.projectService(),
                                                   runtime.windowTracker(), Preferences::shared()),
                              false);
    };
    m_windows.declare({WindowId::schedules(), u"반복 작업"_s, QSize(880, 620), false, {}, schedulesWindow});
    auto usageWindow = [this, &runtime](const QString&) -> QWidget* {
        return withWindowKeys(new UsageStatsView(runtime.usageService()), false);
    };
    m_windows.declare({WindowId::usage(), u"내 사용 통계"_s, QSize(560, 620), false, {}, usageWindow});
    // The settings window closes with Escape too, as settings windows do.
    auto settingsWindow = [this, &runtime](const QString&) -> QWidget* {
        auto* settings =
            new SettingsWindowView(runtime.accountService(), ShellSeams::externalURLOpener(runtime),
                                   Preferences::shared(), KeepAwakeController::shared());
        settings->setReportSaveFailure([runtime = QPointer(&runtime)](const QString& auditText,
                                                                      const QString& userText,
                                                                      const QString& reason) {
            if (runtime)
                runtime->reportSaveFailure(auditText, userText, reason);
        });
        return withWindowKeys(settings, true);
    };
    m_windows.declare({WindowId::settings(), u"설정"_s, std::nullopt, false, {}, settingsWindow});
    SettingsOpener::setShowSettingsWindow([this](std::optional<SettingsOpener::Pane> pane) {
        auto* settings = qobject_cast<SettingsWindowView*>(m_windows.openWindow(WindowId::settings()));
        if (settings && pane)
            settings->showPane(*pane);
    });
}

bool DrovikScenes::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_trayMenu && m_tray) {
        if (event->type() == QEvent::Show) {
            m_pressClosedTrayMenu = false;
        } else if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            const QRect icon = m_tray->geometry();
            m_pressClosedTrayMenu =
                !m_trayMenu->geometry().contains(at) && icon.isValid() && icon.contains(at);
            // Cleared once this round of events is over, so a later click on the icon opens the menu.
            if (m_pressClosedTrayMenu)
                QTimer::singleShot(0, this, [this] { m_pressClosedTrayMenu = false; });
        }
        return false;
    }
    if (event->type() == QEvent::Close) {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && !mayClose(window)) {
            event->ignore();
            return true;
        }
        if (auto* view = qobject_cast<ContentView*>(watched))
            m_mainLooks = view->looks();
    }
    return QObject::eventFilter(watched, event);
}

QStringList DrovikScenes::whatAQuitStops() const
{
    QStringList stops;
    const ScheduleSupervisor& schedules = m_runtime.scheduleSupervisor();
    const int active = activeScheduleCount(schedules, m_runtime.projectService());
    if (schedules.scheduleTickRunning() && active > 0)
        stops << u"활성 반복 작업 %1개가 정해진 시각에 실행되지 않습니다."_s.arg(active);
    if (const qsizetype running = schedules.runningSchedules().size(); running > 0)
        stops << u"지금 실행 중인 반복 작업 %1개가 중단됩니다."_s.arg(running);
    // A turn or a background job the agent runs dies with the quit; a schedule's own session is counted
    // with its schedule.
    const QSet<QUuid> scheduleSessions = schedules.scheduleSessionIds();
    const QList<ProjectChat*> sessions = m_runtime.agentStore()->sessions();
    if (const qsizetype working =
            std::count_if(sessions.cbegin(), sessions.cend(),
                          [&](const ProjectChat* session) {
                              return !scheduleSessions.contains(session->id()) &&
                                     (session->isRunning() || session->hasRunningBackgroundTask());
                          });
        working > 0)
        stops << u"지금 작업 중인 세션 %1개가 중단됩니다."_s.arg(working);
    QStringList links;
    if (m_runtime.messengerBridge().slackConnected())
        links << u"Slack"_s;
    if (m_runtime.messengerBridge().telegramConnected())
        links << u"Telegram"_s;
    if (!links.isEmpty())
        stops << u"%1 연결이 끊겨 원격 메시지를 받지 못합니다."_s.arg(links.join(u"·"_s));
    return stops;
}

bool DrovikScenes::mayClose(QWidget* window)
{
    if (QuitInProgress::closing() || hasTrayIcon() || m_windows.hasVisibleWindow(window))
        return true;
    // Nothing to settle or to ask about: the window goes, and the toolkit's quit after the last window is
    // taken by the quit's owner, which ends at once.
    if (!QuitInProgress::now() && !QuitController::hasEditsToSettle() && whatAQuitStops().isEmpty() &&
        !m_trayLost)
        return true;
    // Otherwise the close is the quit's: the edits of every document and what the quit stops are settled
    // first, and the quit closes the window once it may.
    m_quit->request(QuitController::Road::lastWindow, window);
    return false;
}

bool DrovikScenes::confirmQuit(QWidget* window, QuestionWithdrawal& quitWithdrawal)
{
    const QPointer<QWidget> guarded(window);
    for (;;) {
        if (quitWithdrawal.isWithdrawn())
            return false;
        const QStringList stops = whatAQuitStops();
        // Where the tray went away, closing used to hide vorn in it: the user is told it quits now, even
        // when nothing else stops with it.
        if (stops.isEmpty() && !m_trayLost)
            return true;
        MessageQuestion question;
        question.title = u"Vorn 종료"_s;
        question.text = u"창을 닫으면 Vorn이 종료됩니다."_s;
        question.informativeText =
            (m_trayLost
                 ? u"트레이가 사라져, 창이 모두 닫히면 Vorn이 뒤에서 계속 돌 수 없습니다."_s
                 : u"이 데스크톱에는 트레이가 없어, 창이 모두 닫히면 Vorn이 뒤에서 계속 돌 수 없습니다."_s) +
            (stops.isEmpty() ? QString() : u"\n\n• "_s + stops.join(u"\n• "_s));
        question.textFormat = Qt::PlainText;
        question.icon = QMessageBox::Warning;
        question.buttons = {{u"종료"_s, QMessageBox::DestructiveRole}, {u"취소"_s, QMessageBox::RejectRole}};
        question.defaultButton = 1;
        question.escapeButton = 1;
        // What starts or ends while it asks (a schedule's run, a turn, a link) takes the question back: it is
        // asked again with what a quit stops then, so "종료" never stops what it did not name.
        QuestionWithdrawal withdrawal;
        question.withdrawal = &withdrawal;
        followWhatAQuitStops(withdrawal, stops);
        connect(&quitWithdrawal, &QuestionWithdrawal::withdrawn, &withdrawal, &QuestionWithdrawal::withdraw);
        const int answer = Dialogs::current().ask(guarded, question);
        if (quitWithdrawal.isWithdrawn())
            return false;
        if (!withdrawal.isWithdrawn())
            return answer == 0;
    }
}

void DrovikScenes::followWhatAQuitStops(QuestionWithdrawal& withdrawal, const QStringList& shown)
{
    const auto follow = [this, &withdrawal, shown] {
        if (whatAQuitStops() != shown)
            withdrawal.withdraw();
    };
    ScheduleSupervisor& schedules = m_runtime.scheduleSupervisor();
    for (auto signal : {&ScheduleSupervisor::runningSchedulesChanged, &ScheduleSupervisor::schedulesChanged})
        connect(&schedules, signal, &withdrawal, follow);
    // Each session's turns, a session opened while it asks too.
    AgentSessionStore* store = m_runtime.agentStore();
    auto watched = std::make_shared<QList<QPointer<ProjectChat>>>();
    const auto watchSessions = [store, &withdrawal, follow, watched] {
        for (ProjectChat* session : store->sessions()) {
            if (watched->contains(session))
                continue;
            watched->append(session);
            connect(session, &ProjectChat::isRunningChanged, &withdrawal, follow);
            connect(session, &ProjectChat::backgroundTasksChanged, &withdrawal, follow);
        }
    };
    watchSessions();
    connect(store, &AgentSessionStore::sessionsChanged, &withdrawal, [watchSessions, follow] {
        watchSessions();
        follow();
    });
    MessengerBridge& messengers = m_runtime.messengerBridge();
    connect(&messengers, &MessengerBridge::slackConnectedChanged, &withdrawal, follow);
    connect(&messengers, &MessengerBridge::telegramConnectedChanged, &withdrawal, follow);
}

void DrovikScenes::showMainWindow()
{
    if (QWidget* main = m_windows.openWindow(WindowId::main()))
        main->activateWindow();
}

QWidget* DrovikScenes::withWindowKeys(QWidget* window, bool escapeCloses)
{
    WindowKeys::install(*window, escapeCloses, [this] { showMainWindow(); });
    // The application menu names Ctrl+, for the settings: the key works in every window, not only where
    // that menu sits.
    auto* settings = new QAction(u"설정…"_s, window);
    settings->setShortcut(MenuBarContent::settingsShortcut());
    settings->setShortcutContext(Qt::WindowShortcut);
    connect(settings, &QAction::triggered, window, [] { SettingsOpener::open(std::nullopt); });
    window->addAction(settings);
    window->installEventFilter(this);
    return window;
}

void DrovikScenes::installTrayIcon()
{
    const QIcon icon = applicationIcon();
    QApplication::setWindowIcon(icon);
    Updater::setShared(m_updater);
    m_trayMenu = new MenuBarContent(m_runtime, *m_updater, m_windows);
    m_trayMenu->quitApplication = [this] { m_quit->request(QuitController::Road::menu); };
    const std::function<bool()>& available = trayAvailable();
    m_runtime.trayAvailable = [] {
        const std::function<bool()>& shown = trayAvailable();
        return shown && shown();
    };
    if (!available || !available())
        return;
    m_tray = new QSystemTrayIcon(icon, this);
    m_tray->setToolTip(u"Vorn"_s);
    // A left click opens the same menu as a right click, as a menu-bar item does. Where a menu needs a
    // window of ours to be placed over, the tray's host shows the menu on a right click, and a left click
    // brings the main window.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger)
            return;
        const std::function<bool()>& needWindow = menusNeedAWindow();
        if (needWindow && needWindow())
            showMainWindow();
        else
            popUpTrayMenu();
    });
    m_tray->setContextMenu(m_trayMenu);
    // The press on the icon that closes the open menu reaches the icon too: that click only closes it.
    m_trayMenu->installEventFilter(this);
    m_tray->show();
    m_trayShown = true;
    const std::function<QDBusConnection()>& bus = trayBus();
    auto* presence = new TrayPresence(bus ? bus() : QDBusConnection::sessionBus(), this);
    // Queued: the platform's own tray icon follows the same news first.
    connect(presence, &TrayPresence::changed, this, &DrovikScenes::followTray, Qt::QueuedConnection);
}

void DrovikScenes::followTray()
{
    const std::function<bool()>& available = trayAvailable();
    const bool shown = available && available();
    if (shown == m_trayShown)
        return;
    m_trayShown = shown;
    m_trayLost = m_trayLost || !shown;
    emit trayIconChanged(shown);
    if (!shown && !m_windows.hasVisibleWindow())
        showMainWindow();
}

void DrovikScenes::popUpTrayMenu()
{
    if (std::exchange(m_pressClosedTrayMenu, false) || m_trayMenu->isVisible()) {
        m_trayMenu->hide();
        return;
    }
    const QRect icon = m_tray->geometry();
    m_trayMenu->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
}
