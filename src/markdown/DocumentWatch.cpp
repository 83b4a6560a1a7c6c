#include "DocumentWatch.h"

#include "DocumentPaths.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace DocumentWatch {

namespace {

QString watchFailed(const QString& path, const QString& reason)
{
    return u"md watch failed: "_s + path + u" — "_s + reason + u". "_s +
           u"이 문서의 외부 변경 감지가 꺼진다."_s;
}

// The line said when the watch sits above the file's own folder; none when it watches that folder.
std::optional<QString> aboveParent(const QString& path, const QString& dir)
{
    const QString folder = DocumentPaths::folderPart(path);
    if (dir == folder)
        return std::nullopt;
    return u"md watch fallback: "_s + DocumentPaths::lastComponent(path) + u" — 부모 폴더("_s + folder +
           u")가 없어 "_s + QString::number(DocumentPaths::ancestorDistance(folder, dir)) + u"단계 위("_s +
           dir + u")를 감시한다. 폴더 워처는 직속 항목만 보므로 이 구간에는 파일 복귀를 "_s +
           u"즉시 못 잡고, 중간 폴더가 생길 때 한 단계씩 내려와 회복한다."_s;
}

} // namespace

Arm file(const std::shared_ptr<FileEvents::Handle>& events, const QString& path)
{
    if (!DocumentPaths::fileExists(path))
        return folder(events, path);
    errno = 0;
    if (const int watch = FileEvents::add(events, path, FileEvents::Kind::file); watch >= 0)
        return Arm{watch, true, {}, {}, {}, {}, {}};
    int error = errno;
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        error = errno;
    if (!DocumentPaths::fileExists(path))
        return folder(events, path);
    Arm none;
    none.errorLines << watchFailed(path, DocumentPaths::describeErrno(error));
    return none;
}

Arm folder(const std::shared_ptr<FileEvents::Handle>& events, const QString& path)
{
    Arm arm;
    const std::optional<QString> anchor = DocumentPaths::nearestExistingAncestor(path);
    if (!anchor) {
        if (!DocumentPaths::folderPart(path).isEmpty())
            arm.errorLines << u"md watch fallback failed: "_s + path + u" — 존재하는 조상 폴더가 없다. "_s +
                                  u"이 문서의 외부 변경 감지가 꺼진다."_s;
        return arm;
    }
    QString dir = *anchor;
    while (true) {
        errno = 0;
        arm.watch = FileEvents::add(events, dir, FileEvents::Kind::folder);
        if (arm.watch >= 0)
            break;
        int error = errno;
        if (::access(QFile::encodeName(dir).constData(), R_OK) != 0)
            error = errno;
        const QString up = DocumentPaths::folderPart(dir);
        if (up.isEmpty() || up == dir) {
            arm.errorLines << u"md watch fallback failed: "_s + path + u" — "_s +
                                  DocumentPaths::describeErrno(error) + u". "_s +
                                  u"이 문서의 외부 변경 감지가 꺼진다."_s;
            return arm;
        }
        dir = up;
    }
    arm.dirWatchPath = dir;
    arm.dirWatchInode = DocumentPaths::inodeOfDirectory(dir);
    arm.dirWatchAnchor = anchor;
    if (const std::optional<QString> line = aboveParent(path, dir))
        arm.infoLines << *line;
    return arm;
}

bool isStale(const QString& path, const QString& dirWatchPath, const std::optional<quint64>& dirWatchInode,
             const std::optional<QString>& dirWatchAnchor)
{
    const bool stillThere = DocumentPaths::isFolder(dirWatchPath);
    const bool sameInode = DocumentPaths::inodeOfDirectory(dirWatchPath) == dirWatchInode;
    return DocumentPaths::nearestExistingAncestor(path) != dirWatchAnchor || !stillThere || !sameInode;
}

} // namespace DocumentWatch
