// The usage service's duties around the local usage store and the maker's web endpoint: the hourly
// roll-up, the one-time usage notice, the daily version ping and the survey offer.

#include "runtime/UsageService.h"

#include "runtime/Runtime.h"

#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>
#include <core/outreach/Survey.h>
#include <core/outreach/SurveyGate.h>
#include <core/outreach/SurveyURL.h>
#include <core/outreach/VersionPing.h>
#include <core/prefs/Preferences.h>
#include <core/process/Clock.h>
#include <core/storage/AppPaths.h>
#include <core/text/KoreanParticle.h>
#include <core/usage/EngagementMarker.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRecorder.h>
#include <core/usage/UsageStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Ten seconds. A ping given up before any status arrived is audited by unanswered() as skipped,
// and the day still counts as attempted.
constexpr int kVersionPingTimeoutMs = 10'000;

QString lastAttemptDayKey()
{
    return u"drovik.versionPing.lastAttemptDay"_s;
}

QString lastActiveSentDayKey()
{
    return u"vorn.versionPing.lastActiveSentDay"_s;
}

// The machine's own architecture ("x86_64", "arm64", ...), not a fixed name.
QString architecture()
{
    return QSysInfo::currentCpuArchitecture();
}

} // namespace

UsageService::UsageService(Runtime& runtime, QObject* parent) : QObject(parent), m_runtime(runtime) {}

UsageService::~UsageService()
{
    // The recorder must not write into a store that goes away with the service.
    if (m_usageStore && UsageRecorder::store() == m_usageStore.get())
        UsageRecorder::setStore(nullptr);
    // Its worker may still hand answers to this service: end it while the service is whole.
    m_usageStore.reset();
}

bool UsageService::unanswered(const QNetworkReply& reply, const QVariant& status, const QString& what)
{
    // Qt reports an error for a status such as 404 too, but that is an answer: the result is false
    // and the caller judges the status itself. Only an error without a status, such as a refused
    // connection or a timeout, is audited here.
    if (reply.error() == QNetworkReply::NoError || status.isValid())
        return false;
    m_runtime.auditLogger().log(AuditEvent::info(what + u" skipped: "_s + reply.errorString()));
    return true;
}

QNetworkAccessManager& UsageService::network()
{
    // Created at the first request, so a start with neither endpoint configured makes no manager.
    // As a child of the service it ends with it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

// --- Usage store ---------------------------------------------------------------------------------------

void UsageService::start()
{
    configureUsageAtLaunch();
    observeEngagementForVersionPing();
    sendVersionPingIfNeeded();
    pollSurveyIfConfigured();
}

void UsageService::configureUsageAtLaunch()
{
    // The assignment below destroys the previous store, so the recorder has to let go of it first
    // or it would keep a dangling pointer. On the first call there is no previous store and this
    // changes nothing.
    if (UsageRecorder::store() == m_usageStore.get())
        UsageRecorder::setStore(nullptr);
    // Opening, pruning and the first roll-up read and write the database: all on the store's worker, whose
    // answers come back to the main thread. The service ends its store (and so the worker) before
    // itself, and a store replaced here finishes its work first, so no answer outlives its receiver.
    // The file is opened once the first window has drawn; what is recorded meanwhile waits in the queue.
    m_usageStore = std::make_unique<UsageStore>(UsageStore::defaultURL(), UsageStore::Opening::whenReleased);
    // Queued on the controller, which outlives this service.
    m_runtime.afterStartupHolds([weak = QPointer<UsageService>(this), store = m_usageStore.get()] {
        // The service may have been configured again before the holds ended. The raw pointer is
        // therefore only compared with the current store, and used once it is known to be that
        // one.
        if (weak && weak->m_usageStore.get() == store)
            store->release();
    });
    UsageRecorder::setStore(m_usageStore.get());
    // A replaced store needs its own check: callbacks handed to whenStoreChecked() from here on
    // wait for the new file, even if the old one had been checked.
    m_storeChecked = false;
    m_usageStore->whenOpen([this, store = m_usageStore.get()](std::optional<QString> error) {
        // On the worker, after the open: what it found is settled there.
        const std::optional<UsageStore::OpenNotice> notice = store->openNotice();
        // The audit log, the flag and the waiting list belong to the main thread, so the worker
        // passes on copies of the error and the notice and touches none of them itself.
        QMetaObject::invokeMethod(
            this,
            [this, error, notice] {
                if (error)
                    m_runtime.auditLogger().log(AuditEvent::systemError(u"usage store: "_s + *error));
                if (notice)
                    noteStoreProblem(*notice);
                // Set after a failed open as well, so waiting callers are released either way. It
                // comes before the loop so that a callback calling whenStoreChecked() again runs
                // at once; the exchange empties the list first, so each callback runs once and the
                // list is not changed while it is walked.
                m_storeChecked = true;
                for (const std::function<void()>& each : std::exchange(m_afterStoreChecked, {}))
                    each();
            },
            Qt::QueuedConnection);
    });

    // Only names that FeatureSignal still lists are kept. Removing a signal from that list, or
    // changing its raw value, therefore deletes its stored rows at the next launch.
    QSet<QString> keep;
    for (const FeatureSignal& signal : FeatureSignal::allCases())
        keep.insert(signal.rawValue());
    m_usageStore->pruneNames(keep, [this](int pruned) {
        if (pruned < 1)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, pruned] {
                m_runtime.auditLogger().log(AuditEvent::systemError(u"usage store: 알 수 없는 이름 "_s +
                                                                    QString::number(pruned) + u"행 정리"_s));
            },
            Qt::QueuedConnection);
    });

    // This must follow setStore(), so that the launch is recorded in the new store. It does not
    // wait for the file to open: the record stays queued until the store is released.
    UsageRecorder::record(FeatureSignal::appLaunched, m_runtime.preferences());
    rollUpUsage();
    startUsageRollupTick();

    // After the rest of start-up, so the alert does not hold up the launch.
    QTimer::singleShot(0, this, &UsageService::maybeShowUsageNotice);
}

