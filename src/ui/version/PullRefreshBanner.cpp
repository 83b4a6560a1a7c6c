/*
 * Shows one of three states in a single row: a running action with a progress bar, a finished
 * notice with a symbol and close button, or nothing at all. present is the one place that switches
 * between them, setting visibility, text and colour together. The close button only emits
 * dismissed; the banner stays until present is called without a notice.
 */
#include "PullRefreshBanner.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

PullRefreshBanner::PullRefreshBanner(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(34);
    auto* row = new QHBoxLayout(this);
    // A notice of several lines keeps the same room above and below as a one-line strip.
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_progress = new QProgressBar(this);
    // An empty range makes the bar an endless busy indicator, as a run reports no progress here.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(40);
    m_progress->setMaximumHeight(8);
    m_symbol = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    // A notice is read whole: it wraps rather than ending in "…".
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(20);
    // The ignored width keeps a long notice from widening the window. Height-for-width is set on
    // this new policy because setSizePolicy replaces the one the label had, and without it wrapped
    // lines would not add height.
    QSizePolicy textPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textPolicy.setHeightForWidth(true);
    m_text->setSizePolicy(textPolicy);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(SymbolIcon::icon(u"xmark"_s, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    m_close->setAccessibleName(u"알림 닫기"_s);
    connect(m_close, &QToolButton::clicked, this, &PullRefreshBanner::dismissed);
    row->addWidget(m_progress);
    row->addWidget(m_symbol);
    row->addWidget(m_text, 1);
    row->addSpacing(4);
    row->addWidget(m_close);
    // Comes last, since present touches each child; the banner starts hidden.
    present(std::nullopt, std::nullopt);
}

void PullRefreshBanner::present(const std::optional<PullToRefresh::Action>& busy,
                                const std::optional<PullToRefresh::Notice>& notice)
{
    setVisible(busy || notice);
    m_progress->setVisible(busy.has_value());
    // A running action wins over a notice: with both given, the notice's symbol and close button
    // stay hidden and its text is not shown.
    m_close->setVisible(!busy && notice);
    m_symbol->setVisible(!busy && notice);
    QPalette palette = m_text->palette();
    if (busy) {
        m_text->setText(*busy == PullToRefresh::Action::fetch ? u"fetch 중…"_s : u"새로고침 중…"_s);
        m_text->setToolTip(QString());
        palette.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    } else if (notice) {
        m_text->setText(notice->text);
        m_text->setToolTip(QString());
        m_symbol->setPixmap(notice->isProblem
                                ? SymbolIcon::pixmap(u"exclamationmark.triangle.fill"_s,
                                                     ViewStyle::tint(ViewStyle::TintRole::orange), 14,
                                                     devicePixelRatioF())
                                : SymbolIcon::pixmap(u"checkmark.circle.fill"_s, QColor(52, 199, 89), 14,
                                                     devicePixelRatioF()));
        // Starting from the banner's own colour undoes the secondary tint an earlier state may
        // have left on the label.
        palette.setColor(QPalette::WindowText, notice->isProblem
                                                   ? this->palette().color(QPalette::WindowText)
                                                   : ViewStyle::tint(ViewStyle::TintRole::secondary));
    }
    m_text->setPalette(palette);
}

QString PullRefreshBanner::text() const
{
    // isHidden asks about the banner's own flag, so the text is still returned when only a parent
    // is not on screen.
    if (isHidden())
        return QString();
    return m_text->text();
}
