#include "AccountStatusLabel.h"

#include "StatusWidgets.h"

#include <ui/kit/SymbolLabel.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// Keeps its whole text (and asks for its width) but draws it cut at the tail when squeezed.
class TailElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {24, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

} // namespace

AccountStatusLabel::AccountStatusLabel(const QString& title, const std::optional<QString>& plan,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new SymbolLabel(u"person.crop.circle"_s, ViewStyle::tint(TintRole::secondary), 14, this));
    m_title = new TailElidedLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ViewStyle::font(FontRole::caption));
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_title);
    m_plan = StatusWidgets::text({}, FontRole::caption2, TintRole::accent);
    QFont planFont = m_plan->font();
    planFont.setWeight(QFont::DemiBold);
    m_plan->setFont(planFont);
    const QColor accent = ViewStyle::tint(TintRole::accent, 0.16);
    m_plan->setStyleSheet(
        u"QLabel { background: rgba(%1,%2,%3,%4); border-radius: 7px; padding: 1px 5px; }"_s.arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue())
            .arg(accent.alphaF()));
    m_plan->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_plan);
    // The badge follows the title; the free width stays after it and goes first when the row is squeezed.
    row->addStretch(1);
    set(title, plan);
}

void AccountStatusLabel::set(const QString& title, const std::optional<QString>& plan)
{
    m_title->setText(title);
    m_plan->setText(plan.value_or(QString()));
    m_plan->setVisible(plan.has_value());
}