// Turns what the open found into a message for the user, in one of three forms: another program's
// database moved aside, a damaged file moved aside, or no copy at all, which means that nothing is
// recorded in this run. The first two also write an audit line here; for the third, only an error
// reported by the open itself is audited, in configureUsageAtLaunch().
void UsageService::noteStoreProblem(const UsageStore::OpenNotice& notice)
{
    const QString name = QFileInfo(UsageStore::defaultURL()).fileName();
    if (notice.setAsideCopy && notice.fault == UsageStore::Fault::foreign) {
        // Sound, but not the store's: said as such, without the advice that goes with a damaged file.
        const QString copy = QFileInfo(*notice.setAsideCopy).fileName();
        // The form of the Korean particle depends on how the file name ends, so it is joined to
        // the name by KoreanParticle and not written into the text.
        m_runtime.auditLogger().log(AuditEvent::systemError(
            u"usage store: "_s + name + u" 다른 데이터베이스("_s + notice.problem + u") — "_s +
            KoreanParticle::join(copy, KoreanParticle::Particle::ro) + u" 옮기고 새로 시작"_s));
        m_runtime.noteUnreadableStateFile(
            name, u"사용 기록 파일이 아닌 다른 데이터베이스입니다 — "_s + notice.problem,
            u"그 파일은 같은 폴더의 "_s + KoreanParticle::join(copy, KoreanParticle::Particle::ro) +
                u" 옮겨 두고 새 기록을 시작했습니다."_s,
            Runtime::StateFileProblem::setAside);
        return;
    }
    if (notice.setAsideCopy) {
        const QString copy = QFileInfo(*notice.setAsideCopy).fileName();
        m_runtime.auditLogger().log(AuditEvent::systemError(
            u"usage store: "_s + name + u" 손상("_s + notice.problem + u") — "_s +
            KoreanParticle::join(copy, KoreanParticle::Particle::ro) + u" 옮기고 새로 시작"_s));
        m_runtime.noteUnreadableStateFile(name, u"사용 기록 파일이 손상되었습니다 — "_s + notice.problem,
                                          u"손상된 파일은 같은 폴더의 "_s +
                                              KoreanParticle::join(copy, KoreanParticle::Particle::ro) +
                                              u" 옮겨 두고 새 기록을 시작했습니다."_s,
                                          Runtime::StateFileProblem::setAside);
        return;
    }
    m_runtime.noteUnreadableStateFile(name, u"사용 기록 파일을 쓸 수 없습니다 — "_s + notice.problem,
                                      u"이번 실행에서는 사용 기록을 남기지 않습니다."_s,
                                      Runtime::StateFileProblem::unwritable);
}

