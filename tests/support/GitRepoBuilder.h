#pragma once
// Real git repositories for tests, made with the installed git inside a temporary home: commits with fixed,
// increasing dates, branches, merges, bare remotes. isolate() keeps the user's and the system's git
// configuration out and gives the test its own temporary folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TempHome;

class GitRepoBuilder {
public:
    // HOME is the temporary home already; this adds an empty global config file, no system config, a
    // fixed identity and TMPDIR below the home. Returns the global config file's path.
    static QString isolate(TempHome& home);

    // `git init` (or `git init --bare`) at `path` with the initial branch "main".
    explicit GitRepoBuilder(const QString& path, bool bare = false);

    const QString& path() const { return m_path; }

    // Runs git in the repository; standard output, or an empty text when git failed (the failure is
    // recorded with ADD_FAILURE unless `mayFail`).
    QString git(const QStringList& args, bool mayFail = false) const;
    int gitCode(const QStringList& args) const;

    void write(const QString& relative, const QByteArray& contents) const;
    // Stages everything and commits with the next fixed date; returns the full hash.
    QString commit(const QString& message);
    QString head() const;

private:
    QString m_path;
    static inline int s_clock = 0;
};
