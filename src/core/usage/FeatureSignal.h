/*
 * Wraps two plain enums, the signal and the surface it is grouped under, in small value types that
 * can be copied, compared and hashed. Code passes the enumerators around, while names, questions
 * and surfaces are looked up from the enum value when asked for. fromRawValue() turns stored text
 * back into a value and gives nullopt for text it does not know.
 */
#pragma once
// The closed list of feature-usage events, each with its stored name, the question its count answers,
// and the surface the statistics window groups it under.

#include <QList>
#include <QString>
#include <optional>

class FeatureSignal {
public:
    // The order is data: it indexes the table of names, and each surface owns one unbroken run of
    // cases.
    enum Case {
        appLaunched,
        sessionStarted,
        sessionResumed,
        messageSent,
        turnInterrupted,
        permissionApproved,
        permissionDenied,
        toolActivityExpanded,
        issueWindowOpened,
        issueTrackingStarted,
        issueCreated,
        issueStatusChanged,
        issueHandedToSession,
        issueBoardSynced,
        issueGraphOpened,
        issueKanbanOpened,
        issueDetailOpened,
        issueOpenedFromChat,
        scheduleWindowOpened,
        scheduleSaved,
        scheduleRemoved,
        scheduleRunManual,
        scheduleRunStarted,
        versionWindowOpened,
        versionActionUsed,
        resumePanelOpened,
        backgroundPanelOpened,
        composerAutocompleteUsed,
        composerAttachmentAdded,
        projectAdded,
        projectRemoved,
        accountSwitched
    };

    class Surface {
    public:
        enum Case { session, issues, schedules, version, composer, setup };
        // Not explicit, so an enumerator can be returned or passed where a Surface is expected.
        constexpr Surface(Case c) : m_case(c) {}
        static const QList<Surface>& allCases();
        static std::optional<Surface> fromRawValue(const QString& raw);
        Case value() const { return m_case; }
        // The Korean label of the statistics window.
        QString rawValue() const;
        bool operator==(const Surface&) const = default;

    private:
        Case m_case;
    };

    constexpr FeatureSignal(Case c) : m_case(c) {}

    static const QList<FeatureSignal>& allCases();
    static std::optional<FeatureSignal> fromRawValue(const QString& raw);

    Case value() const { return m_case; }
    QString rawValue() const;
    QString question() const;
    Surface surface() const;

    bool operator==(const FeatureSignal&) const = default;

private:
    Case m_case;
};

// In the same namespace as the classes, so that QHash and QSet find them by argument-dependent
// lookup.
size_t qHash(FeatureSignal signal, size_t seed = 0) noexcept;
size_t qHash(FeatureSignal::Surface surface, size_t seed = 0) noexcept;