void UsageService::whenStoreChecked(std::function<void()> done)
{
    // With no store there is no check to wait for, so the callback runs at once instead of staying
    // in the list. There is no lock: call this on the main thread, where the list is emptied.
    if (m_storeChecked || !m_usageStore)
        done();
    else
        m_afterStoreChecked.append(std::move(done));
}

QString UsageService::usageNoticeBody(bool trayAvailable)
{
    const QString where = trayAvailable ? u"트레이 메뉴의"_s : u"메인 창 툴바 오른쪽 \"앱 메뉴\"(⋯)의"_s;
    // The number of events is read from FeatureSignal, so the notice stays in step with the list.
    // The rest of the text states what is recorded and where it is kept, and has to be changed by
    // hand when that changes.
    return u"Vorn은 어떤 기능을 얼마나 쓰는지 기록합니다. 남는 것은 미리 정해진 "_s +
           QString::number(FeatureSignal::allCases().size()) +
           u"개의 이벤트 이름·시각·앱 버전뿐이고, 명령 내용·파일 경로·이슈 제목·프로젝트 이름·토큰은 "
           u"기록하지 "
           u"않습니다.\n"
           u"(버전을 함께 남기는 이유: 기능은 버전마다 생기고 사라져서, 버전이 없으면 '안 썼다'와 '그 버전엔 "
           u"없었다'가 구별되지 않습니다.)\n\n"
           u"이 기록은 **이 컴퓨터의 파일에만** 저장되며 지금은 밖으로 전송하지 않습니다. "_s +
           where + u" \"내 사용 통계\"에서 무엇이 얼마나 쌓였는지 직접 확인할 수 있습니다."_s;
}

void UsageService::maybeShowUsageNotice()
{
    // The marker is written before the alert opens, so a program ended while the alert is showing
    // does not show it again. The result of the write is ignored: if it fails, the next launch
    // finds no marker and shows the notice once more.
    if (m_runtime.secrets().read(u"VORN_TELEMETRY_NOTICE_SHOWN"_s) == u"1"_s)
        return;
    (void)m_runtime.writableSecrets().upsert(u"VORN_TELEMETRY_NOTICE_SHOWN"_s, u"1"_s);
    // A secrets file with lines that were no text was written by an earlier start, which showed the notice;
    // its marker may have been among those lines.
    if (m_runtime.secretLinesSetAside())
        return;
    // A controller that does not say whether it has a tray is taken to have one, and one that
    // cannot present alerts shows nothing.
    if (m_runtime.presentAlert)
        m_runtime.presentAlert(u"사용 기록"_s,
                               usageNoticeBody(!m_runtime.trayAvailable || m_runtime.trayAvailable()),
                               {u"확인"_s});
}

void UsageService::rollUpUsage()
{
    if (!m_usageStore)
        return;
    UsageStore* store = m_usageStore.get();
    // The callback uses the raw pointer on the store's own worker, which ends before the store
    // does, so the pointer is still good there.
    store->rollUp(Clock::now(), [this, store](int) {
        // On the worker, after the roll-up: the store's failure state is settled there.
        const std::optional<QString> error = store->lastError();
        const int failures = store->failureCount();
        if (!error)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, error, failures] {
                // The last error stays readable after the roll-up that caused it, so the count
                // tells old from new. If the count was 3 and is still 3 at the next tick, nothing
                // is written; at 4 the error is audited again.
                if (failures == m_lastUsageFailureCount)
                    return;
                m_lastUsageFailureCount = failures;
                m_runtime.auditLogger().log(AuditEvent::systemError(u"usage rollup: "_s + *error));
            },
            Qt::QueuedConnection);
    });
}

void UsageService::startUsageRollupTick(std::chrono::milliseconds interval)
{
    // Starting again replaces the timer, so two ticks never run side by side and a new interval
    // takes effect from now. Deleting null on the first call is harmless.
    delete m_usageTickTimer;
    // A child of the service: it ends with the controller, never with stop().
    m_usageTickTimer = new QTimer(this);
    // Qt's default coarse timer may be off by 5 percent, which is 15 seconds on the default
    // 300'000 ms.
    m_usageTickTimer->setTimerType(Qt::PreciseTimer);
    m_usageTickTimer->setInterval(interval);
    connect(m_usageTickTimer, &QTimer::timeout, this, &UsageService::rollUpUsage);
    m_usageTickTimer->start();
}

