#include "ProjectFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
        return u"프로젝트 폴더가 폴더가 아니에요"_s;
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
        return u"같은 이름의 파일이 폴더 자리에 있습니다."_s;
    }
    return {};
}

QString Problem::advice() const
{
    return remedy() + (kind == Kind::unreadable ? u" 권한이 돌아오면 저절로 다시 읽습니다."_s
                                                : u" 폴더가 돌아오면 저절로 다시 읽습니다."_s);
}

QString Problem::summary() const
{
    return title() + u": "_s + path;
}

QString Problem::detail() const
{
    return path + u'\n' + advice();
}

std::optional<Problem> problem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0)
        return Problem{errno == EACCES ? Problem::Kind::unreadable : Problem::Kind::missing, path};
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
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return failed();
    return std::nullopt;
}

QString realPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (path.isEmpty() || !::realpath(QFile::encodeName(path).constData(), resolved))
        return path;
    return QFile::decodeName(resolved);
}

QThreadPool* pool()
{
    // Left alive at exit on purpose: the application's own pool is waited for when it ends.
    static QThreadPool* const threads = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(64);
        made->setExpiryTimeout(30000);
        return made;
    }();
    return threads;
}

// A few threads take the folders waiting to be checked one by one. One that sits on a folder for long is
// taken for hung and others join, so the rest are still checked.
struct CheckLanes {
    static constexpr int liveLanes = 4;
    static constexpr int mostLanes = 32;
    static constexpr qint64 hungAfterMs = 1000;

    QMutex mutex;
    std::deque<QString> waiting;
    std::vector<std::pair<QString, std::optional<Problem>>> answers;
    // When each lane took up its folder, or -1 between folders.
    QHash<int, qint64> busySince;
    int nextLane = 0;
    ProjectFolderWatch* receiver = nullptr;
    QElapsedTimer clock;

    static void run(const std::shared_ptr<CheckLanes>& lanes, int lane)
    {
        for (;;) {
            QString path;
            {
                QMutexLocker lock(&lanes->mutex);
                if (lanes->waiting.empty() || !lanes->receiver) {
                    lanes->busySince.remove(lane);
                    return;
                }
                path = lanes->waiting.front();
                lanes->waiting.pop_front();
                lanes->busySince.insert(lane, lanes->clock.elapsed());
            }
            std::optional<Problem> answer = problem(path);
            QMutexLocker lock(&lanes->mutex);
            lanes->busySince.insert(lane, -1);
            const bool first = lanes->answers.empty();
            lanes->answers.emplace_back(path, std::move(answer));
            // The receiver is dropped under this lock before it is destroyed, and its posted calls with it.
            if (first && lanes->receiver)
                QMetaObject::invokeMethod(
                    lanes->receiver, [receiver = lanes->receiver] { receiver->takeAnswers(); },
                    Qt::QueuedConnection);
        }
    }

    static void start(const std::shared_ptr<CheckLanes>& lanes)
    {
        QMutexLocker lock(&lanes->mutex);
        const qint64 now = lanes->clock.elapsed();
        int live = 0;
        for (const qint64 since : std::as_const(lanes->busySince))
            if (since < 0 || now - since < hungAfterMs)
                ++live;
        int wanted = std::min<int>(liveLanes - live, int(lanes->waiting.size()));
        wanted = std::min<int>(wanted, mostLanes - int(lanes->busySince.size()));
        for (int i = 0; i < wanted; ++i) {
            const int lane = lanes->nextLane++;
            lanes->busySince.insert(lane, -1);
            pool()->start([lanes, lane] { run(lanes, lane); });
        }
    }
};

} // namespace ProjectFolder

ProjectFolderWatch::ProjectFolderWatch(QObject* parent)
    : QObject(parent), m_lanes(std::make_shared<ProjectFolder::CheckLanes>()), m_timer(new QTimer(this))
{
    m_lanes->receiver = this;
    m_lanes->clock.start();
    m_timer->setInterval(startingIntervalMs());
    connect(m_timer, &QTimer::timeout, this, &ProjectFolderWatch::checkNow);
}

ProjectFolderWatch::~ProjectFolderWatch()
{
    QMutexLocker lock(&m_lanes->mutex);
    m_lanes->receiver = nullptr;
    m_lanes->waiting.clear();
}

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
    {
        QMutexLocker lock(&m_lanes->mutex);
        for (auto it = m_problems.cbegin(); it != m_problems.cend(); ++it)
            if (!m_checking.contains(it.key())) {
                m_checking.insert(it.key());
                m_lanes->waiting.push_back(it.key());
            }
    }
    ProjectFolder::CheckLanes::start(m_lanes);
}

void ProjectFolderWatch::takeAnswers()
{
    std::vector<std::pair<QString, std::optional<ProjectFolder::Problem>>> answers;
    {
        QMutexLocker lock(&m_lanes->mutex);
        answers.swap(m_lanes->answers);
    }
    for (auto& [path, answer] : answers) {
        m_checking.remove(path);
        const auto it = m_problems.find(path);
        // A folder no longer watched keeps no answer.
        if (it == m_problems.end() || it.value() == answer)
            continue;
        it.value() = std::move(answer);
        emit changed(path);
    }
}
