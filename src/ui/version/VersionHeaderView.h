#pragma once
// The version panel's top row: the branch (a menu of the other local branches that asks the session to
// switch), and the request controls: fetch, pull, push, merge and commit. Only fetch is run here; the rest
// are requests handed to the picked session.

#include "ui/version/VersionRequester.h"

#include <git/GitStatusReader.h>

#include <QWidget>
#include <optional>

class BranchTitleButton;
class HeaderCapsule;
class QLabel;
class QMenu;
class QToolButton;

class VersionHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit VersionHeaderView(QWidget* parent = nullptr);

    void update(const std::optional<GitStatusReader::RepoStatus>& status, const VersionRequester& requester,
                bool pullBusy);

    // Views inside, for tests.
    BranchTitleButton* branchButton() const { return m_branch; }
    QMenu* branchMenu() const { return m_branchMenu; }
    HeaderCapsule* button(const QString& name) const;
    QMenu* mergeMenu() const { return m_mergeMenu; }
    QWidget* actions() const { return m_actions; }
    // Whether the narrow row of symbols without names is shown.
    bool isIconOnly() const { return m_iconOnly; }

    // Narrow enough for the icon-only row beside a title cut down to its ellipsis.
    QSize minimumSizeHint() const override;

signals:
    void fetchRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void send(const QString& text);
    // The labelled row when it fits beside the branch symbol and a truncated title, else the icon-only row.
    void fitActions();
    // The width of the shown controls in one of the two rows.
    int actionsWidth(bool iconOnly) const;
    // What the row needs besides the controls: margins, symbol, a cut-down title, spacer and gaps.
    int fixedPart() const;

    VersionRequester m_requester;
    QLabel* m_symbol = nullptr;
    BranchTitleButton* m_branch = nullptr;
    QMenu* m_branchMenu = nullptr;
    QWidget* m_actions = nullptr;
    HeaderCapsule* m_fetch = nullptr;
    HeaderCapsule* m_pull = nullptr;
    HeaderCapsule* m_push = nullptr;
    HeaderCapsule* m_merge = nullptr;
    QMenu* m_mergeMenu = nullptr;
    HeaderCapsule* m_commit = nullptr;
    bool m_iconOnly = false;
};
