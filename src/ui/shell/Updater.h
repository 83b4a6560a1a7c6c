#pragma once
// The application's one link to updates. On Linux it only checks a configured feed: with no feed it cannot
// check (the menu greys its entries out), and it never downloads or installs. A check the user starts shows
// its outcome in an alert; a background check that finds a newer version announces it through
// `availableVersion`, which the sidebar's banner shows until the user closes it for this update session.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Preferences;
class QTimer;
class UpdateFeedChecker;

class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstBackgroundCheckDelay{60'000};
    static constexpr std::chrono::hours backgroundCheckInterval{24};

    // The feed is the configured one; `currentVersion` empty: the application's version.
    explicit Updater(Preferences& preferences, QObject* parent = nullptr);
    Updater(Preferences& preferences, const std::optional<QUrl>& feed, const QString& currentVersion,
            QObject* parent = nullptr);
    ~Updater() override;

    // The application's one updater, which the main window's banner follows; none until the application
    // sets it (tests that build a main window without it get no banner).
    static Updater* shared();
    static void setShared(Updater* updater);

    bool canCheck() const { return m_canCheck; }
    bool automaticUpdates() const { return m_automaticUpdates; }
    std::optional<QString> availableVersion() const { return m_availableVersion; }
    bool updateDownloaded() const { return m_updateDownloaded; }
    bool feedConfigured() const { return m_checker != nullptr; }
    // Why nothing can be checked, for the menu's tooltip; empty while checking is possible.
    QString cannotCheckReason() const;
    QUrl whatsNewURL() const;

    // The check the user starts; its outcome is presented whatever it is.
    void checkForUpdates();
    // The check the schedule starts; only a newer version is announced (through the banner).
    void checkInBackground();
    void setAutomaticUpdates(bool on);
    void dismissBanner();
    void openWhatsNew();

    // Seam: the browser. Tests answer it in advance.
    std::function<void(const QUrl&)> openURL;

signals:
    void canCheckChanged();
    void automaticUpdatesChanged();
    void availableVersionChanged();
    void updateDownloadedChanged();

private:
    enum class Stage { notDownloaded, downloaded, installing };

    void runCheck(bool userInitiated);
    void finishCheck(bool userInitiated, const std::optional<QString>& newer, const QString& failure);
    // The framework's user-interface callbacks, in the order an update session sees them.
    bool supportsGentleScheduledUpdateReminders() const { return true; }
    bool shouldHandleShowingScheduledUpdate() const { return false; }
    void willHandleShowingUpdate(bool handleShowingUpdate, const QString& displayVersion, Stage stage);
    void willFinishUpdateSession();
    void present(const QString& title, const QString& text);
    void refreshCanCheck();
    void armBackgroundChecks();

    Preferences& m_preferences;
    QString m_currentVersion;
    UpdateFeedChecker* m_checker = nullptr;
    QTimer* m_backgroundTimer = nullptr;
    bool m_canCheck = false;
    bool m_automaticUpdates = false;
    std::optional<QString> m_availableVersion;
    bool m_updateDownloaded = false;
    bool m_bannerDismissed = false;
    bool m_sessionOpen = false;
};
