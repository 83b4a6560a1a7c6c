/*
 * Turns the stored preference and a count of running sessions into acquire and release calls on
 * one inhibitor. A change to either input ends in reconcile(), which acts only when the wanted
 * state differs from m_holding. Availability flows the other way, from the inhibitor's callback to
 * a signal.
 */
#include "core/prefs/KeepAwakeController.h"

#include "core/prefs/Preferences.h"

#include <algorithm>

KeepAwakeController::KeepAwakeController(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == preferenceKey())
            reconcile();
    });
}

KeepAwakeController::~KeepAwakeController()
{
    if (m_holding && m_inhibitor)
        m_inhibitor->release();
}

KeepAwakeController& KeepAwakeController::shared()
{
    static KeepAwakeController* instance = new KeepAwakeController(Preferences::shared());
    return *instance;
}

void KeepAwakeController::setInhibitor(std::unique_ptr<IdleSleepInhibitor> inhibitor)
{
    if (m_holding && m_inhibitor)
        m_inhibitor->release();
    // Cleared so that reconcile() below acquires on the new inhibitor when sessions are already
    // running.
    m_holding = false;
    m_inhibitor = std::move(inhibitor);
    if (m_unavailable) {
        m_unavailable.reset();
        emit availabilityChanged();
    }
    if (m_inhibitor) {
        // Set before probe(), so an answer given during that call is not missed.
        m_inhibitor->onAvailability = [this](const std::optional<QString>& unavailable) {
            if (unavailable == m_unavailable)
                return;
            m_unavailable = unavailable;
            emit availabilityChanged();
        };
        m_inhibitor->probe();
    }
    reconcile();
}

void KeepAwakeController::sessionStarted()
{
    ++m_runningCount;
    reconcile();
}

void KeepAwakeController::sessionEnded()
{
    // An unmatched end stays at 0; at -1, the next start would reach only 0 and hold nothing.
    m_runningCount = std::max(m_runningCount - 1, 0);
    reconcile();
}

void KeepAwakeController::reconcile()
{
    const bool wanted = m_preferences.boolean(preferenceKey(), false) && m_runningCount >= 1;
    if (wanted == m_holding || !m_inhibitor)
        return;
    if (wanted)
        m_inhibitor->acquire(reason());
    else
        m_inhibitor->release();
    m_holding = wanted;
}
