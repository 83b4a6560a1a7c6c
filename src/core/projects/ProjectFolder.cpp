#include "ProjectFolder.h"

#include <QFile>
#include <QTimer>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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
    DIR* handle = ::opendir(native.constData());
    if (!handle)
        return Problem{Problem::Kind::unreadable, path};
    ::closedir(handle);
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return Problem{Problem::Kind::unreadable, path};
    return std::nullopt;
}

} // namespace ProjectFolder

ProjectFolderWatch::ProjectFolderWatch(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(startingIntervalMs());
    connect(m_timer, &QTimer::timeout, this, &ProjectFolderWatch::checkNow);
}

int& ProjectFolderWatch::startingIntervalMs()
{
    static int interval = defaultIntervalMs;
    return interval;
}

void ProjectFolderWatch::setPaths(const QStringList& paths)
{
    QHash<QString, std::optional<ProjectFolder::Problem>> kept;
    for (const QString& path : paths)
        kept.insert(path, m_problems.value(path));
    m_problems = kept;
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
    QStringList changedPaths;
    for (auto it = m_problems.begin(); it != m_problems.end(); ++it) {
        std::optional<ProjectFolder::Problem> now = ProjectFolder::problem(it.key());
        if (now != it.value()) {
            it.value() = std::move(now);
            changedPaths.append(it.key());
        }
    }
    for (const QString& path : std::as_const(changedPaths))
        emit changed(path);
}
