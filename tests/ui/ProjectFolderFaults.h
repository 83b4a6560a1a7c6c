#pragma once
// The ways a project folder goes from under an open window, each with its way back and what the window
// says of it. Root obeys the mode bits of the locked case only while a WithoutFileOverride is held.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <functional>
#include <vector>

struct ProjectFolderFault {
    const char* name;
    std::function<void()> go;
    std::function<void()> back;
    QString title;
    QString advice;
};

// `aside` is where a moved folder waits, and where a deleted one is copied first, to come back from.
inline std::vector<ProjectFolderFault> projectFolderFaults(const QString& folder, const QString& aside)
{
    using namespace Qt::StringLiterals;
    const QString missing = u"프로젝트 폴더를 찾을 수 없어요"_s;
    const QString missingAdvice =
        u"옮겨졌거나 지워졌는지, 외장 디스크라면 연결되어 있는지 확인하세요. 폴더가 돌아오면 저절로 다시 "
        u"읽습니다."_s;
    return {
        {"moved", [=] { QDir().rename(folder, aside); }, [=] { QDir().rename(aside, folder); }, missing,
         missingAdvice},
        {"deleted",
         [=] {
             QProcess::execute(u"cp"_s, {u"-a"_s, folder, aside});
             QDir(folder).removeRecursively();
         },
         [=] { QDir().rename(aside, folder); }, missing, missingAdvice},
        {"locked", [=] { QFile::setPermissions(folder, {}); },
         [=] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); },
         u"프로젝트 폴더를 읽을 권한이 없어요"_s,
         u"이 폴더에 읽기·들어가기 권한(r, x)을 주세요(예: chmod u+rx). 권한이 돌아오면 저절로 다시 읽습니다."_s},
    };
}
