#pragma once
// Candidates for the composer's popup: the session's slash commands filtered at once, and project files
// searched on the thread pool. A file search answers later through `filesReady`; a newer query makes any
// older walk stop and its result be dropped. Main thread only.

#include "ComposerAtFileSearch.h"
#include "ComposerAutocomplete.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ComposerCandidateSource : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype fileLimit = 8;

    ComposerCandidateSource(std::function<QStringList()> slashCommands, const QString& cwd,
                            QObject* parent = nullptr);
    ~ComposerCandidateSource() override;

    // The candidates known now. For "@": the files of the walk just finished for exactly this query, once;
    // otherwise `whilePending`, and a walk for the query starts unless one for it is running.
    QStringList candidates(ComposerAutocomplete::Trigger trigger, const QString& query,
                           const QStringList& whilePending = {});

    ComposerAtFileSearch::Limits limits;

signals:
    // The search for `query` finished; asking `candidates` again for it now answers from its result.
    void filesReady(const QString& query);

private:
    void startSearch(const QString& query);

    std::function<QStringList()> m_slashCommands;
    QString m_cwd;
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    std::optional<QString> m_pendingQuery;
    std::optional<QString> m_doneQuery;
    QStringList m_doneFiles;
};
