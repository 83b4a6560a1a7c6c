#include "ProjectFolder.h"

#include "FolderLanes.h"

#include "core/process/FutureOnOwner.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace ProjectFolder {

QString Problem::title() const
{
    switch (kind) {
    case Kind::missing:
        return u"프로젝트 폴더를 찾을 수 없어요"_s;
    case Kind::unreadable:
        return u"프로젝트 폴더를 읽을 권한이 없어요"_s;
    case Kind::notAFolder:
        return u"프로젝트 폴더 자리에 폴더가 아닌 파일이 있어요"_s;
    case Kind::notAnswering:
        return u"프로젝트 폴더가 응답하지 않아요"_s;
    }
    return {};
}

QString Problem::remedy() const
{
    switch (kind) {
    case Kind::missing:
        return u"옮겨졌거나 지워졌는지, 외장 디스크라면 연결되어 있는지 확인하세요."_s;
    case Kind::unreadable:
        return u"이 폴더에 읽기·들어가기 권한(r, x)을 주세요(예: chmod u+rx)."_s;
    case Kind::notAFolder:
        return u"그 파일을 치우고 프로젝트 폴더를 제자리에 두세요."_s;
    case Kind::notAnswering:
        return u"네트워크 드라이브나 외장 디스크가 연결돼 있는지 확인하세요."_s;
    }
    return {};
}

QString Problem::advice() const
{
    switch (kind) {
    case Kind::unreadable:
        return remedy() + u" 권한이 돌아오면 저절로 다시 읽습니다."_s;
    case Kind::notAnswering:
        return remedy() + u" 폴더가 응답하면 저절로 다시 읽습니다."_s;
    case Kind::missing:
    case Kind::notAFolder:
        break;
    }
    return remedy() + u" 폴더가 돌아오면 저절로 다시 읽습니다."_s;
}

QString Problem::summary() const
{
    return title() + u": "_s + path;
}

QString Problem::detail() const
{
    return path + u'\n' + advice();
}

namespace {

// The folder found at a path: its device and file number; none when nothing could be looked at there.
using Identity = std::optional<std::pair<quint64, quint64>>;

Identity identityOf(const struct stat& status)
{
    return std::pair{quint64(status.st_dev), quint64(status.st_ino)};
}

struct Known {
    KnownRealPath resolution;
    // What stood at the path when it was resolved: another folder there since (or none, or one again) makes
    // the resolution stale.
    Identity identity;
};

struct KnownPaths {
    QMutex mutex;
    QHash<QString, Known> byPath;
};

KnownPaths& knownPaths()
{
    // Left alive at exit, as the lanes are: a lane's call may come back as static objects are destroyed.
    static KnownPaths* const known = new KnownPaths;
    return *known;
}

void tellChanged(const QString& path)
{
    if (!QCoreApplication::instance())
        return;
    KnownRealPaths& notices = KnownRealPaths::notices();
    QMetaObject::invokeMethod(
        &notices, [&notices, path] { emit notices.changed(path); }, Qt::QueuedConnection);
}

// A look at the folder on its lane found `identity` at `path`: a resolution made over another folder (or
// over none, or none over one) is forgotten.
void compareKnown(const QString& path, const Identity& identity)
{
    KnownPaths& known = knownPaths();
    {
        const QMutexLocker lock(&known.mutex);
        const auto found = known.byPath.constFind(path);
        if (found == known.byPath.cend() || found->identity == identity)
            return;
        known.byPath.erase(found);
    }
    tellChanged(path);
}

} // namespace

std::optional<Problem> problem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // Each call that comes back is word from the folder: a slow one that answers is not silent.
    if (::stat(native.constData(), &status) != 0) {
        const int error = errno;
        compareKnown(path, std::nullopt);
        return Problem{error == EACCES ? Problem::Kind::unreadable : Problem::Kind::missing, path};
    }
    FolderLanes::heard();
    compareKnown(path, identityOf(status));
    if (!S_ISDIR(status.st_mode))
        return Problem{Problem::Kind::notAFolder, path};
    // Opening it is the test that counts: permission bits alone say nothing about ACLs or mounts.
    // A folder moved away between the calls is missing, not unreadable.
    const auto failed = [&path] {
        return Problem{errno == ENOENT    ? Problem::Kind::missing
                       : errno == ENOTDIR ? Problem::Kind::notAFolder
                                          : Problem::Kind::unreadable,
                       path};
    };
    DIR* handle = ::opendir(native.constData());
    if (!handle)
        return failed();
    ::closedir(handle);
    FolderLanes::heard();
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return failed();
    FolderLanes::heard();
    return std::nullopt;
}

