#pragma once
// Points HOME and the XDG folders at a fresh temporary folder for one test and restores them after.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const { return path() + QStringLiteral("/.local/share"); }
    QString configHome() const { return path() + QStringLiteral("/.config"); }
    QString cacheHome() const { return path() + QStringLiteral("/.cache"); }

    // Sets (or with nullopt unsets) a variable for the life of this fixture.
    void setEnv(const char* name, const std::optional<QByteArray>& value);

    // Writes `contents` to `relative` below the home, creating folders; returns the absolute path.
    QString writeFile(const QString& relative, const QByteArray& contents) const;
    // The bytes of the file at `path`; empty when it cannot be read.
    static QByteArray readFile(const QString& path);

private:
    void remember(const char* name);
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
    QString m_savedCwd;
};
