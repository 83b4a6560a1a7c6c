/*
 * Lays out each row of a ChangeFileModel from left to right, giving the secondary text whatever
 * width the name leaves. Both sizeHint() and paint() ask for isNoticeRole first, because the
 * overflow row holds wrapped text and no entry. Index rows go straight into m_model, so the view
 * must show that model itself and not a reordering proxy.
 */
#include "ChangeFileDelegate.h"

#include "ui/kit/ViewStyle.h"
#include "ui/version/ChangeBadge.h"
#include "ui/version/ChangeFileModel.h"

#include <QPainter>

ChangeFileDelegate::ChangeFileDelegate(const ChangeFileModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{}

QSize ChangeFileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Room for two caption lines, plus the 4 units that paint() insets at the top and at the
    // bottom.
    if (index.data(ChangeFileModel::isNoticeRole).toBool())
        return QSize(option.rect.width(),
                     2 * QFontMetrics(ViewStyle::font(ViewStyle::FontRole::caption)).lineSpacing() + 8);
    return QSize(option.rect.width(), 24);
}

void ChangeFileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    painter->save();
    const QRect rect = option.rect.adjusted(8, 0, -8, 0);
    const QColor secondary = ViewStyle::tint(ViewStyle::TintRole::secondary);
    const QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
    // This must return before change() is called: with 600 changes the notice is row 500, and
    // change(500) would yield a hidden entry.
    if (index.data(ChangeFileModel::isNoticeRole).toBool()) {
        painter->setFont(caption);
        painter->setPen(secondary);
        painter->drawText(rect.adjusted(0, 4, 0, -4), Qt::TextWordWrap | Qt::AlignVCenter,
                          index.data().toString());
        painter->restore();
        return;
    }
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(170));
    const GitWorkingTree::Change& change = m_model.change(index.row());
    ChangeBadge::paint(painter, QRectF(rect.left(), rect.center().y() - 7.5, 16, 16), change);
    // In a row 300 wide starting at 0, rect runs from 8 to 291, so the name starts at 30 and may
    // take 261.
    int x = rect.left() + 16 + 6;
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString name = index.data().toString();
    const QFontMetrics nameMetrics(option.font);
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, rect.right() - x);
    painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height()),
                      Qt::AlignVCenter | Qt::TextSingleLine, shownName);
    x += nameMetrics.horizontalAdvance(shownName) + 6;
    const QString secondaryText = index.data(ChangeFileModel::secondaryRole).toString();
    // A name that fills the row pushes x past the right edge, and the secondary text is then
    // dropped.
    if (!secondaryText.isEmpty() && x < rect.right()) {
        painter->setFont(caption);
        painter->setPen(secondary);
        const QString shown =
            QFontMetrics(caption).elidedText(secondaryText, Qt::ElideLeft, rect.right() - x);
        painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height()),
                          Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter->restore();
}
