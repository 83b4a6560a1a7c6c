/*
 * Works out where vorn keeps its state, configuration and cache from the XDG variables and the
 * home folder, and readies those folders. The naming functions build on one another: homeRelative
 * picks the base, appSupportPath adds "/vorn", and accountsDir and accountConfigDir go deeper. No
 * path is kept between calls, so each call reads the environment again. Disk work is apart from
 * naming: prepare migrates, creates and sweeps in that order, while privateCacheDir and
 * makeAccountConfigDir create folders with mode 0700.
 */
#include "AppPaths.h"

#include "core/storage/StateFileWriter.h"
#include "core/storage/StateFolderLock.h"
#include "core/text/HorizontalSpace.h"
#include "core/text/KoreanParticle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A relative value counts as unset, as the XDG rules ask: XDG_CACHE_HOME=cache gives an empty
// string here, so homeRelative falls back to ~/.cache.
QString envPath(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

QString homeRelative(const char* xdgName, const QString& fallback)
{
    const QString xdg = envPath(xdgName);
    return xdg.isEmpty() ? QDir::homePath() + QLatin1Char('/') + fallback : xdg;
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // Without FollowSymlinks the walk does not descend into linked folders, so a link leading back
    // up cannot make it loop.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink()) {
            QDir().mkpath(target);
            // mkpath knows nothing of the source folder's permissions, so they are carried over
            // here: a 0700 folder stays 0700 in the copy.
            QFile::setPermissions(target, QFile(info.filePath()).permissions());
        } else {
            QFile::copy(info.filePath(), target);
        }
    }
}

// Copies only while the new folder is missing or holds nothing but the lock file. With a state
// file beside the lock the lists differ and the call returns, so a later start does not mix old
// data into newer. The old folder is left in place.
void migrateFromDrovikIfNeeded(const QString& newDir, const QString& base)
{
    // The lock is taken before anything is read, so a first start finds the new folder holding only it.
    if (QFileInfo::exists(newDir) &&
        QDir(newDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) !=
            QStringList{StateFolderLock::fileName()})
        return;
    const QString old = base + QStringLiteral("/drovik");
    if (!QFileInfo(old).isDir())
        return;
    copyTree(old, newDir);
}

// mkpath with the given mode for every folder this call creates; existing folders keep theirs.
void makePathWithMode(const QString& path, mode_t mode)
{
    // "/home/u/x" splits into an empty part, "home", "u" and "x". The empty one becomes the
    // leading slash, and `current` then grows to "/home/", "/home/u/" and "/home/u/x/".
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    QString current;
    for (const QString& part : parts) {
        current += part.isEmpty() && current.isEmpty() ? QStringLiteral("/") : part + QLatin1Char('/');
        if (part.isEmpty())
            continue;
        const QByteArray native = QFile::encodeName(current);
        // mkdir gives 0 only for a folder made just now, which keeps the chmod off folders already
        // there. Errors are not reported, so a caller that depends on the folder has to look for
        // itself, as privateCacheDir does.
        if (::mkdir(native.constData(), mode) == 0)
            ::chmod(native.constData(), mode); // mkdir's mode is reduced by the umask
    }
}

} // namespace

namespace AppPaths {

QString dataHome()
{
    return homeRelative("XDG_DATA_HOME", QStringLiteral(".local/share"));
}
QString configHome()
{
    return homeRelative("XDG_CONFIG_HOME", QStringLiteral(".config"));
}
QString cacheDir()
{
    return homeRelative("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/vorn");
}

std::expected<QString, QString> privateCacheDir(const QString& name)
{
    const QString dir = cacheDir() + QLatin1Char('/') + name;
    makePathWithMode(dir, 0700);
    const QByteArray native = QFile::encodeName(dir);
    struct stat info {};
    // lstat describes the entry itself, so a link shows as a link and not as the folder behind it.
    // A failure in makePathWithMode also comes to light here.
    if (::lstat(native.constData(), &info) != 0)
        return std::unexpected(QStringLiteral("폴더를 만들지 못했습니다: ") + dir);
    if (S_ISLNK(info.st_mode))
        return std::unexpected(KoreanParticle::join(dir, KoreanParticle::Particle::ga) +
                               QStringLiteral(" 링크라서 쓰지 않았습니다 — 다른 사용자가 채울 수 있는 "
                                              "곳을 가리킬 수 있습니다. 링크를 지우면 새로 만듭니다."));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(KoreanParticle::join(dir, KoreanParticle::Particle::ga) +
                               QStringLiteral(" 폴더가 아니라서 쓰지 않았습니다 — 지우면 새로 "
                                              "만듭니다."));
    if (info.st_uid != ::geteuid())
        return std::unexpected(dir + QStringLiteral(" 의 주인이 다른 사용자라서 쓰지 않았습니다."));
    // 07777 takes in the setuid, setgid and sticky bits too, so 0755 and 02700 both lead to a
    // chmod. The owner is checked first because only the owner or root may change the mode.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(KoreanParticle::join(dir, KoreanParticle::Particle::reul) +
                               QStringLiteral(" 나만 쓰는 폴더(0700)로 바꾸지 못해 쓰지 "
                                              "않았습니다."));
    return dir;
}

