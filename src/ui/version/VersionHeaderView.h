#pragma once
// The version panel's top row: the branch (a menu of the other local branches that asks the session to
// switch), and the request controls: fetch, pull, push, merge and commit. Only fetch is run here; the rest
// are requests handed to the picked session.

#include "ui/version/VersionRequester.h"

#include <git/GitStatusReader.h>

#include <QWidget>
#include <optional>

class QHBoxLayout;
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
    QToolButton* branchButton() const { return m_branch; }
    QMenu* branchMenu() const { return m_branchMenu; }
    QToolButton* button(const QString& name) const;
    QMenu* mergeMenu() const { return m_mergeMenu; }
    QWidget* actions() const { return m_actions; }

signals:
    void fetchRequested();

private:
    void send(const QString& text);

    VersionRequester m_requester;
    QLabel* m_symbol = nullptr;
    QToolButton* m_branch = nullptr;
    QMenu* m_branchMenu = nullptr;
    QWidget* m_actions = nullptr;
    QToolButton* m_fetch = nullptr;
    QToolButton* m_pull = nullptr;
    QToolButton* m_push = nullptr;
    QToolButton* m_merge = nullptr;
    QMenu* m_mergeMenu = nullptr;
    QToolButton* m_commit = nullptr;
};
