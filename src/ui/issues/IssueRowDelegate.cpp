#include "IssueRowDelegate.h"

#include "ui/issues/IssueListModel.h"
#include "ui/issues/IssueStatusStyle.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/MetaBadge.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <issues/IssueDocument.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;
using Kind = IssueListModel::Row::Kind;

namespace {

constexpr int hInset = 8;
constexpr int vInset = 5;
constexpr int symbolColumn = 14;
constexpr int spacing = 8;

int lineOneHeight()
{
    return qMax(QFontMetrics(ViewStyle::font(FontRole::callout)).height(),
                QFontMetrics(ViewStyle::font(FontRole::captionMono)).height());
}

int lineTwoHeight()
{
    return qMax(MetaBadge::size(u"X"_s).height(), QFontMetrics(ViewStyle::font(FontRole::caption2)).height());
}

int groupHeight()
{
    return 14 + QFontMetrics(ViewStyle::font(FontRole::caption2)).height() + 4;
}

QList<QString> metaValues(const IssueDocument& doc)
{
    QList<QString> values;
    for (const QStringList* keys :
         {&IssueDocument::areaKeys(), &IssueDocument::priorityKeys(), &IssueDocument::estimateKeys()}) {
        if (const std::optional<QString> value = doc.value(*keys); value && !value->isEmpty())
            values.append(*value);
    }
    return values;
}

QList<QString> metaValues(const IssueBoard::Row& row)
{
    QList<QString> values;
    for (const std::optional<QString>* value : {&row.area, &row.priority, &row.estimate}) {
        if (*value && !(*value)->isEmpty())
            values.append(**value);
    }
    return values;
}

void drawSymbol(QPainter* p, const QString& symbol, const QColor& tint, QPoint at, qreal dpr)
{
    const int size = QFontMetrics(ViewStyle::font(FontRole::caption)).height() - 2;
    p->drawPixmap(at + QPoint((symbolColumn - size) / 2, 1), SymbolIcon::pixmap(symbol, tint, size, dpr));
}

} // namespace

IssueRowDelegate::IssueRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

const IssueRowDelegate::Heights& IssueRowDelegate::heights() const
{
    const QFont font = QApplication::font();
    if (!m_heights || m_heights->font != font)
        m_heights = Heights{font, groupHeight(), vInset + lineOneHeight() + 3 + lineTwoHeight() + vInset};
    return *m_heights;
}

QSize IssueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const IssueListModel*>(index.model());
    const int width = option.rect.width() > 0 ? option.rect.width() : 300;
    const Heights& h = heights();
    return {width, model->rowAt(index.row()).kind == Kind::group ? h.group : h.row};
}

void IssueRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const IssueListModel*>(index.model());
    const IssueListModel::Row& row = model->rowAt(index.row());
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // The keyboard's current row, group headers included, shows the ring while the list has the focus.
    const auto ringIfCurrent = [&] {
        if (!(option.state & QStyle::State_HasFocus) || !FocusRing::keyboardInUse(option.widget))
            return;
        p->setOpacity(1);
        FocusRing::paint(*p, QRectF(r.adjusted(2, 1, -2, -1)), option.palette, 5);
    };

    if (row.kind == Kind::group) {
        const QFont font = [] {
            QFont f = ViewStyle::font(FontRole::caption2);
            f.setWeight(QFont::DemiBold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            return f;
        }();
        const QFontMetrics fm(font);
        const QRect line(r.left() + 6, r.top() + 14, r.width() - 12, fm.height());
        const int chevron = fm.height() - 2;
        QPixmap icon = SymbolIcon::pixmap(row.collapsed ? u"chevron.right"_s : u"chevron.down"_s,
                                          ViewStyle::tint(TintRole::secondary), chevron, dpr);
        p->drawPixmap(line.left(), line.top() + 1, icon);
        int x = line.left() + chevron + 6;
        p->setFont(font);
        p->setPen(ViewStyle::tint(TintRole::secondary));
        const QString title = fm.elidedText(row.title, Qt::ElideRight, qMax(0, line.right() - x - 40));
        p->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    title);
        x += fm.horizontalAdvance(title) + 6;
        p->setFont(ViewStyle::font(FontRole::caption2MonoDigits));
        p->setPen(ViewStyle::tint(TintRole::tertiary));
        p->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    QString::number(row.count));
        ringIfCurrent();
        p->restore();
        return;
    }

    const bool issue = row.kind == Kind::issue;
    const bool selected = issue && row.item.path == model->selectedPath();
    const bool hover = issue && (option.state & QStyle::State_MouseOver);
    const QRect box = r.adjusted(2, 1, -2, -1);
    if (selected || hover) {
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 5, 5);
        p->fillPath(path, selected ? ViewStyle::tint(TintRole::primary, 0.1)
                                   : ViewStyle::tint(TintRole::secondary, 0.08));
    }

    const QRect content = r.adjusted(hInset, vInset, -hInset, -vInset);
    IssueStatus status;
    if (issue) {
        status = IssueStatus::parse(row.item.doc.status());
        p->setOpacity(status.isTerminal() ? 0.55 : 1.0);
        drawSymbol(p, IssueStatusStyle::symbol(status), IssueStatusStyle::color(status), content.topLeft(),
                   dpr);
    } else {
        drawSymbol(p, u"circle.dashed"_s, ViewStyle::tint(TintRole::tertiary), content.topLeft(), dpr);
    }

    const int left = content.left() + symbolColumn + spacing;
    const int lineOne = lineOneHeight();
    const QString id = issue ? row.item.doc.id : row.boardRow.id;
    const QString title = issue ? row.item.doc.title : row.boardRow.title;
    QFont idFont = ViewStyle::font(FontRole::captionMono);
    idFont.setWeight(issue ? QFont::Medium : QFont::Normal);
    p->setFont(idFont);
    p->setPen(ViewStyle::tint(issue ? TintRole::secondary : TintRole::tertiary));
    // Rounded up: eliding to the id's own advance can cut an id that fits.
    const int idAdvance = int(std::ceil(QFontMetricsF(idFont).horizontalAdvance(id))) + 1;
    const int idWidth = qMin(idAdvance, content.right() - left);
    p->drawText(QRect(left, content.top(), idWidth, lineOne), Qt::AlignVCenter | Qt::AlignLeft,
                idWidth < idAdvance ? QFontMetrics(idFont).elidedText(id, Qt::ElideRight, idWidth) : id);
    const QFont titleFont = ViewStyle::font(FontRole::callout);
    p->setFont(titleFont);
    p->setPen(issue ? option.palette.color(QPalette::Text) : ViewStyle::tint(TintRole::secondary));
    const int titleLeft = left + idWidth + 6;
    p->drawText(
        QRect(titleLeft, content.top(), qMax(0, content.right() - titleLeft), lineOne),
        Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, qMax(0, content.right() - titleLeft)));

    // Second line: badges from the left, progress (or "파일 없음") after them.
    const int top = content.top() + lineOne + 3;
    const int lineTwo = lineTwoHeight();
    int x = left;
    QString trailing;
    QColor trailingColor;
    const QList<QString> values = issue ? metaValues(row.item.doc) : metaValues(row.boardRow);
    QString progressText;
    if (issue && row.item.doc.progress.total != 0) {
        const auto& progress = row.item.doc.progress;
        progressText = QString::number(progress.done) + u'/' + QString::number(progress.total);
    }
    const int progressWidth =
        progressText.isEmpty()
            ? 0
            : QFontMetrics(ViewStyle::font(FontRole::caption2MonoDigits)).horizontalAdvance(progressText) + 6;
    const int badgeRight = content.right() - progressWidth;
    const int badgeTop = top + (lineTwo - MetaBadge::size(u"X"_s).height()) / 2;
    for (const QString& value : values) {
        if (x >= badgeRight)
            break;
        x += MetaBadge::paint(*p, {x, badgeTop}, value, ViewStyle::tint(TintRole::secondary), false,
                              badgeRight - x) +
             4;
    }
    if (issue) {
        if (const std::optional<IssueListModel::Blockers> b = IssueListModel::blockers(row.item.doc);
            b && x < badgeRight)
            x += MetaBadge::paint(*p, {x, badgeTop}, b->text,
                                  ViewStyle::tint(b->struck ? TintRole::secondary : TintRole::orange),
                                  b->struck, badgeRight - x) +
                 4;
        if (!progressText.isEmpty()) {
            const auto& progress = row.item.doc.progress;
            p->setFont(ViewStyle::font(FontRole::caption2MonoDigits));
            p->setPen(progress.total >= 1 && progress.done == progress.total
                          ? ViewStyle::tint(TintRole::green)
                          : ViewStyle::tint(TintRole::secondary));
            p->drawText(QRect(content.right() - progressWidth, top, progressWidth, lineTwo),
                        Qt::AlignVCenter | Qt::AlignRight, progressText);
        }
    } else {
        p->setFont(ViewStyle::font(FontRole::caption2));
        p->setPen(ViewStyle::tint(TintRole::tertiary));
        p->drawText(QRect(x, top, qMax(0, content.right() - x), lineTwo), Qt::AlignVCenter | Qt::AlignLeft,
                    u"파일 없음"_s);
    }
    ringIfCurrent();
    p->restore();
}
