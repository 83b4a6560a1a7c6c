#pragma once
// Whether a project's folder can be worked in: missing (moved, deleted, a disk not attached), unreadable
// (no read or search permission) or not a folder at all; the words every window and a session's start say
// it with; and a watch that notices a folder going away and coming back. Everything that opens a project
// asks this one question. Main thread; each check is a few system calls.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QTimer;

namespace ProjectFolder {

struct Problem {
    enum class Kind { missing, unreadable, notAFolder };
    Kind kind = Kind::missing;
    QString path;
    bool operator==(const Problem&) const = default;

    // "프로젝트 폴더를 찾을 수 없어요" and its kin.
    QString title() const;
    // What to check or do.
    QString remedy() const;
    // The remedy, and that the windows follow by themselves.
    QString advice() const;
    // The title and the path on one line, for a tool tip.
    QString summary() const;
    // The path, then the advice on the next line.
    QString detail() const;
};

std::optional<Problem> problem(const QString& path);

} // namespace ProjectFolder

// Checks a set of folders now and then again every `intervalMs`, and says which one's problem changed.
class ProjectFolderWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultIntervalMs = 2000;

    explicit ProjectFolderWatch(QObject* parent = nullptr);

    // The folders to watch; each is checked at once, and a change is reported as it is found.
    void setPaths(const QStringList& paths);
    std::optional<ProjectFolder::Problem> problem(const QString& path) const;
    void checkNow();

    // The interval every new watch starts with; tests shorten it.
    static int& startingIntervalMs();

signals:
    void changed(const QString& path);

private:
    QHash<QString, std::optional<ProjectFolder::Problem>> m_problems;
    QTimer* m_timer = nullptr;
};
