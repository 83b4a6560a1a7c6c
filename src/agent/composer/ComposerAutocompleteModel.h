#pragma once
// The composer's popup state, shared by its text editor (which feeds detections and popup keys) and the
// popup (which draws it and asks for a confirmation on a click). Main thread only.

#include "ComposerAutocomplete.h"

#include <QObject>
#include <QStringList>
#include <optional>

class ComposerAutocompleteModel : public QObject {
    Q_OBJECT
public:
    explicit ComposerAutocompleteModel(QObject* parent = nullptr);

    bool isActive() const { return m_isActive; }
    QStringList candidates() const { return m_candidates; }
    int highlighted() const { return m_highlighted; }
    bool pendingConfirm() const { return m_pendingConfirm; }
    void setPendingConfirm(bool pending);
    ComposerAutocomplete::Trigger trigger() const { return m_trigger; }
    ComposerAutocomplete::TokenRange tokenRange() const { return m_tokenRange; }
    std::optional<QString> selected() const;

    void update(const std::optional<ComposerAutocomplete::Detection>& detection,
                const QStringList& candidates);
    void dismiss();
    void moveHighlight(int step);
    void requestConfirm(int index);

signals:
    void isActiveChanged();
    void candidatesChanged();
    void highlightedChanged();
    void pendingConfirmChanged();

private:
    void setActive(bool active);
    void setCandidates(const QStringList& candidates);
    void setHighlighted(int index);

    bool m_isActive = false;
    QStringList m_candidates;
    int m_highlighted = 0;
    bool m_pendingConfirm = false;
    ComposerAutocomplete::Trigger m_trigger = ComposerAutocomplete::Trigger::slash;
    ComposerAutocomplete::TokenRange m_tokenRange;
};
