#pragma once
// Holds one idle-sleep inhibitor while the keep-awake preference is on and at least one agent session runs.

#include "core/prefs/IdleSleepInhibitor.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class Preferences;

class KeepAwakeController : public QObject {
    Q_OBJECT
public:
    // Follows `preferences` (a change of the keep-awake key reconciles at once).
    explicit KeepAwakeController(Preferences& preferences, QObject* parent = nullptr);
    ~KeepAwakeController() override;

    // Over the shared preferences; holds nothing until the application installs an inhibitor.
    static KeepAwakeController& shared();

    static QString preferenceKey() { return QStringLiteral("drovik.keepAwake"); }
    static QString reason() { return QStringLiteral("drovik: 인앱 에이전트 세션 실행 중"); }

    // Replaces the inhibitor, letting go of anything the old one held.
    void setInhibitor(std::unique_ptr<IdleSleepInhibitor> inhibitor);

    void sessionStarted();
    void sessionEnded();
    void reconcile();

    int runningCount() const { return m_runningCount; }
    bool isHolding() const { return m_holding; }
    // Why keep-awake cannot work on this computer, in Korean, once the inhibitor found nothing to hold idle
    // sleep off with; none while it can or before it knows.
    const std::optional<QString>& unavailableReason() const { return m_unavailable; }

signals:
    void availabilityChanged();

private:
    Preferences& m_preferences;
    std::unique_ptr<IdleSleepInhibitor> m_inhibitor;
    int m_runningCount = 0;
    bool m_holding = false;
    std::optional<QString> m_unavailable;
};
