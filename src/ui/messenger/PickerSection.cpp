/*
 * Shows rows that can be ticked, with a count and a search field. The owner holds the truth: a
 * click or key press just emits toggled() with the row's id, and the tick changes when the owner
 * answers with setSelected(). Rows, filter and ticks are kept apart, joined by the id stored in
 * each list item, so filtering does not touch the ticks.
 */
#include "PickerSection.h"

#include <core/text/HorizontalSpace.h>

#include <ui/kit/ItemRows.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PickerSection::PickerSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(ViewStyle::font(ViewStyle::FontRole::callout));
    titleLabel->setStyleSheet(
        u"color: %1;"_s.arg(ViewStyle::tint(ViewStyle::TintRole::secondary).name(QColor::HexArgb)));
    m_count = new QLabel(this);
    m_count->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    m_count->setStyleSheet(
        u"color: %1;"_s.arg(ViewStyle::tint(ViewStyle::TintRole::tertiary).name(QColor::HexArgb)));
    head->addWidget(titleLabel);
    head->addStretch(1);
    head->addWidget(m_count);
    column->addLayout(head);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(u"검색"_s);
    m_search->setFont(ViewStyle::font(ViewStyle::FontRole::callout));
    // Hidden until setRows() has counted the rows.
    m_search->setVisible(false);
    column->addWidget(m_search);

    m_list = new QListWidget(this);
    // Read by the section's title, as it is seen.
    m_list->setAccessibleName(title);
    // At least 130 points; more where the sheet has room.
    m_list->setMinimumHeight(130);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Lets the view measure one item and reuse its size, which keeps long lists quick; the rows
    // must therefore stay equally high.
    m_list->setUniformItemSizes(true);
    // Ticks live in m_selected. The list's own selection would be a second, competing mark.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(u"QListWidget { background: %1; border: none; border-radius: 6px; }"
                          u"QListWidget::item { padding: 3px 6px; }"_s.arg(
                              ViewStyle::tint(ViewStyle::TintRole::secondary, 0.06).name(QColor::HexArgb)));
    column->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, this, &PickerSection::applyFilter);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit toggled(item->data(Qt::UserRole).toString()); });
    // Without a pointer: Tab reaches the list, the arrows move along it, and Space, Return or the screen
    // reader's press ticks the current row as a click does; a ticked row reads as selected.
    ItemRows::install(
        m_list,
        {.open = [this](const QModelIndex& index) { emit toggled(index.data(Qt::UserRole).toString()); },
         .isSelected =
             [this](const QModelIndex& index) {
                 return m_selected.contains(index.data(Qt::UserRole).toString());
             }});
    redrawMarks();
}

// Ignores case and lets a row through when its label or its search text contains the query: "GEN"
// finds "General". A query that is empty after trimming returns the rows unchanged.
QList<PickerSection::Row> PickerSection::filtered(const QList<Row>& rows, const QString& query)
{
    const QString needle = HorizontalSpace::trimmedBlanksAndTabs(query).toString().toLower();
    if (needle.isEmpty())
        return rows;
    QList<Row> out;
    for (const Row& row : rows)
        if (row.label.toLower().contains(needle) || row.searchText.toLower().contains(needle))
            out.append(row);
    return out;
}

// Replaces the rows but keeps the ticked ids, so an id that comes back is ticked again.
void PickerSection::setRows(const QList<Row>& rows)
{
    // Rebuilding would lose the scroll position and the current row, so an equal list changes
    // nothing.
    if (rows == m_rows)
        return;
    m_rows = rows;
    m_list->clear();
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(row.label, m_list);
        item->setData(Qt::UserRole, row.id);
    }
    // With 8 rows the field stays hidden, with 9 it appears.
    m_search->setVisible(rows.size() >= 9);
    // The new items start unhidden and without an icon, so the filter and the marks are both
    // applied again.
    applyFilter();
    redrawMarks();
}

// Emits nothing, so an owner may call it from its toggled() handler without starting a loop.
void PickerSection::setSelected(const QSet<QString>& selected)
{
    m_selected = selected;
    redrawMarks();
}

// Hides items instead of removing them, so their order and icons last through a search. Matching
// goes by id, so rows sharing an id would appear and vanish together.
void PickerSection::applyFilter()
{
    QSet<QString> shown;
    for (const Row& row : filtered(m_rows, m_search->text()))
        shown.insert(row.id);
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setHidden(!shown.contains(m_list->item(i)->data(Qt::UserRole).toString()));
}

// The count is the size of m_selected: it includes ticked ids that the search hides or that have
// no row at the moment.
void PickerSection::redrawMarks()
{
    m_count->setText(QString::number(m_selected.size()) + u" 선택"_s);
    const QIcon on =
        SymbolIcon::icon(u"checkmark.circle.fill"_s, ViewStyle::tint(ViewStyle::TintRole::accent));
    const QIcon off = SymbolIcon::icon(u"circle"_s, ViewStyle::tint(ViewStyle::TintRole::secondary));
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setIcon(m_selected.contains(item->data(Qt::UserRole).toString()) ? on : off);
    }
}
