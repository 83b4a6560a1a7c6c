#include "TempHome.h"

#include "OwnFileCalls.h"

#include <core/process/ChildProcess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempHome::TempHome()
{
    m_savedCwd = QDir::currentPath();
    setEnv("HOME", path().toLocal8Bit());
    setEnv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    setEnv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    setEnv("XDG_CACHE_HOME", cacheHome().toLocal8Bit());
    setEnv("VORN_SECRETS_FILE", std::nullopt);
    setEnv("CLAUDE_CONFIG_DIR", std::nullopt);
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    QDir().mkpath(cacheHome());
}

TempHome::~TempHome()
{
    QDir::setCurrent(m_savedCwd);
    for (const auto& [name, value] : m_saved)
        ChildProcess::setEnvironmentVariable(name.constData(), value);
}

void TempHome::remember(const char* name)
{
    if (m_saved.count(name))
        return;
    m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
}

void TempHome::setEnv(const char* name, const std::optional<QByteArray>& value)
{
    remember(name);
    // Through the lock the children's environment is read under: a lane may be starting one now.
    ChildProcess::setEnvironmentVariable(name, value);
}

QString TempHome::writeFile(const QString& relative, const QByteArray& contents) const
{
    const OwnFileCalls own;
    const QString full = path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
    return full;
}

QByteArray TempHome::readFile(const QString& path)
{
    const OwnFileCalls own;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
