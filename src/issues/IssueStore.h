#pragma once
// The model behind one project's issue window: the chosen issue folder read into its issue files, the
// parsed BOARD.md and the dependency graph, and the questions the window asks of them. Only reads; the
// window writes through IssueWrite and reloads. Listing and parsing run on the folder's lane, one load of a
// folder at a time: a reload asked while one is out runs after it, and the finished one is published first,
// so a folder slower than the asks still shows its list. A load of a folder no longer chosen, or finishing
// after the store is gone, is dropped. Until a chosen folder's first load is back it is `reading`.

#include "IssueBoard.h"
#include "IssueBoardSync.h"
#include "IssueFolderState.h"
#include "IssueGraph.h"
#include "IssueItem.h"
#include "IssueNumbering.h"
#include "IssuePrefsStore.h"
#include "IssueStatus.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class IssueStore : public QObject {
    Q_OBJECT
public:
    // Everything one load publishes.
    struct Contents {
        IssueFolderState folderState;
        std::optional<QString> boardPath;
        std::optional<QString> readmePath;
        QList<IssueItem> items;
        IssueBoard::Board board;
        IssueGraph::Graph graph;
        // README.md and BOARD.md whole, as the load read them: the new-issue sheet quotes them without a look
        // at a folder that may have stopped answering.
        std::optional<QString> readmeText;
        std::optional<QString> boardText;
        bool operator==(const Contents&) const = default;
    };

    // Starts the first load.
    IssueStore(const QString& cwd, IssuePrefsStore& prefs, QObject* parent = nullptr);

    // "board.md", "readme.md": never issue files.
    static const QStringList& reservedNames();
    // Lists and parses `folder` as one load does; blocking, for the pool.
    static Contents load(const QString& folder);

    const QString& cwd() const { return m_cwd; }
    IssuePrefsStore& prefs() const { return m_prefs; }
    const QList<IssueItem>& items() const { return m_contents.items; }
    const IssueBoard::Board& board() const { return m_contents.board; }
    const IssueFolderState& folderState() const { return m_contents.folderState; }
    const std::optional<QString>& boardPath() const { return m_contents.boardPath; }
    const std::optional<QString>& readmePath() const { return m_contents.readmePath; }
    const IssueGraph::Graph& graph() const { return m_contents.graph; }
    // True from reload() until a load started after it is published.
    bool isLoading() const { return m_covered < m_asked; }

    // Re-reads the folder.
    void reload();
    // Reloads, then runs `then` (unless `context` is gone) once a load started after this call is published,
    // never on an older list.
    void reloadThen(QObject* context, std::function<void()> then);

    std::optional<IssueItem> itemAtPath(const QString& path) const;
    std::optional<IssueItem> itemWithID(const QString& id) const;
    QList<IssueStatus> statusesSeen() const;
    QSet<QString> fileNames() const;
    // From the last load, without a look at the folder.
    IssueNumbering::Survey numbering() const;
    const std::optional<QString>& readmeText() const { return m_contents.readmeText; }
    const std::optional<QString>& boardText() const { return m_contents.boardText; }
    QStringList referenceTexts() const;
    QList<IssueGraph::Input> graphInputs() const;
    QList<IssueBoardSync::Entry> boardEntries() const;
    QList<IssueGraph::BoardRow> boardOnlyRows() const;

signals:
    void folderStateChanged();
    void boardPathChanged();
    void readmePathChanged();
    void itemsChanged();
    void boardChanged();
    void graphChanged();
    // After a load's result is published. A folder's first reading beginning is told by folderStateChanged.
    void loaded();

private:
    // `covers`: the reloads asked before the load began, all answered by it.
    void publish(Contents contents, quint64 covers);
    // Holds `contents` and tells what changed.
    void hold(Contents contents);
    void startLoad(const QString& folder);

    QString m_cwd;
    IssuePrefsStore& m_prefs;
    Contents m_contents;
    // Reloads asked, and how many of them the published contents answer.
    quint64 m_asked = 0;
    quint64 m_covered = 0;
    // The folders whose load is out, each with whether another was asked for meanwhile.
    QHash<QString, bool> m_loadsOut;
    struct Waiting {
        quint64 asked;
        QPointer<QObject> context;
        std::function<void()> then;
    };
    QList<Waiting> m_waiting;
};
