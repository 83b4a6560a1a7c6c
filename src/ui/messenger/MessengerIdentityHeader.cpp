/*
 * Builds a messenger's identity card once, in the constructor: a platform tile on the left, and
 * beside it a title line above a status line. The link state and the switched-off flag are reduced
 * to one symbol, tint and text, and each token chip gets its own symbol and spoken state. The
 * child widgets show all of that, while paintEvent only lays the rounded background beneath them.
 */
#include "MessengerIdentityHeader.h"

#include "ui/kit/MessengerViewParts.h"

#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Tint = ViewStyle::TintRole;

namespace {

// The 44-point tile with the platform symbol centred on it.
QPixmap tile(const QString& symbol, bool connected, int symbolSide, qreal dpr)
{
    const int side = 44;
    // The pixmap is sized in device pixels, 66 a side at a ratio of 1.5. Setting the ratio before
    // the painter starts lets the drawing below keep to coordinates from 0 to 44.
    QPixmap out(qRound(side * dpr), qRound(side * dpr));
    out.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it is cleared to keep the corners outside the rounded
    // square transparent.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ViewStyle::tint(Tint::accent, connected ? 0.18 : 0.1));
    painter.drawRoundedRect(QRectF(0, 0, side, side), 10, 10);
    const QPixmap icon = SymbolIcon::pixmap(
        symbol, ViewStyle::tint(connected ? Tint::accent : Tint::secondary), symbolSide, dpr);
    // Half of the room left over on each axis: a symbol of 20 starts at (44 - 20) / 2 = 12.
    painter.drawPixmap(QPointF((side - symbolSide) / 2.0, (side - symbolSide) / 2.0), icon);
    return out;
}

} // namespace

MessengerIdentityHeader::MessengerIdentityHeader(MessengerPlatform platform, Link link, bool disabled,
                                                 bool isDefault, const QList<TokenChip>& tokenChips,
                                                 const std::optional<QDateTime>& retryAt, QWidget* parent)
    : QWidget(parent)
{
    const bool connected = link == Link::connected;
    // Any platform other than Slack takes the Telegram name and symbol.
    const bool slack = platform == MessengerPlatform::slack;
    const QString name = slack ? u"Slack"_s : u"Telegram"_s;
    const QString symbol = slack ? u"number"_s : u"paperplane.fill"_s;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        tile(symbol, connected, QFontMetrics(MessengerViewParts::title2()).height(), devicePixelRatioF()));
    // Has to match the side used in tile(), or the label would crop the picture or leave room
    // around it.
    icon->setFixedSize(44, 44);
    row->addWidget(icon);

    // The nested layouts start without a parent and pass to the outer one with addLayout. The
    // widgets in them are given a parent right away.
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QFont titleFont = MessengerViewParts::title3();
    titleFont.setWeight(QFont::DemiBold);
    auto* title = new QLabel(name, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    if (isDefault) {
        m_badge = new QLabel(u"기본"_s, this);
        QFont badgeFont = ViewStyle::font(ViewStyle::FontRole::caption2);
        badgeFont.setWeight(QFont::DemiBold);
        m_badge->setFont(badgeFont);
        // The visible word says only "default", so the spoken name adds what it is the default of.
        m_badge->setAccessibleName(u"기본 메신저"_s);
        // HexArgb keeps the colour's alpha in the style sheet; the plain form of name() drops it
        // and would make the badge opaque.
        m_badge->setStyleSheet(u"QLabel { background: %1; border-radius: 7px; padding: 1px 6px; }"_s.arg(
            ViewStyle::tint(Tint::accent, 0.18).name(QColor::HexArgb)));
        titleRow->addWidget(m_badge);
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    const QFont sub = MessengerViewParts::subheadline();
    // The order of the cases decides. A live connection wins even when disabled is set, and
    // disabled in turn hides a refused, retrying or connecting link. A link value that matches
    // none of the cases reads as not connected. retryAt matters only for the retrying text.
    const auto [stateSymbol, stateTint, stateText] =
        connected ? std::tuple{u"checkmark.circle.fill"_s, Tint::green, u"연결됨"_s}
        : disabled
            ? std::tuple{u"pause.circle.fill"_s, Tint::secondary, MessengerViewParts::switchedOffText()}
        : link == Link::refused
            ? std::tuple{u"exclamationmark.triangle.fill"_s, Tint::orange, u"토큰 거부됨"_s}
        : link == Link::retrying   ? std::tuple{u"arrow.triangle.2.circlepath"_s, Tint::orange,
                                              MessengerViewParts::retryingLinkText(retryAt)}
        : link == Link::connecting ? std::tuple{u"circle.dotted"_s, Tint::secondary, u"연결 중…"_s}
                                   : std::tuple{u"circle.dashed"_s, Tint::secondary, u"연결 안 됨"_s};
    auto* state = new QHBoxLayout;
    state->setSpacing(4);
    state->addWidget(
        new SymbolLabel(stateSymbol, ViewStyle::tint(stateTint), QFontMetrics(sub).height(), this));
    m_state = MessengerViewParts::text(stateText, sub, connected ? Tint::primary : Tint::secondary, this);
    m_state->setWordWrap(false);
    state->addWidget(m_state);
    statusRow->addLayout(state);
    const QFont chipFont = ViewStyle::font(ViewStyle::FontRole::caption2);
    for (const TokenChip& chip : tokenChips) {
        auto* box = new QWidget(this);
        auto* pair = new QHBoxLayout(box);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(3);
        // A stored token the service refused is no success: it gets no green check.
        const bool refused = chip.set && chip.refused;
        // Since refused also requires a stored token, a chip with refused set but no token falls
        // through to the missing state.
        const auto [chipSymbol, chipTint, chipState] =
            refused    ? std::tuple{u"exclamationmark.circle"_s, Tint::orange, u"거부됨"_s}
            : chip.set ? std::tuple{u"checkmark.seal.fill"_s, Tint::green, u"설정됨"_s}
                       : std::tuple{u"exclamationmark.triangle.fill"_s, Tint::orange, u"없음"_s};
        pair->addWidget(
            new SymbolLabel(chipSymbol, ViewStyle::tint(chipTint), QFontMetrics(chipFont).height(), box));
        QLabel* label = MessengerViewParts::text(chip.label, chipFont, Tint::primary, box);
        label->setWordWrap(false);
        pair->addWidget(label);
        // On screen the chip's state shows only in its symbol and tint, so the accessible name
        // puts it into words: a label "Bot" with a refused token reads "Bot 토큰 거부됨".
        box->setAccessibleName(chip.label + u" 토큰 "_s + chipState);
        m_chips.append(box);
        statusRow->addWidget(box);
    }
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    // The stretch of 1 gives the spare width to the text column, as the icon's size is fixed.
    row->addLayout(column, 1);
}

// Reads the text back from the label, so it is the wording on display, not the link value behind
// it.
QString MessengerIdentityHeader::stateText() const
{
    return m_state->text();
}

// Qt paints a parent before its children, so this background ends up under the labels. It is drawn
// from rect() and follows the widget's current size.
void MessengerIdentityHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ViewStyle::tint(Tint::secondary, 0.08));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}
