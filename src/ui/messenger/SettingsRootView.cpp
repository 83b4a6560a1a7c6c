/*
 * Shows a sheet with the messengers listed on the left and the chosen one's settings pane on the
 * right. The list drives the rest: a click, a key, a screen reader's press and setTab() all change
 * its current row, and the handler of that change stores the tab, swaps the pane and emits
 * tabChanged(). One pane exists at a time.
 */
#include "SettingsRootView.h"

#include "SlackSettingsView.h"
#include "TelegramSettingsView.h"
#include "ui/kit/MessengerViewParts.h"

#include <ui/kit/ItemRows.h>
#include <ui/kit/ScreenFit.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Tint = ViewStyle::TintRole;

namespace {

// A plain frame is drawn in the foreground colour, which the style sheet sets here.
QFrame* line(QFrame::Shape shape, QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(shape);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(u"color: %1;"_s.arg(ViewStyle::tint(Tint::tertiary).name(QColor::HexArgb)));
    return divider;
}

} // namespace

SettingsRootView::SettingsRootView(MessengerBridge* bridge, SettingsTab tab, QWidget* parent)
    : QDialog(parent), m_bridge(bridge), m_tab(tab)
{
    // The heading below is the sheet's name too.
    setWindowTitle(u"Connect Remote Messenger"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel(u"Connect Remote Messenger"_s, this);
    title->setFont(MessengerViewParts::headline());
    header->addWidget(title);
    header->addStretch(1);
    m_close = new QPushButton(this);
    m_close->setFlat(true);
    // Keeps Return from pressing the close button by way of the dialog's auto-default handling.
    m_close->setAutoDefault(false);
    m_close->setStyleSheet(u"QPushButton { border: none; }"_s);
    m_close->setIcon(SymbolIcon::icon(u"xmark.circle.fill"_s, ViewStyle::tint(Tint::secondary)));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(u"닫기 (Esc)"_s);
    m_close->setAccessibleName(u"닫기"_s);
    // Esc closes a dialog through reject() already; the button does the same.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(line(QFrame::HLine, this));

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(u"메신저 목록"_s);
    m_list->setFixedWidth(180);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    // The row number is used as the tab's enum value in setCurrentRow(), so allSettingsTabs must
    // list the tabs in the order of their values, starting at 0.
    for (SettingsTab each : allSettingsTabs) {
        const bool slack = each == SettingsTab::slack;
        const QString symbol = slack ? u"number"_s : u"paperplane.fill"_s;
        // White on the selected row, which is drawn in the accent colour.
        const QIcon icon = SymbolIcon::icon(symbol, ViewStyle::tint(Tint::accent), Qt::white);
        auto* item = new QListWidgetItem(icon, slack ? u"Slack"_s : u"Telegram"_s, m_list);
        item->setData(Qt::UserRole, static_cast<int>(each));
    }
    body->addWidget(m_list);
    body->addWidget(line(QFrame::VLine, this));
    m_detailHost = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(m_detailHost);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    body->addWidget(m_detailHost, 1);
    column->addLayout(body, 1);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // The list reports -1 when no row is current, and there is no item to read then.
        if (row < 0)
            return;
        const auto picked = static_cast<SettingsTab>(m_list->item(row)->data(Qt::UserRole).toInt());
        // Stops a change to the tab already shown from rebuilding its pane, which would throw away
        // typed tokens.
        if (picked == m_tab)
            return;
        m_tab = picked;
        showDetail();
        emit tabChanged(picked);
    });
    // m_tab already equals this tab, so the handler above returns early and tabChanged() is not
    // emitted during construction.
    m_list->setCurrentRow(static_cast<int>(tab));
    // A screen reader's press on a row picks it as a click does; the list's own action only selected it.
    ItemRows::install(m_list,
                      {.open = [this](const QModelIndex& index) { m_list->setCurrentRow(index.row()); }});
    // The first pane is therefore made by hand.
    showDetail();
}

// Opens the sheet and returns without waiting for it to close. The sheet deletes itself on
// closing, so a caller that keeps the pointer should guard it, with a QPointer for example.
SettingsRootView* SettingsRootView::present(MessengerBridge* bridge, SettingsTab tab, QWidget* parent)
{
    auto* sheet = new SettingsRootView(bridge, tab, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(600, 480);
    ScreenFit::fitSheet(*sheet);
    sheet->open();
    return sheet;
}

// Goes through the list so that the highlighted row and the pane change together; a real change
// emits tabChanged() as a click does.
void SettingsRootView::setTab(SettingsTab tab)
{
    m_list->setCurrentRow(static_cast<int>(tab));
}

void SettingsRootView::showDetail()
{
    // A fresh pane each time: typed tokens and open sections do not survive a change of tab.
    delete m_detail;
    if (m_tab == SettingsTab::telegram)
        m_detail = new TelegramSettingsView(m_bridge, m_detailHost);
    else
        m_detail = new SlackSettingsView(m_bridge, m_detailHost);
    m_detailHost->layout()->addWidget(m_detail);
    // A child made after its parent became visible stays hidden until it is shown.
    m_detail->show();
}
