#include "ContextBudgetLine.h"

#include "ContextBar.h"

#include <agent/context/ContextFormat.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// A window below 1 token says nothing; it is shown as no window at all.
std::optional<qint64> shownWindow(const ContextGauge& gauge)
{
    if (gauge.window && *gauge.window >= 1)
        return gauge.window;
    return std::nullopt;
}

// A one-line label that ends its text in "…" when a layout out of room gives it less than its width,
// rather than cutting a glyph in half.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A figure is read whole or not at all: its line asks for room for all of it, and a narrow pane folds
    // the line to its bar rather than cut it. A placeholder may be cut.
    void setKeptWhole(bool whole)
    {
        m_whole = whole;
        updateGeometry();
    }
    int leastWidth() const { return m_whole ? fontMetrics().horizontalAdvance(text()) + 1 : 0; }
    QSize minimumSizeHint() const override { return {leastWidth(), QLabel::minimumSizeHint().height()}; }
    // Whole, or cut with "…": where not even the ellipsis fits after a digit, a bare "0" would read as the
    // figure itself, so nothing is shown (the tool tip still has it).
    QString shown() const
    {
        const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        return elided == text() || elided.endsWith(u'…') ? elided : QString();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (fontMetrics().horizontalAdvance(text()) <= contentsRect().width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
    }

private:
    bool m_whole = false;
};

} // namespace

ContextBudgetLine::ContextBudgetLine(const std::optional<ContextGauge>& gauge, bool loading, QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_bar(new ContextBar(ContextGauge{}, 5, this)),
      m_text(new ElidingLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->setAlignment(Qt::AlignVCenter);
    const int symbolSize = QFontMetrics(ViewStyle::font(FontRole::caption)).height();
    m_symbol->setFixedSize(symbolSize, symbolSize);
    m_symbol->setPixmap(SymbolIcon::pixmap(u"gauge.with.dots.needle.33percent"_s,
                                           ViewStyle::tint(TintRole::secondary), symbolSize,
                                           devicePixelRatioF()));
    m_bar->setFixedWidth(44);
    m_text->setTextFormat(Qt::PlainText);
    // Inside a button a label would take the button's text colour; the level colour is ours.
    m_text->setForegroundRole(QPalette::WindowText);
    m_text->setWordWrap(false);
    m_text->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(m_symbol);
    row->addWidget(m_bar);
    row->addWidget(m_text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Out of room, a placeholder ends in "…" (see ElidingLabel); the bar keeps its width.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_gauge = gauge;
    m_loading = loading;
    set(gauge, loading);
}

void ContextBudgetLine::set(const std::optional<ContextGauge>& gauge, bool loading)
{
    m_gauge = gauge;
    m_loading = loading;
    m_symbol->setVisible(!gauge);
    m_bar->setVisible(gauge.has_value());
    QPalette palette = m_text->palette();
    if (gauge) {
        m_bar->setGauge(*gauge);
        m_text->setFont(ViewStyle::font(FontRole::captionMono));
        m_text->setText(figureText(*gauge));
        static_cast<ElidingLabel*>(m_text)->setKeptWhole(true);
        palette.setColor(QPalette::WindowText, figureColor(gauge->level()));
    } else {
        m_text->setFont(ViewStyle::font(FontRole::caption));
        m_text->setText(placeholderText(loading));
        static_cast<ElidingLabel*>(m_text)->setKeptWhole(false);
        palette.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::secondary));
    }
    m_text->setPalette(palette);
    m_text->updateGeometry();
    adjustSize();
    updateGeometry();
}

void ContextBudgetLine::setFolded(bool folded)
{
    if (m_folded == folded)
        return;
    m_folded = folded;
    m_text->setVisible(!folded);
    adjustSize();
    updateGeometry();
}

int ContextBudgetLine::unfoldedMinimumWidth() const
{
    const int lead = m_gauge ? m_bar->minimumWidth() : m_symbol->minimumWidth();
    return lead + layout()->spacing() + static_cast<const ElidingLabel*>(m_text)->leastWidth();
}

QString ContextBudgetLine::shownText() const
{
    if (m_folded)
        return {};
    const QString full = m_text->text();
    if (m_text->fontMetrics().horizontalAdvance(full) <= m_text->contentsRect().width())
        return full;
    return static_cast<const ElidingLabel*>(m_text)->shown();
}

QString ContextBudgetLine::helpText(const std::optional<ContextGauge>& gauge)
{
    if (!gauge)
        return u"컨텍스트 창 — 눌러서 무엇이 자리를 차지하는지 봅니다"_s;
    QStringList parts;
    const QString used = ContextFormat::tokens(gauge->used);
    if (gauge->isBaseline)
        parts << u"새 세션이 입력 전에 싣는 크기 "_s + used;
    else if (gauge->isRestored)
        parts << u"이전 대화 포함 "_s + used + u"(저장된 기록 기준)"_s;
    else
        parts << u"지금 컨텍스트 "_s + used;
    if (const auto window = shownWindow(*gauge))
        parts << u"창 "_s + ContextFormat::tokens(*window);
    if (gauge->compactAt)
        parts << u"자동 압축까지 "_s +
                     ContextFormat::tokens(std::max<qint64>(0, *gauge->compactAt - gauge->used));
    return parts.join(u" · "_s) + u" — 눌러서 자세히"_s;
}

QString ContextBudgetLine::figureText(const ContextGauge& gauge)
{
    const auto window = shownWindow(gauge);
    if (!window)
        return ContextFormat::tokens(gauge.used);
    return ContextFormat::tokens(gauge.used) + u" / "_s + ContextFormat::tokens(*window);
}

QString ContextBudgetLine::placeholderText(bool loading)
{
    return loading ? u"컨텍스트 확인 중…"_s : u"컨텍스트 —"_s;
}

QColor ContextBudgetLine::figureColor(ContextGauge::Level level)
{
    return ContextBar::levelColor(level, TintRole::secondary);
}
