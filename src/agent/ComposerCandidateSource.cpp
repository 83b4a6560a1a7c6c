#include "ComposerCandidateSource.h"

#include <QPointer>
#include <QtConcurrent>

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
    if (m_doneQuery == query)
        return m_doneFiles;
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
    QPointer<ComposerCandidateSource> self(this);
    QtConcurrent::run([=] {
        return ComposerAtFileSearch::search(query, cwd, fileLimit, bounds,
                                            [latest, generation] { return latest->load() != generation; });
    }).then(this, [self, latest, generation, query](const QStringList& files) {
        if (!self || latest->load() != generation)
            return;
        self->m_pendingQuery.reset();
        self->m_doneQuery = query;
        self->m_doneFiles = files;
        emit self->filesReady(query);
    });
}
