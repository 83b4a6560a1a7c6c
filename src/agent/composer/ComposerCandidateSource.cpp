#include "ComposerCandidateSource.h"

#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>

#include <utility>

ComposerCandidateSource::ComposerCandidateSource(std::function<QStringList()> slashCommands,
                                                 const QString& cwd, QObject* parent)
    : QObject(parent), m_slashCommands(std::move(slashCommands)), m_cwd(cwd)
{}

ComposerCandidateSource::~ComposerCandidateSource()
{
    // A walk still running sees a newer generation and stops at its next entry.
    ++*m_latest;
}

QStringList ComposerCandidateSource::candidates(ComposerAutocomplete::Trigger trigger, const QString& query,
                                                const QStringList& whilePending)
{
    if (trigger == ComposerAutocomplete::Trigger::slash)
        return ComposerAutocomplete::filterSlash(query, m_slashCommands ? m_slashCommands() : QStringList{});
    // A walk's result answers the one refresh it was delivered for; any later ask walks the folder again,
    // so files added or removed since are listed as they are now.
    if (m_doneQuery == query) {
        m_doneQuery.reset();
        return std::exchange(m_doneFiles, {});
    }
    m_doneQuery.reset();
    m_doneFiles.clear();
    if (m_pendingQuery != query)
        startSearch(query);
    return whilePending;
}

void ComposerCandidateSource::startSearch(const QString& query)
{
    m_pendingQuery = query;
    const quint64 generation = ++*m_latest;
    const auto latest = m_latest;
    const QString cwd = m_cwd;
    const ComposerAtFileSearch::Limits bounds = limits;
    // On the project's lane; a search asked while one waits there takes its place, so typing into a folder
    // that does not answer queues one walk, not one per key.
    const QFuture<QStringList> walk = FolderLanes::run(
        cwd, QStringLiteral("@ files"), FolderLanes::Repeat::newest,
        [query, cwd, limit = fileLimit, bounds, latest, generation] {
            // Asked between the walk's calls into the folder, each of which came back.
            return ComposerAtFileSearch::search(query, cwd, limit, bounds, [latest, generation] {
                FolderLanes::heard();
                return latest->load() != generation;
            });
        });
    // Not a continuation bound to this object: Qt 6.4 aborts when such a context dies before the walk ends.
    FutureOnOwner::onFinished(this, walk, [this, latest, generation, query](const QStringList& files) {
        if (latest->load() != generation)
            return;
        m_pendingQuery.reset();
        m_doneQuery = query;
        m_doneFiles = files;
        emit filesReady(query);
    });
}
