/*
 * Keeps the candidate list, the highlighted row and a confirmation request, and tells listeners of
 * changes through signals. Each setter returns early on an equal value, so repeating an update
 * emits nothing. The trigger and token range have no signal and are stored before the setters run,
 * so listeners read the new ones.
 */
#include "ComposerAutocompleteModel.h"

ComposerAutocompleteModel::ComposerAutocompleteModel(QObject* parent) : QObject(parent) {}

std::optional<QString> ComposerAutocompleteModel::selected() const
{
    if (m_highlighted < 0 || m_highlighted >= m_candidates.size())
        return std::nullopt;
    return m_candidates.at(m_highlighted);
}

void ComposerAutocompleteModel::update(const std::optional<ComposerAutocomplete::Detection>& detection,
                                       const QStringList& candidates)
{
    if (!detection || candidates.isEmpty()) {
        dismiss();
        return;
    }
    m_trigger = detection->trigger;
    m_tokenRange = detection->tokenRange;
    setCandidates(candidates);
    // A shorter list can leave the old highlight past its end; one still in range is kept while
    // typing.
    if (m_highlighted >= candidates.size())
        setHighlighted(0);
    setActive(true);
}

void ComposerAutocompleteModel::dismiss()
{
    setActive(false);
    setCandidates({});
    setHighlighted(0);
}

void ComposerAutocompleteModel::moveHighlight(int step)
{
    const qsizetype n = m_candidates.size();
    if (n == 0)
        return;
    // The second modulo wraps negative steps: with 3 rows, 0 and step -1 give -1, then 2.
    setHighlighted(int(((m_highlighted + step) % n + n) % n));
}

void ComposerAutocompleteModel::requestConfirm(int index)
{
    if (index < 0 || index >= m_candidates.size())
        return;
    // Highlight first, so a listener to the pending flag finds the requested row in selected().
    setHighlighted(index);
    setPendingConfirm(true);
}

void ComposerAutocompleteModel::setPendingConfirm(bool pending)
{
    if (m_pendingConfirm == pending)
        return;
    m_pendingConfirm = pending;
    emit pendingConfirmChanged();
}

void ComposerAutocompleteModel::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged();
}

void ComposerAutocompleteModel::setCandidates(const QStringList& candidates)
{
    if (m_candidates == candidates)
        return;
    m_candidates = candidates;
    emit candidatesChanged();
}

void ComposerAutocompleteModel::setHighlighted(int index)
{
    if (m_highlighted == index)
        return;
    m_highlighted = index;
    emit highlightedChanged();
}
