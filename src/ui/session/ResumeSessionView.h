#pragma once
// The inspector's "이전 세션" panel: the earlier sessions the CLI left as transcripts for the registered
// projects (or one of them), newest first, at most 80. A row continues its session in the application or
// moves its transcript to the Trash. Each project is read off the main thread on its own (its folder
// resolved on its lane), and the list shows as each answers, with a line naming the projects still read:
// one on a mount that stopped answering holds up only itself.

#include <agent/transcripts/ResumableSession.h>
#include <core/projects/ProjectCatalogEntry.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AccountService;
class ProjectChat;
class ProjectService;
class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

class ResumeSessionView : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kLimit = 80;

    // The projects' sessions are listed, continued and trashed; the active account says whose transcripts.
    ResumeSessionView(ProjectService* projects, AccountService* accounts,
                      const std::optional<QString>& filterAlias, std::function<void(ProjectChat*)> onPick,
                      QWidget* parent = nullptr);
    ~ResumeSessionView() override;

    // A new filter loads again; the old list stays until the new one replaces it.
    void setFilterAlias(const std::optional<QString>& alias);
    std::optional<QString> filterAlias() const { return m_filterAlias; }

    // The records of each project (in catalog order) merged newest first (equal dates keep catalog order),
    // each transcript once (a link and its target registered as two projects read the same folder), at
    // most 80.
    static QList<ResumableSession> merged(const QList<QList<ResumableSession>>& perProject);
    // The line under the list while projects are still read: those whose folder has not answered for
    // long, then the others.
    static QString readingText(const QStringList& reading, const QStringList& silent);
    // "Claude · alias · 3분 전"; a damaged record says it cannot be continued instead of naming Claude.
    static QString caption(const ResumableSession& session, const QDateTime& now);
    // The record's title, or for a damaged record that it is damaged and its file name.
    static QString displayTitle(const ResumableSession& session);
    // The tool tip of a damaged record's row.
    static QString damagedNote();
    static QString relativePhrase(const QDateTime& date, const QDateTime& now);

    void restore(const ResumableSession& session);
    void deleteRecord(const ResumableSession& session);

    bool loading() const { return m_loading; }
    // The aliases of the projects of the newest load not read yet, in catalog order.
    QStringList stillReading() const;
    QLabel* readingLabel() const { return m_reading; }
    const QList<ResumableSession>& sessions() const { return m_sessions; }
    std::optional<ResumableSession> restoring() const { return m_restoring; }
    std::optional<QString> deleteError() const { return m_deleteError; }
    QString lastAnnouncement() const { return m_lastAnnouncement; }
    QAbstractButton* continueButton(const QString& id) const;
    QAbstractButton* deleteButton(const QString& id) const;
    // The context menu a row opens, built for `id`.
    QMenu* contextMenu(const QString& id);
    // The rows' continue buttons, top to bottom.
    QList<QAbstractButton*> continueButtons() const;
    QWidget* overlay() const { return m_overlay; }
    QLabel* errorLabel() const { return m_error; }
    bool showsEmptyState() const;

signals:
    // Every project of a load has been read.
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void take(quint64 generation, qsizetype project, const QList<ResumableSession>& sessions);
    // Shows what the newest load has read so far.
    void showGathered();
    void apply(const QList<ResumableSession>& sessions);
    void rebuildRows();
    // The spinner, the list or the word that there is none, by what was read so far.
    void showMainArea();
    QWidget* row(const ResumableSession& session);
    void setRestoring(const std::optional<ResumableSession>& session);
    void setDeleteError(const std::optional<QString>& error);
    void announce(const QString& text);
    std::optional<ResumableSession> record(const QString& id) const;

    QPointer<ProjectService> m_projects;
    QPointer<AccountService> m_accounts;
    std::optional<QString> m_filterAlias;
    std::function<void(ProjectChat*)> m_onPick;
    QList<ResumableSession> m_sessions;
    bool m_loading = true;
    std::optional<ResumableSession> m_restoring;
    std::optional<QString> m_deleteError;
    QString m_lastAnnouncement;
    quint64 m_loadGeneration = 0;
    // The newest load: its projects, what each gave once read, and those whose folder has not answered
    // for long.
    QList<ProjectCatalogEntry> m_gatherProjects;
    QHash<qsizetype, QList<ResumableSession>> m_gathered;
    QSet<qsizetype> m_silent;
    // The line naming the projects still read shows only when a load takes a while.
    bool m_readingDue = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_reading = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_overlay = nullptr;
    QLabel* m_overlayTitle = nullptr;
};
