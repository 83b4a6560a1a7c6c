#include "Updater.h"

#include <core/outreach/VersionCompare.h>
#include <core/prefs/Preferences.h>
#include <core/text/KoreanParticle.h>
#include <platform/UpdateFeed.h>
#include <ui/kit/Dialogs.h>

#include <platform/ExternalOpen.h>

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QPointer<Updater>& sharedSlot()
{
    static QPointer<Updater> slot;
    return slot;
}

} // namespace

Updater::Updater(Preferences& preferences, QObject* parent)
    : Updater(preferences, UpdateFeed::configuredFeed(preferences), QString(), parent)
{}

Updater::Updater(Preferences& preferences, const std::optional<QUrl>& feed, const QString& currentVersion,
                 QObject* parent)
    : QObject(parent), m_preferences(preferences),
      m_currentVersion(currentVersion.isEmpty() ? QCoreApplication::applicationVersion() : currentVersion)
{
    if (feed)
        m_checker = new UpdateFeedChecker(*feed, this);
    refreshCanCheck();
    // Automatic checks are on until the user turns them off, as with the desktop's own updaters.
    m_automaticUpdates = m_preferences.boolean(UpdateFeed::automaticChecksKey(), true);
    armBackgroundChecks();
}

Updater::~Updater() = default;

Updater* Updater::shared()
{
    return sharedSlot();
}

void Updater::setShared(Updater* updater)
{
    sharedSlot() = updater;
}

QString Updater::cannotCheckReason() const
{
    if (!m_checker)
        return u"업데이트 피드가 설정되지 않아 업데이트를 확인할 수 없습니다"_s;
    if (m_checker->isChecking())
        return u"업데이트를 확인하는 중입니다"_s;
    return {};
}

QUrl Updater::whatsNewURL() const
{
    return m_checker ? UpdateFeed::changelogURL(m_checker->feed()) : QUrl();
}

void Updater::checkForUpdates()
{
    runCheck(true);
}

void Updater::checkInBackground()
{
    runCheck(false);
}

void Updater::runCheck(bool userInitiated)
{
    if (!m_checker) {
        // Not an error: this installation has no feed to read.
        if (userInitiated)
            present(u"업데이트 확인"_s, cannotCheckReason());
        return;
    }
    QPointer<Updater> self(this);
    const bool started =
        m_checker->check([self, userInitiated](const std::expected<QString, QString>& result) {
            if (!self)
                return;
            self->refreshCanCheck();
            if (!result) {
                self->finishCheck(userInitiated, std::nullopt, result.error());
                return;
            }
            const bool newer = !VersionCompare::atLeast(self->m_currentVersion, *result);
            self->finishCheck(userInitiated, newer ? std::optional<QString>(*result) : std::nullopt, {});
        });
    if (started)
        refreshCanCheck();
}

void Updater::finishCheck(bool userInitiated, const std::optional<QString>& newer, const QString& failure)
{
    if (!userInitiated) {
        // A failed background check says nothing and leaves the session as it is.
        if (!failure.isEmpty())
            return;
        if (newer) {
            m_sessionOpen = true;
            willHandleShowingUpdate(shouldHandleShowingScheduledUpdate(), *newer, Stage::notDownloaded);
        } else if (m_sessionOpen) {
            m_sessionOpen = false;
            willFinishUpdateSession();
        }
        return;
    }
    if (!failure.isEmpty()) {
        present(u"업데이트 확인"_s, u"업데이트를 확인하지 못했습니다: "_s + failure);
        return;
    }
    if (newer) {
        willHandleShowingUpdate(true, *newer, Stage::notDownloaded);
        present(u"업데이트 확인"_s,
                u"새 버전 %1 쓸 수 있습니다(지금 버전 %2). 이 앱은 업데이트를 내려받거나 설치하지 "
                u"않습니다: 설치한 경로(패키지 관리자 등)로 업데이트하세요."_s.arg(
                    KoreanParticle::join(*newer, KoreanParticle::Particle::reul), m_currentVersion));
    } else {
        present(u"업데이트 확인"_s, u"지금 버전 %1 최신입니다."_s.arg(KoreanParticle::join(
                                        m_currentVersion, KoreanParticle::Particle::ga)));
    }
    // The user has seen the outcome: this update session is over.
    m_sessionOpen = false;
    willFinishUpdateSession();
}

void Updater::willHandleShowingUpdate(bool handleShowingUpdate, const QString& displayVersion, Stage stage)
{
    if (handleShowingUpdate || m_bannerDismissed)
        return;
    const bool downloaded = stage == Stage::downloaded;
    if (m_availableVersion != displayVersion) {
        m_availableVersion = displayVersion;
        emit availableVersionChanged();
    }
    if (m_updateDownloaded != downloaded) {
        m_updateDownloaded = downloaded;
        emit updateDownloadedChanged();
    }
}

void Updater::willFinishUpdateSession()
{
    m_bannerDismissed = false;
    if (m_availableVersion) {
        m_availableVersion.reset();
        emit availableVersionChanged();
    }
}

void Updater::setAutomaticUpdates(bool on)
{
    m_preferences.setBoolean(UpdateFeed::automaticChecksKey(), on);
    // Kept beside the checks, as the two switch together; nothing is ever downloaded on this platform.
    m_preferences.setBoolean(UpdateFeed::automaticDownloadsKey(), on);
    if (m_automaticUpdates != on) {
        m_automaticUpdates = on;
        emit automaticUpdatesChanged();
    }
    armBackgroundChecks();
}

void Updater::dismissBanner()
{
    m_bannerDismissed = true;
    if (m_availableVersion) {
        m_availableVersion.reset();
        emit availableVersionChanged();
    }
}

void Updater::openWhatsNew()
{
    const QUrl url = whatsNewURL();
    if (!url.isValid())
        return;
    if (openURL)
        openURL(url);
    else
        ExternalOpen::open(url);
}

void Updater::present(const QString& title, const QString& text)
{
    MessageQuestion question;
    question.title = title;
    question.textFormat = Qt::PlainText;
    question.text = text;
    Dialogs::current().ask(nullptr, question);
}

void Updater::refreshCanCheck()
{
    const bool can = m_checker && !m_checker->isChecking();
    if (can == m_canCheck)
        return;
    m_canCheck = can;
    emit canCheckChanged();
}

void Updater::armBackgroundChecks()
{
    if (!m_checker || !m_automaticUpdates) {
        delete m_backgroundTimer;
        m_backgroundTimer = nullptr;
        return;
    }
    if (m_backgroundTimer)
        return;
    m_backgroundTimer = new QTimer(this);
    m_backgroundTimer->setSingleShot(true);
    connect(m_backgroundTimer, &QTimer::timeout, this, [this] {
        checkInBackground();
        m_backgroundTimer->start(backgroundCheckInterval);
    });
    m_backgroundTimer->start(firstBackgroundCheckDelay);
}
