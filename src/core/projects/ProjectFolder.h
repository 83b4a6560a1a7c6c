#pragma once
// Whether a project's folder can be worked in: missing (moved, deleted, a disk not attached), unreadable
// (no read or search permission) or not a folder at all; the words every window and a session's start say
// it with; and a watch that notices a folder going away and coming back. Everything that opens a project
// asks this one question. A folder on a mount that stopped answering blocks every call below it, so the
// checks run on the folder's lane (FolderLanes), never on the main thread, and a folder whose lane has gone
// long without an answer from it is told as not answering.

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTimer;

namespace ProjectFolder {

struct Problem {
    // notAnswering: its check has been out for long (a mount that stopped answering); never returned by
    // problem(), only told by a watch and by the roads that wait for an answer.
    enum class Kind { missing, unreadable, notAFolder, notAnswering };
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

// Blocks as long as the folder's file system does: call it off the main thread.
std::optional<Problem> problem(const QString& path);
// The folder with every link resolved, as the CLI working in it sees it; `path` itself when it cannot be
// resolved. Blocks like problem(). What it finds, resolved or not, is kept as the folder's known real path,
// with the folder found in its place.
QString realPath(const QString& path);
// problem() and realPath() on the folder's lane; asked again while out, the same answer.
QFuture<std::optional<Problem>> problemLater(const QString& path);
QFuture<QString> realPathLater(const QString& path);
// What realPath() last found for `path`, without a call into the folder: what the main thread names the
// folder's transcripts by. `resolved` false: it could not be resolved (gone, closed), and `real` is `path`.
// None until it was asked on the folder's lane, and again once a look at the folder on its lane (problem(),
// realPath()) found another folder in its place, or none, or one again where there was none: a link
// pointed elsewhere, a folder moved, deleted or made again. So a failure is not asked again in a loop, and
// a real path that changed is not kept.
struct KnownRealPath {
    QString real;
    bool resolved = true;
    bool operator==(const KnownRealPath&) const = default;
};
std::optional<KnownRealPath> knownResolution(const QString& path);
// The real path of knownResolution() when it was resolved.
std::optional<QString> knownRealPath(const QString& path);
// How long a call into the folder may run without an answer before the folder is told as not answering;
// tests shorten it.
int& notAnsweringAfterMs();
// Calls `tell` once, when a call into `folder` (the job running on its lane) has gone `afterMs` without an
// answer while `waiting` still holds; a wait in the lane's queue behind calls that answer is not silence.
// Looked at again until then, and no more once `waiting` no longer holds or `context` is gone.
void tellWhenSilent(QObject* context, const QString& folder, int afterMs, std::function<bool()> waiting,
                    std::function<void()> tell);

// Tells, on the main thread, that what is known of a folder's real path (knownResolution()) changed or was
// forgotten.
class KnownRealPaths : public QObject {
    Q_OBJECT
public:
    static KnownRealPaths& notices();

signals:
    void changed(const QString& path);

private:
    KnownRealPaths() = default;
};

} // namespace ProjectFolder

// Checks a set of folders now and then again every `intervalMs`, and says which one's problem changed.
// The checks run off the main thread; each folder keeps its last answer (none until the first) until a new
// one comes in, and a folder whose check has not come back is not checked again meanwhile, so a hung one
// holds up nothing but itself. While a check is out, a folder whose lane has gone notAnsweringAfterMs()
// without an answer from it is notAnswering until the answer comes.
class ProjectFolderWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultIntervalMs = 2000;

    explicit ProjectFolderWatch(QObject* parent = nullptr);
    ~ProjectFolderWatch() override;

    // The folders to watch; each new one is checked at once, and a change is reported as it is found.
    void setPaths(const QStringList& paths);
    std::optional<ProjectFolder::Problem> problem(const QString& path) const;
    // Starts a check of every folder whose last check has come back.
    void checkNow();
    // Whether the folder's check is still out.
    bool checking(const QString& path) const { return m_checking.contains(path); }

    // The interval every new watch starts with; tests shorten it.
    static int& startingIntervalMs();

signals:
    void changed(const QString& path);

private:
    void take(const QString& path, const std::optional<ProjectFolder::Problem>& answer);
    void set(const QString& path, const std::optional<ProjectFolder::Problem>& problem);

    QHash<QString, std::optional<ProjectFolder::Problem>> m_problems;
    // The folders whose check is still out.
    QSet<QString> m_checking;
    QTimer* m_timer = nullptr;
};