bool UsageService::usageRollupTickRunning() const
{
    return m_usageTickTimer && m_usageTickTimer->isActive();
}

// --- Version ping -------------------------------------------------------------------------------------

void UsageService::observeEngagementForVersionPing()
{
    // A second connection would call sendVersionPingIfNeeded() twice for one signal, so repeated
    // calls of start() must not add one.
    if (m_engagementObserved)
        return;
    m_engagementObserved = true;
    connect(&EngagementMarker::center(), &EngagementMarker::becameActiveToday, this,
            &UsageService::sendVersionPingIfNeeded);
}

std::optional<QUrl> UsageService::versionPingEndpoint() const
{
    return VersionPing::configuredEndpoint(m_runtime.preferences());
}

// Called at launch and again when the user becomes active. The two day keys in the preferences
// decide whether this call sends: one holds the last day of any attempt, the other the last day
// sent as active.
void UsageService::sendVersionPingIfNeeded()
{
    const std::optional<QUrl> endpoint = versionPingEndpoint();
    if (!endpoint || !endpoint->isValid())
        return;
    Preferences& prefs = m_runtime.preferences();
    // The day is counted in UTC, so it changes at the same moment everywhere and not at local
    // midnight.
    const QString today = VersionPing::utcDay(Clock::now());
    const bool active = EngagementMarker::isActiveToday(prefs, today);
    const QString attemptDay = prefs.string(lastAttemptDayKey());
    const QString activeSentDay = prefs.string(lastActiveSentDayKey());
    const bool attempted = !attemptDay.isEmpty() && attemptDay == today;
    const bool activeSent = !activeSentDay.isEmpty() && activeSentDay == today;
    // One UTC day carries at most two pings. A launch before any activity sends active=false; the
    // first activity sends a second with active=true, since activeSent is still false; after that
    // both keys hold today and every call returns here. If the first ping is already active, it is
    // the only one.
    if (attempted && (!active || activeSent))
        return;

    const QString installId =
        VersionPing::installID(prefs, QDir(AppPaths::appSupportDir()).filePath(u"install-id"_s));
    const std::optional<QString> version = VersionPing::validVersion(VersionPing::currentVersion());
    // This returns before the day keys are written, so a call later the same day tries again.
    if (!VersionPing::isUUID(installId) || !version)
        return;

    QJsonObject body{{u"install_id"_s, installId},
                     {u"version"_s, *version},
                     {u"channel"_s, versionPingChannel()},
                     {u"active"_s, active ? u"true"_s : u"false"_s},
                     {u"arch"_s, architecture()}};
    // The OS version is optional: without a valid one the field is left out and the ping is still
    // sent.
    if (const auto os = VersionPing::validOSVersion(VersionPing::currentOSVersion()))
        body.insert(u"os_version"_s, *os);

    // Marked before the request and not on its answer, so a failed or rejected ping is not
    // repeated that day and a second call cannot send the same one while the first is under way.
    prefs.setString(lastAttemptDayKey(), today);
    if (active)
        prefs.setString(lastActiveSentDayKey(), today);

    QNetworkRequest request(*endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setTransferTimeout(kVersionPingTimeoutMs);
    QNetworkReply* reply = network().post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Only the host goes into the audit line for a rejected ping, not the whole address.
    const QString host = endpoint->host().isEmpty() ? u"?"_s : endpoint->host();
    connect(reply, &QNetworkReply::finished, this, [this, reply, active, host] {
        reply->deleteLater();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (unanswered(*reply, statusAttribute, u"version ping"_s))
            return;
        // A reply without an error can still lack an HTTP status; it counts as 0 and is audited as
        // rejected.
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        if (status >= 200 && status <= 299)
            m_runtime.auditLogger().log(AuditEvent::info(u"version ping sent ("_s + QString::number(status) +
                                                         u") — active="_s +
                                                         (active ? u"true"_s : u"false"_s)));
        else
            m_runtime.auditLogger().log(AuditEvent::systemError(u"version ping rejected (HTTP "_s +
                                                                QString::number(status) + u") — "_s + host));
    });
}

// --- Survey -----------------------------------------------------------------------------------------------

void UsageService::pollSurveyIfConfigured()
{
    const std::optional<QUrl> feed = Survey::pointerURL(m_runtime.preferences());
    if (!feed || !feed->isValid())
        return;
    QNetworkReply* reply = network().get(QNetworkRequest(*feed));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (unanswered(*reply, statusAttribute, u"survey poll"_s))
            return;
        // Stricter than the ping, which accepts 200 to 299: only a 200 is read as a feed. Other
        // statuses end here without an audit line.
        if (!statusAttribute.isValid() || statusAttribute.toInt() != 200)
            return;
        const auto entries = SurveyEntry::decodeFeed(reply->readAll());
        if (!entries) {
            m_runtime.auditLogger().log(AuditEvent::info(u"survey poll skipped: "_s + entries.error()));
            return;
        }
        presentSurveyIfNeeded(*entries);
    });
}

