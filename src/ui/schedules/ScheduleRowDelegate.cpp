#include "ui/schedules/ScheduleRowDelegate.h"

#include "ui/schedules/ScheduleListModel.h"
#include "ui/schedules/ScheduleRow.h"

#include <ui/kit/MetaBadge.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QToolTip>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

constexpr int padX = 12;
constexpr int padY = 8;
constexpr int switchW = 28;
constexpr int switchH = 16;
constexpr int buttonH = 22;

const QString runNowLabel = u"지금 실행"_s;
const QString editLabel = u"편집"_s;

int buttonWidth(const QString& label)
{
    return QFontMetrics(ViewStyle::font(FontRole::callout)).horizontalAdvance(label) + 18;
}

void drawSymbolText(QPainter* p, const QRect& rect, const QString& symbol, TintRole tint, const QFont& font,
                    const QString& text, int maxLines, qreal dpr)
{
    const QColor colour = ViewStyle::tint(tint);
    const QFontMetrics fm(font);
    int x = rect.left();
    if (!symbol.isEmpty() && SymbolIcon::has(symbol)) {
        const int size = fm.height() - 2;
        p->drawPixmap(QRect(x, rect.top() + 1, size, size), SymbolIcon::pixmap(symbol, colour, size, dpr));
        x += size + 4;
    }
    p->setFont(font);
    p->setPen(colour);
    QTextLayout layout(text, font);
    layout.beginLayout();
    int y = rect.top();
    const int width = rect.right() - x;
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = n == maxLines - 1;
        const QString piece = text.mid(line.textStart(), last ? -1 : line.textLength());
        p->drawText(QRect(x, y, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    last ? fm.elidedText(piece.simplified(), Qt::ElideRight, width) : piece.trimmed());
        y += fm.height();
    }
    layout.endLayout();
}

} // namespace

ScheduleRowDelegate::ScheduleRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

const ScheduleRowState* ScheduleRowDelegate::rowOf(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ScheduleListModel*>(index.model());
    return model ? model->rowAt(index.row()) : nullptr;
}

QRect ScheduleRowDelegate::partRect(const QRect& r, Part part) const
{
    const int top = r.top() + padY;
    const int menuLeft = r.right() - padX - 22;
    const int editLeft = menuLeft - 6 - buttonWidth(editLabel);
    const int runLeft = editLeft - 6 - buttonWidth(runNowLabel);
    switch (part) {
    case Part::toggle:
        return {r.left() + padX, top + 2, switchW, switchH};
    case Part::runNow:
        return {runLeft, top, buttonWidth(runNowLabel), buttonH};
    case Part::edit:
        return {editLeft, top, buttonWidth(editLabel), buttonH};
    case Part::menu:
        return {menuLeft, top, 22, buttonH};
    case Part::none:
        break;
    }
    return {};
}

ScheduleRowDelegate::Part ScheduleRowDelegate::partAt(const QRect& rowRect, const QPoint& point,
                                                      const ScheduleRowState& row) const
{
    for (Part part : {Part::toggle, Part::runNow, Part::edit, Part::menu})
        if (partRect(rowRect, part).contains(point))
            return part == Part::runNow && row.isRunning ? Part::none : part;
    return Part::none;
}

void ScheduleRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const ScheduleRowState* row = rowOf(index);
    if (!row)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    if (option.state & QStyle::State_Selected)
        p->fillRect(r, ViewStyle::tint(TintRole::accent, 0.12));
    p->setPen(ViewStyle::tint(TintRole::tertiary, 0.4));
    p->drawLine(r.left() + padX, r.bottom(), r.right() - padX, r.bottom());

    // Switch.
    const QRect sw = partRect(r, Part::toggle);
    const bool on = row->entry.isEnabled;
    p->setPen(Qt::NoPen);
    p->setBrush(on ? ViewStyle::tint(TintRole::accent) : ViewStyle::tint(TintRole::tertiary, 0.5));
    p->drawRoundedRect(sw, switchH / 2.0, switchH / 2.0);
    p->setBrush(Qt::white);
    const int knob = switchH - 4;
    p->drawEllipse(QRect(on ? sw.right() - knob - 1 : sw.left() + 2, sw.top() + 2, knob, knob));

    // Buttons.
    for (Part part : {Part::runNow, Part::edit}) {
        QStyleOptionButton button;
        button.rect = partRect(r, part);
        button.text = part == Part::runNow ? runNowLabel : editLabel;
        button.fontMetrics = QFontMetrics(ViewStyle::font(FontRole::callout));
        button.state = QStyle::State_Raised;
        if (!(part == Part::runNow && row->isRunning))
            button.state |= QStyle::State_Enabled;
        button.palette = option.palette;
        p->setFont(ViewStyle::font(FontRole::callout));
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, p, option.widget);
    }
    const QRect menu = partRect(r, Part::menu);
    p->drawPixmap(menu.adjusted(3, 2, -3, -2),
                  SymbolIcon::pixmap(u"ellipsis.circle"_s, ViewStyle::tint(TintRole::secondary), 16, dpr));

    // Text column.
    const int textLeft = sw.right() + 10;
    const int textRight = partRect(r, Part::runNow).left() - 8;
    int y = r.top() + padY;

    QFont titleFont = ViewStyle::font(FontRole::body);
    titleFont.setWeight(QFont::Medium);
    const QFontMetrics titleFm(titleFont);
    int badgesWidth = 0;
    const QList<ScheduleRow::Badge> badges = ScheduleRow::badges(*row);
    for (const auto& badge : badges)
        badgesWidth += MetaBadge::size(badge.text).width() + 6;
    const int titleWidth = std::max(40, std::min(titleFm.horizontalAdvance(ScheduleRow::title(row->entry)),
                                                 textRight - textLeft - badgesWidth));
    p->setFont(titleFont);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(QRect(textLeft, y, titleWidth, titleFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleFm.elidedText(ScheduleRow::title(row->entry), Qt::ElideRight, titleWidth));
    int x = textLeft + titleWidth + 6;
    for (const auto& badge : badges) {
        const QSize box = MetaBadge::size(badge.text);
        if (x + box.width() > textRight)
            break;
        x += MetaBadge::paint(*p, {x, y + (titleFm.height() - box.height()) / 2}, badge.text,
                              ViewStyle::tint(badge.tint), false) +
             6;
    }
    y += titleFm.height() + 4;

    const QFont caption = ViewStyle::font(FontRole::caption);
    const QString timing =
        ScheduleRow::ruleText(row->entry) + u"  ·  "_s + ScheduleRow::nextText(row->entry, now());
    drawSymbolText(p, QRect(textLeft, y, textRight - textLeft, QFontMetrics(caption).height()), u"clock"_s,
                   TintRole::secondary, caption, timing, 1, dpr);
    y += QFontMetrics(caption).height() + 4;

    const ScheduleRow::StatusLine status = ScheduleRow::statusLine(*row);
    const QFont small = ViewStyle::font(FontRole::caption2);
    drawSymbolText(p, QRect(textLeft, y, textRight - textLeft, 2 * QFontMetrics(small).height()),
                   status.symbol, status.tint, small, status.text, 2, dpr);
    p->restore();
}

QSize ScheduleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 600, rowHeight};
}

bool ScheduleRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const ScheduleRowState* row = rowOf(index);
    if (!row || mouse->button() != Qt::LeftButton)
        return false;
    switch (partAt(option.rect, mouse->position().toPoint(), *row)) {
    case Part::toggle:
        emit toggled(index.row(), !row->entry.isEnabled);
        return true;
    case Part::runNow:
        emit runNowClicked(index.row());
        return true;
    case Part::edit:
        emit editClicked(index.row());
        return true;
    case Part::menu: {
        const QRect menu = partRect(option.rect, Part::menu);
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const QPoint local = menu.bottomLeft();
        emit menuRequested(index.row(), view ? view->viewport()->mapToGlobal(local) : local);
        return true;
    }
    case Part::none:
        break;
    }
    return false;
}

bool ScheduleRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const ScheduleRowState* row = rowOf(index);
    if (!row || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip;
    if (partRect(option.rect, Part::toggle).contains(event->pos()))
        tip = ScheduleRow::switchHelp(row->entry.isEnabled);
    else if (event->pos().y() > option.rect.top() + 50)
        tip = ScheduleRow::statusLine(*row).help;
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}
