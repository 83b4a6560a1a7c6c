#pragma once
// The local usage record and the maker's web endpoint: the usage store and its roll-up loop, the one-time
// usage notice, the daily version ping and the survey offer. The statistics window shows its store.

#include <core/outreach/SurveyEntry.h>
#include <core/usage/UsageStore.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class Runtime;

class UsageService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds usageRollupInterval{300'000};

    // `runtime` owns the service and outlives it.
    explicit UsageService(Runtime& runtime, QObject* parent = nullptr);
    // Ends the store (and so its worker) while the service that receives its answers is whole.
    ~UsageService() override;

    // The launch steps: the usage store and its notice, then the version ping and the survey offer.
    void start();
    void configureUsageAtLaunch();
    void maybeShowUsageNotice();
    // Where the statistics window is opened from: the tray menu, or the main window's menu on a desktop
    // without a tray.
    static QString usageNoticeBody(bool trayAvailable = true);
    void rollUpUsage();
    void startUsageRollupTick(std::chrono::milliseconds interval = usageRollupInterval);
    bool usageRollupTickRunning() const;
    UsageStore* usageStore() const { return m_usageStore.get(); }
    // Runs `done` on the main thread once the store's file was opened and what was wrong with it (damage,
    // or no file to write) is among the controller's unreadable state files; at once when it is.
    void whenStoreChecked(std::function<void()> done);
    void observeEngagementForVersionPing();
    void sendVersionPingIfNeeded();
    static QString versionPingChannel() { return QStringLiteral("release"); }
    std::optional<QUrl> versionPingEndpoint() const;
    void pollSurveyIfConfigured();
    void presentSurveyIfNeeded(const QList<SurveyEntry>& entries);
    QSet<QString> surveysSeen() const;
    void markSurveySeen(const QString& id);
    void openVetted(const QString& address);
    static QString todayString();
    static QString appVersion();

private:
    QNetworkAccessManager& network();
    void noteStoreProblem(const UsageStore::OpenNotice& notice);
    // A request that got no HTTP answer at all is audited as "`what` skipped" with the error.
    bool unanswered(const QNetworkReply& reply, const QVariant& status, const QString& what);

    Runtime& m_runtime;
    QNetworkAccessManager* m_network = nullptr;
    bool m_engagementObserved = false;
    // Opened by start(); not touched by stop().
    std::unique_ptr<UsageStore> m_usageStore;
    QTimer* m_usageTickTimer = nullptr;
    int m_lastUsageFailureCount = 0;
    bool m_storeChecked = false;
    QList<std::function<void()>> m_afterStoreChecked;
};