QString realPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QByteArray native = QFile::encodeName(path);
    // What the folder is goes first: a change between the two calls then leaves an identity older than the
    // answer, which the folder's next look tells apart and has the path resolved again. The other way round,
    // a folder that appeared in between would stay unresolved under its own identity.
    struct stat status {};
    const Identity identity = ::stat(native.constData(), &status) == 0 ? identityOf(status) : Identity();
    FolderLanes::heard();
    char resolved[PATH_MAX];
    const bool found = ::realpath(native.constData(), resolved) != nullptr;
    FolderLanes::heard();
    const Known now{found ? KnownRealPath{QFile::decodeName(resolved), true} : KnownRealPath{path, false},
                    identity};
    bool changed = false;
    {
        KnownPaths& known = knownPaths();
        const QMutexLocker lock(&known.mutex);
        const auto before = known.byPath.constFind(path);
        changed = before == known.byPath.cend() || before->resolution != now.resolution;
        known.byPath.insert(path, now);
    }
    if (changed)
        tellChanged(path);
    return now.resolution.real;
}

std::optional<KnownRealPath> knownResolution(const QString& path)
{
    KnownPaths& known = knownPaths();
    const QMutexLocker lock(&known.mutex);
    const auto found = known.byPath.constFind(path);
    return found == known.byPath.cend() ? std::nullopt : std::optional(found->resolution);
}

std::optional<QString> knownRealPath(const QString& path)
{
    const std::optional<KnownRealPath> known = knownResolution(path);
    return known && known->resolved ? std::optional(known->real) : std::nullopt;
}

KnownRealPaths& KnownRealPaths::notices()
{
    // Made once, on the main thread whoever asks first: its signal is told there.
    static KnownRealPaths* const made = [] {
        auto* notices = new KnownRealPaths;
        if (QCoreApplication* app = QCoreApplication::instance())
            notices->moveToThread(app->thread());
        return notices;
    }();
    return *made;
}

QFuture<std::optional<Problem>> problemLater(const QString& path)
{
    return FolderLanes::run(path, u"problem"_s, FolderLanes::Repeat::share, [path] { return problem(path); });
}

QFuture<QString> realPathLater(const QString& path)
{
    return FolderLanes::run(path, u"real path"_s, FolderLanes::Repeat::share,
                            [path] { return realPath(path); });
}

int& notAnsweringAfterMs()
{
    static int after = 5000;
    return after;
}

void tellWhenSilent(QObject* context, const QString& folder, int afterMs, std::function<bool()> waiting,
                    std::function<void()> tell)
{
    // Each look holds the next; a look whose context is gone is dropped by its timer, and the chain with it.
    struct Look : std::enable_shared_from_this<Look> {
        QObject* context = nullptr;
        QString folder;
        int afterMs = 0;
        std::function<bool()> waiting;
        std::function<void()> tell;

        void in(qint64 ms)
        {
            QTimer::singleShot(int(std::max<qint64>(ms, 1)), context,
                               [self = shared_from_this()] { self->now(); });
        }
        void now()
        {
            if (!waiting())
                return;
            const qint64 silent = FolderLanes::silentForMs(folder);
            if (silent >= afterMs)
                tell();
            else
                in(afterMs - silent);
        }
    };
    auto look = std::make_shared<Look>();
    look->context = context;
    look->folder = folder;
    look->afterMs = afterMs;
    look->waiting = std::move(waiting);
    look->tell = std::move(tell);
    look->in(afterMs);
}

} // namespace ProjectFolder

ProjectFolderWatch::ProjectFolderWatch(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(startingIntervalMs());
    connect(m_timer, &QTimer::timeout, this, &ProjectFolderWatch::checkNow);
}

ProjectFolderWatch::~ProjectFolderWatch() = default;

int& ProjectFolderWatch::startingIntervalMs()
{
    static int interval = defaultIntervalMs;
    return interval;
}

void ProjectFolderWatch::setPaths(const QStringList& paths)
{
    QHash<QString, std::optional<ProjectFolder::Problem>> kept;
    kept.reserve(paths.size());
    for (const QString& path : paths)
        kept.insert(path, m_problems.value(path));
    m_problems = std::move(kept);
    checkNow();
    if (m_problems.isEmpty())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

std::optional<ProjectFolder::Problem> ProjectFolderWatch::problem(const QString& path) const
{
    return m_problems.value(path);
}

void ProjectFolderWatch::checkNow()
{
    for (auto it = m_problems.cbegin(); it != m_problems.cend(); ++it) {
        const QString& path = it.key();
        if (m_checking.contains(path)) {
            // The check may wait behind other calls into the folder: only a call that goes unanswered tells.
            if (FolderLanes::silentForMs(path) >= ProjectFolder::notAnsweringAfterMs())
                set(path, ProjectFolder::Problem{ProjectFolder::Problem::Kind::notAnswering, path});
            continue;
        }
        m_checking.insert(path);
        FutureOnOwner::onFinished(
            this, ProjectFolder::problemLater(path),
            [this, path](const std::optional<ProjectFolder::Problem>& answer) { take(path, answer); });
    }
}

void ProjectFolderWatch::take(const QString& path, const std::optional<ProjectFolder::Problem>& answer)
{
    m_checking.remove(path);
    // A folder no longer watched keeps no answer.
    if (m_problems.contains(path))
        set(path, answer);
}

void ProjectFolderWatch::set(const QString& path, const std::optional<ProjectFolder::Problem>& problem)
{
    const auto it = m_problems.find(path);
    if (it == m_problems.end() || it.value() == problem)
        return;
    it.value() = problem;
    emit changed(path);
}
