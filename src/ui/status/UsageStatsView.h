#pragma once
// The window "내 사용 통계": what the local feature-usage store counted in a chosen time range, optionally
// for one application version, grouped by area with a bar per feature, and a fixed note on what is and is
// not recorded. It only reads the store, off the main thread; a read that a newer one overtook is dropped.

#include "UsageStatsSections.h"

#include <core/usage/UsageRollup.h>

#include <QFutureSynchronizer>
#include <QList>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class UsageService;
class UsageStore;

class UsageStatsView : public QWidget {
    Q_OBJECT
public:
    UsageStatsView(UsageService& usage, UsageStore* injectedStore = nullptr, QWidget* parent = nullptr);
    ~UsageStatsView() override;

    void reload();

    UsageStatsSections::Range range() const { return m_range; }
    void setRange(UsageStatsSections::Range range);
    std::optional<QString> version() const { return m_version; }
    void setVersion(const std::optional<QString>& version);

    const QList<UsageRollup::Count>& totals() const { return m_totals; }
    const QList<UsageRollup::Count>& versions() const { return m_versions; }
    qint64 pending() const { return m_pending; }
    // Reads finished since the view was made, also those a newer one overtook (a test waits on it).
    int loadCount() const { return m_loads; }

    QToolButton* versionMenuButton() const { return m_versionButton; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* rangeButton(UsageStatsSections::Range range) const;
    bool showsEmptyState() const;
    QString emptyDescription() const;
    QWidget* list() const { return m_list; }
    QStringList footerLines() const;

protected:
    void showEvent(QShowEvent* event) override;

signals:
    void loaded();

private:
    void apply(const QList<UsageRollup::Count>& totals, const QList<UsageRollup::Count>& versions,
               qint64 pending);
    void rebuildVersionMenu();
    void rebuildList();
    void rebuildEmptyState();
    void rebuildFooter();

    UsageService& m_usage;
    UsageStore* m_injectedStore;
    QList<UsageRollup::Count> m_totals;
    QList<UsageRollup::Count> m_versions;
    qint64 m_pending = 0;
    UsageStatsSections::Range m_range = UsageStatsSections::Range::all;
    std::optional<QString> m_version;
    quint64 m_generation = 0;
    int m_loads = 0;
    // Every read still running; the window waits for them when it closes, as they use the store.
    QFutureSynchronizer<void> m_reads;

    QButtonGroup* m_rangeGroup;
    QToolButton* m_versionButton;
    QToolButton* m_refresh;
    QStackedWidget* m_body;
    QWidget* m_emptyHost;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_footer;
};
