#pragma once
// One temporary home for a whole benchmark run (HOME and the XDG folders point into it), and the small
// writers the long-list benchmarks fill it with.

#include <core/accounts/AIAccount.h>
#include <runtime/schedules/ScheduleEntry.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>
#include <QtGlobal>

namespace BenchHome {

inline QTemporaryDir& home()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/.cache")).toLocal8Bit());
        qunsetenv("CLAUDE_CONFIG_DIR");
        return true;
    }();
    (void)set;
    return dir;
}

inline void writeJson(const QString& path, const QJsonDocument& document)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(document.toJson(QJsonDocument::Compact));
}

// "stem-00042".
inline QString numbered(const QString& stem, int i)
{
    return stem + QStringLiteral("-%1").arg(i, 5, 10, QChar(u'0'));
}

// The `i`th of a long list of daily schedules, on `alias`, their times spread over the day.
inline ScheduleEntry numberedSchedule(int i, const QString& alias, const QDateTime& createdAt)
{
    ScheduleEntry entry;
    entry.id = QUuid::createUuid();
    entry.name = numbered(QStringLiteral("아침 정리"), i);
    entry.alias = alias;
    entry.prompt = QStringLiteral("오늘 바뀐 것을 정리해 줘");
    entry.rule.kind = QStringLiteral("daily");
    entry.rule.hour = i % 24;
    entry.rule.minute = i % 60;
    entry.createdAt = createdAt;
    return entry;
}

// The `i`th of a long list of accounts, each with its own empty folder below `dir`, so each needs a login.
inline AIAccount numberedAccount(const QString& dir, int i)
{
    AIAccount account;
    account.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    account.label = numbered(QStringLiteral("계정"), i);
    account.configDirPath = dir + QStringLiteral("/accounts/") + account.id;
    QDir().mkpath(*account.configDirPath);
    return account;
}

} // namespace BenchHome