QString appSupportPath()
{
    return dataHome() + QStringLiteral("/vorn");
}

void prepare()
{
    const QString dir = appSupportPath();
    // Must come before accountsDir() is made: an accounts folder beside the lock would make the
    // new folder look in use, and nothing would be carried over. The sweep follows the copy, so it
    // also reaches temporary files that came from the old folder.
    migrateFromDrovikIfNeeded(dir, dataHome());
    QDir().mkpath(accountsDir());
    removeLeftovers(dir);
    removeLeftovers(configHome() + QStringLiteral("/vorn"));
}

int removeLeftovers(const QString& folder)
{
    // mkstemp's six letters after the writer's own suffix: no other name of vorn's, nor a user's file.
    static const QRegularExpression ours(
        QRegularExpression::anchoredPattern(QStringLiteral(".+\\.tmp-[A-Za-z0-9]{6}")));
    constexpr qsizetype suffixLength = 11; // ".tmp-XXXXXX"
    // A write of this process still under way is not left over.
    const QStringList pending = StateFileWriter::pendingPaths();
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // Taking 11 characters off "/d/state.json.tmp-a1B2c3" gives "/d/state.json"; if that path
        // is pending, the file belongs to a write in progress and stays.
        if (entry.isSymLink() || !entry.isFile() || entry.ownerId() != ::geteuid() ||
            !ours.match(entry.fileName()).hasMatch() ||
            pending.contains(entry.absoluteFilePath().chopped(suffixLength)))
            continue;
        if (QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

QString appSupportDir()
{
    return appSupportPath();
}

QString accountsDir()
{
    return appSupportPath() + QStringLiteral("/accounts");
}

// A slash would lead into another folder, and a NUL would end the path early in a C call. Only the
// exact names "." and ".." are refused, so "a..b" passes as an ordinary folder name.
bool isSafeAccountId(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") &&
           !id.contains(QLatin1Char('/')) && !id.contains(QChar(0));
}

std::optional<QString> accountConfigDir(const QString& id)
{
    if (!isSafeAccountId(id))
        return std::nullopt;
    return accountsDir() + QLatin1Char('/') + id;
}

void makeAccountConfigDir(const QString& dir)
{
    makePathWithMode(dir, 0700);
}

namespace {

// The folder the session's CLI is pointed at, if any: the account's own, else an inherited one.
std::optional<QString> chosenClaudeConfigDir(const std::optional<QString>& accountFolder)
{
    if (accountFolder) {
        // A folder of nothing but spaces or tabs counts as not given, and the inherited variable
        // is tried next.
        const QStringView own = HorizontalSpace::trimmedBlanksAndTabs(*accountFolder);
        if (!own.isEmpty())
            return own.toString();
    }
    // Held in a named local because the trimmed view points into it; a temporary would be gone
    // before the view is read.
    const QString variable = qEnvironmentVariable("CLAUDE_CONFIG_DIR");
    const QStringView inherited = HorizontalSpace::trimmedBlanksAndTabs(variable);
    if (inherited.isEmpty())
        return std::nullopt;
    return inherited.toString();
}

} // namespace

QString claudeConfigDir(const std::optional<QString>& accountFolder)
{
    return chosenClaudeConfigDir(accountFolder).value_or(QDir::homePath() + QStringLiteral("/.claude"));
}

QString claudeConfigFile(const std::optional<QString>& accountFolder)
{
    // With "/x" chosen the folder is "/x" and the file "/x/.claude.json". With nothing chosen they
    // are "~/.claude" and "~/.claude.json", so the file then lies beside the folder, not in it.
    return chosenClaudeConfigDir(accountFolder).value_or(QDir::homePath()) + QStringLiteral("/.claude.json");
}

QStringList candidateSecretURLs()
{
    QStringList list;
    const QString fromEnv = qEnvironmentVariable("VORN_SECRETS_FILE");
    // A relative value is resolved against the current directory; an absolute one stays as it is.
    if (!fromEnv.isEmpty())
        list << QDir::current().absoluteFilePath(fromEnv);
    list << QDir::current().absoluteFilePath(QStringLiteral("secrets.env"));
    list << appSupportDir() + QStringLiteral("/secrets.env");
    return list;
}

} // namespace AppPaths
