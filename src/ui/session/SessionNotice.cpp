#include "SessionNotice.h"

#include "ui/kit/NoticeDetailText.h"

#include <ui/kit/RowButton.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* tintedLabel(const QString& text, const QColor& color)
{
    auto* label = new QLabel;
    // Tool names in the tally come from the CLI.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

SessionNotice::SessionNotice(const Content& content, bool showDetail, QWidget* parent)
    : QWidget(parent), m_content(content), m_showDetail(showDetail), m_row(new RowButton)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    const int side = fontMetrics().height();
    m_symbol = new SymbolLabel(content.symbol, orange, side);
    m_text = tintedLabel(content.text, orange);
    m_secondary = tintedLabel(content.secondary, ViewStyle::tint(ViewStyle::TintRole::secondary));
    m_secondary->setVisible(!content.secondary.isEmpty());
    m_chevron = new SymbolLabel(u"chevron.down"_s, orange, side);
    m_row->row()->addWidget(m_symbol);
    m_row->row()->addWidget(m_text);
    m_row->row()->addWidget(m_secondary);
    m_row->row()->addWidget(m_chevron);
    m_row->row()->addStretch(1);
    layout->addWidget(m_row);
    connect(m_row, &RowButton::clicked, this, &SessionNotice::toggle);
    refresh();
}

void SessionNotice::toggle()
{
    m_showDetail = !m_showDetail;
    refresh();
}

void SessionNotice::refresh()
{
    m_chevron->setSymbol(m_showDetail ? u"chevron.up"_s : u"chevron.down"_s);
    if (m_showDetail && !m_detail) {
        m_detail = new NoticeDetailText(m_content.explanation, 8);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_detail);
    } else if (!m_showDetail && m_detail) {
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    // The row is the notice's stop on the keyboard's road; the notice is read by it.
    m_row->setAccessibleName(m_content.spoken +
                             (m_showDetail ? u". "_s + m_content.explanation : m_content.closedHint));
}

void SessionNotice::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The footer's font sets the symbols' size too.
    if (event->type() == QEvent::FontChange) {
        const int side = fontMetrics().height();
        m_symbol->setFixedSize(side, side);
        m_chevron->setFixedSize(side, side);
    }
}
