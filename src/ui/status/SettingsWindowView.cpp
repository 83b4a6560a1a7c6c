#include "SettingsWindowView.h"

#include "AccountsView.h"
#include "GeneralSettingsView.h"

#include <core/prefs/Preferences.h>
#include <ui/kit/ScreenFit.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SettingsWindowView::SettingsWindowView(AccountService& accounts,
                                       std::function<void(const QUrl&)> openExternalURL,
                                       Preferences& preferences, KeepAwakeController& keepAwake,
                                       QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_tabs(new QTabWidget(this))
{
    // One title whatever the tab: the tab bar says which pane is shown.
    setWindowTitle(u"설정"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_general = new GeneralSettingsView(preferences, keepAwake);
    m_accounts = new AccountsView(accounts, std::move(openExternalURL));
    const QColor ink = ViewStyle::tint(ViewStyle::TintRole::primary);
    m_tabs->addTab(m_general, SymbolIcon::icon(u"gearshape"_s, ink), u"일반"_s);
    m_tabs->addTab(m_accounts, SymbolIcon::icon(u"person.crop.circle"_s, ink), u"AI 계정"_s);
    showStoredTab();
    // The tab clicked is shown even when the choice cannot be stored; the next start then opens on the
    // tab stored last. The window shows the pane asked for, by its tabs or by the opener (showPane), and
    // does not follow the stored choice: one that could not be written is taken back there, not here.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        m_preferences.setString(SettingsOpener::preferenceKey(),
                                SettingsOpener::rawValue(index == 1 ? SettingsOpener::Pane::accounts
                                                                    : SettingsOpener::Pane::general));
        showTab(index);
    });
}

void SettingsWindowView::setReportSaveFailure(SaveFailureReport report)
{
    // A setting's write is decided later, maybe once this window has gone: the report is the pane's own.
    m_general->reportSaveFailure = std::move(report);
}

QString SettingsWindowView::selected() const
{
    return m_tabs->currentIndex() == 1 ? u"accounts"_s : u"general"_s;
}

void SettingsWindowView::showStoredTab()
{
    const bool accounts =
        m_preferences.string(SettingsOpener::preferenceKey(), u"general"_s) == u"accounts"_s;
    showTab(accounts ? 1 : 0);
}

void SettingsWindowView::showPane(SettingsOpener::Pane pane)
{
    showTab(pane == SettingsOpener::Pane::accounts ? 1 : 0);
}

void SettingsWindowView::showTab(int index)
{
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    // Each pane gives its own size and the window follows the one shown: that pane's size with the tab
    // bar and the tab widget's frame around it. Less than the screen leaves, the pane scrolls.
    QSize largest;
    for (int i = 0; i < m_tabs->count(); ++i)
        largest = largest.expandedTo(m_tabs->widget(i)->sizeHint());
    const QSize chrome = m_tabs->sizeHint() - largest;
    setFixedSize((m_tabs->currentWidget()->sizeHint() + chrome).boundedTo(ScreenFit::room(*this)));
}