void UsageService::presentSurveyIfNeeded(const QList<SurveyEntry>& entries)
{
    const std::optional<QUrl> feed = Survey::pointerURL(m_runtime.preferences());
    // The host of the configured feed is handed to the gate when an entry is picked, and
    // openVetted() works it out again to check the address before opening it.
    const std::optional<QString> siteHost = feed ? std::optional<QString>(feed->host()) : std::nullopt;
    const std::optional<SurveyEntry> entry =
        SurveyGate::pick(entries, surveysSeen(), todayString(), appVersion(), siteHost);
    // Without a way to ask, nothing is marked as seen, so the survey can still be offered later.
    if (!entry || !m_runtime.presentAlert)
        return;
    const QString title = entry->title.isEmpty() ? u"Vorn 설문"_s : entry->title;
    const int choice = m_runtime.presentAlert(
        title, u"잠깐 의견을 들려주실 수 있을까요? ‘지금 참여’를 누르면 짧은 설문이 열립니다."_s,
        {u"지금 참여"_s, u"나중에"_s, u"다시 안 보기"_s});
    // The index follows the order of the buttons above: 0 opens the survey and marks it, 2 only
    // marks it. 1, the "later" button, stores nothing, so the same entry can come up again at the
    // next poll.
    if (choice == 0) {
        openVetted(entry->url);
        markSurveySeen(entry->id);
    } else if (choice == 2) {
        markSurveySeen(entry->id);
    }
}

QSet<QString> UsageService::surveysSeen() const
{
    const std::optional<QString> seen = m_runtime.secrets().read(u"VORN_SURVEYS_SEEN"_s);
    if (!seen || seen->isEmpty())
        return {};
    // The ids are kept as one comma-separated string; empty parts are dropped, so "a,,b" gives a
    // and b.
    const QStringList ids = seen->split(u',', Qt::SkipEmptyParts);
    return QSet<QString>(ids.begin(), ids.end());
}

void UsageService::markSurveySeen(const QString& id)
{
    QSet<QString> seen = surveysSeen();
    seen.insert(id);
    QStringList ids(seen.begin(), seen.end());
    // A QSet has no fixed order; sorting gives the same text for the same ids.
    ids.sort();
    (void)m_runtime.writableSecrets().upsert(u"VORN_SURVEYS_SEEN"_s, ids.join(u','));
}

void UsageService::openVetted(const QString& address)
{
    const std::optional<QUrl> feed = Survey::pointerURL(m_runtime.preferences());
    const std::optional<QString> siteHost = feed ? std::optional<QString>(feed->host()) : std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    // The address comes from the downloaded feed, so it is checked here again just before it is
    // opened. Strict parsing makes a malformed address invalid instead of repairing it, and a
    // refused one is audited and not opened.
    if (!SurveyURL::isAllowed(address, siteHost) || !url.isValid()) {
        m_runtime.auditLogger().log(
            AuditEvent::systemError(u"차단: allowlist 밖 URL 열기 시도 — "_s + address));
        return;
    }
    m_runtime.openExternally(url);
}

QString UsageService::todayString()
{
    // The date is the local one, unlike the UTC day of the ping. The fixed locale keeps the digits
    // the same whatever language the system uses, giving for example "2024-03-09".
    return QLocale(u"en_US_POSIX"_s).toString(Clock::now().toLocalTime().date(), u"yyyy-MM-dd"_s);
}

QString UsageService::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // An application that has set no version counts as "0.0.0", so the survey gate always gets a
    // version to compare.
    return version.isEmpty() ? u"0.0.0"_s : version;
}
