#pragma once
// Remembers the last UTC day on which the user did something engaging, and announces the first such
// action of each day in-process (the controller then sends the day's second version ping).

#include <QObject>
#include <QString>

class Preferences;

class EngagementMarker : public QObject {
    Q_OBJECT
public:
    static QString lastActiveDayKey() { return QStringLiteral("vorn.engagement.lastActiveDay"); }
    // The name of the announcement, for the audit and for readers of the design.
    static QString becameActiveTodayName() { return QStringLiteral("vorn.engagement.becameActiveToday"); }

    // The process-wide announcer; connect to `becameActiveToday` on it.
    static EngagementMarker& center();

    // Stores `day` when it is new and then, with `notify`, announces it.
    static void mark(const QString& day, Preferences& preferences, bool notify);
    static bool isActiveToday(const Preferences& preferences, const QString& today);

signals:
    void becameActiveToday();

private:
    EngagementMarker() = default;
};
