/*
 * Builds a scrollable column with a heading and a grid of clickable cards, and refits that grid as
 * the pane changes width. The constructor creates the cards once and ties each click to a callback
 * from the caller. After that the width drives the layout: a resize of the scrolled content
 * reaches the event filter, which passes on the room between the margins, and the grid is resized
 * and its cards moved between one and two columns. A card paints itself and derives its height
 * from its width with the same text measurement.
 */
#include "EmptyStateBoard.h"

#include "ui/kit/ScrollingForm.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int cardPadding = 16;
constexpr int symbolHeight = 30;
constexpr int cardGap = 8;

QFont headlineFont()
{
    QFont f = ViewStyle::font(ViewStyle::FontRole::body);
    f.setBold(true);
    return f;
}

} // namespace

ActionCard::ActionCard(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_title(title), m_subtitle(subtitle)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The card paints its texts itself and sets no button text, so this name is what gives a
    // screen reader both, as in "Add a project. Open a folder on your machine".
    setAccessibleName(title + u". "_s + subtitle);
    setToolTip(QString());
    // Minimum makes the hinted height a floor: a layout may stretch the card but not squeeze it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Shared by heightForWidth and paintEvent, so that measuring and painting agree. With a title 18
// high, the top is 16 + 30 + 8 + 18 + 8 = 80; a card 240 wide leaves 208 for the text.
QRect ActionCard::subtitleRect(int width) const
{
    const QFontMetrics title(headlineFont());
    const QFontMetrics caption(ViewStyle::font(ViewStyle::FontRole::caption));
    const int top = cardPadding + symbolHeight + cardGap + title.height() + cardGap;
    const int textWidth = std::max(1, width - 2 * cardPadding);
    // The 10000 is only room to wrap downwards; the height returned is what the wrapped text
    // takes.
    const QRect bounds = caption.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_subtitle);
    return {cardPadding, top, textWidth, bounds.height()};
}

int ActionCard::heightForWidth(int width) const
{
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A subtitle at 80 and 30
    // high ends at row 109 and gives 109 + 1 + 16 = 126.
    return std::max(96, subtitleRect(width).bottom() + 1 + cardPadding);
}

QSize ActionCard::sizeHint() const
{
    return {EmptyStateBoard::minimumCardWidth, heightForWidth(EmptyStateBoard::minimumCardWidth)};
}

void ActionCard::enterEvent(QEnterEvent* event)
{
    // paintEvent chooses the border colour from this flag, so each change asks for a repaint.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionCard::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ActionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path; half a pixel inwards keeps the whole outline inside the
    // card.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    painter.fillPath(shape, ViewStyle::tint(ViewStyle::TintRole::secondary, 0.06 / 0.6));
    const QColor border = m_hovering ? ViewStyle::tint(ViewStyle::TintRole::accent, 0.5)
                                     : ViewStyle::tint(ViewStyle::TintRole::secondary, 0.12 / 0.6);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);

    const QPixmap symbol =
        SymbolIcon::pixmap(m_symbol, ViewStyle::tint(ViewStyle::TintRole::accent), 26, devicePixelRatioF());
    painter.drawPixmap(cardPadding, cardPadding + (symbolHeight - 26) / 2, symbol);

    painter.setFont(headlineFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics title(headlineFont());
    const int titleTop = cardPadding + symbolHeight + cardGap;
    // One elided line, because subtitleRect reserves the height of a single title line.
    painter.drawText(QRect(cardPadding, titleTop, width() - 2 * cardPadding, title.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     title.elidedText(m_title, Qt::ElideRight, width() - 2 * cardPadding));
    painter.setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    painter.setPen(ViewStyle::tint(ViewStyle::TintRole::secondary));
    painter.drawText(subtitleRect(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
}

EmptyStateBoard::EmptyStateBoard(std::function<void()> onAddProject, std::function<void()> onResume,
                                 std::function<void()> onOpenSchedules, std::function<void(SettingsTab)>,
                                 QWidget* parent)
    : QWidget(parent)
{
    // A pane lower than the board scrolls it, so that no card is squeezed below its title and subtitle.
    QVBoxLayout* column = ScrollingForm::fill(this, QMargins(32, 32, 32, 32), 24);
    m_content = column->parentWidget();
    m_content->installEventFilter(this);
    auto* area = findChild<QScrollArea*>();
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    // The grid follows the content's width, so its present width must not hold the content wide.
    m_content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // This stretch and the one after the grid share the spare height, which centres the board in a
    // tall pane.
    column->addStretch(1);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    auto* symbol = new QLabel(m_content);
    symbol->setPixmap(SymbolIcon::pixmap(u"terminal"_s, ViewStyle::tint(ViewStyle::TintRole::secondary), 40,
                                         devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    header->addWidget(symbol);
    auto* title = new QLabel(u"Vorn"_s, m_content);
    QFont titleFont = ViewStyle::font(ViewStyle::FontRole::body);
    // pointSizeF() is negative for a font sized in pixels, and a fixed size is used then.
    // Otherwise the body size is scaled: 13 gives 26, 10 gives 20.
    titleFont.setPointSizeF(titleFont.pointSizeF() > 0 ? titleFont.pointSizeF() * 26.0 / 13.0 : 20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    auto* line = new QLabel(u"Get a project running with the agent"_s, m_content);
    QFont lineFont = ViewStyle::font(ViewStyle::FontRole::body);
    lineFont.setPointSizeF(lineFont.pointSizeF() > 0 ? lineFont.pointSizeF() * 15.0 / 13.0 : 12);
    line->setFont(lineFont);
    QPalette secondary = line->palette();
    secondary.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    line->setPalette(secondary);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    header->addWidget(line);
    column->addLayout(header);

    m_grid = new QWidget(m_content);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(cardSpacing);
    m_gridLayout->setVerticalSpacing(cardSpacing);
    const struct {
        QString symbol, title, subtitle;
        std::function<void()> action;
    } cards[] = {
        {u"folder.badge.plus"_s, u"Add a project"_s, u"Open a folder on your machine"_s,
         std::move(onAddProject)},
        {u"clock.arrow.circlepath"_s, u"Resume session"_s, u"Continue a previous Claude session"_s,
         std::move(onResume)},
        {u"repeat"_s, u"Recurring tasks"_s, u"Run a prompt on a schedule"_s, std::move(onOpenSchedules)},
    };
    for (const auto& c : cards) {
        auto* card = new ActionCard(c.symbol, c.title, c.subtitle, m_grid);
        // The callback is copied into the handler, since the array ends with the constructor. An
        // empty callback makes the click do nothing.
        connect(card, &QAbstractButton::clicked, this, [action = c.action] {
            if (action)
                action();
        });
        m_cards.append(card);
    }
    column->addWidget(m_grid, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // By default the layout would impose its own minimum size on the content.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    // Puts the cards into the grid before any resize arrives: m_columns starts at 0, so this call
    // cannot return early.
    layoutCards(maximumGridWidth);
}

QSize EmptyStateBoard::minimumSizeHint() const
{
    return {120 + 64, QWidget::minimumSizeHint().height()};
}

bool EmptyStateBoard::eventFilter(QObject* watched, QEvent* event)
{
    // The 64 is the left and right margin of 32 each: content 604 wide leaves the full 540,
    // content 400 wide leaves 336.
    if (watched == m_content && event->type() == QEvent::Resize)
        layoutCards(std::min(maximumGridWidth, m_content->width() - 64));
    return QWidget::eventFilter(watched, event);
}

void EmptyStateBoard::layoutCards(int available)
{
    // A second column needs two cards and the gap, 240 + 16 + 240 = 496: (496 + 16) / 256 is 2,
    // while 495 gives 1. The clamp keeps one column even when the room is negative.
    const int columns = std::clamp((available + cardSpacing) / (minimumCardWidth + cardSpacing), 1, 2);
    const int gridWidth = std::max(minimumCardWidth, std::min(available, maximumGridWidth));
    // Set before the early return, as the width changes far more often than the column count. A
    // single column may shrink below a card's usual 240, down to 120.
    m_grid->setFixedWidth(columns == 1 ? std::max(std::min(available, maximumGridWidth), 120) : gridWidth);
    if (columns == m_columns)
        return;
    m_columns = columns;
    // removeWidget takes a card out of the layout without deleting it, so the same cards and their
    // connections are placed again.
    for (ActionCard* card : m_cards)
        m_gridLayout->removeWidget(card);
    // Fills row by row: three cards in two columns land at (0,0), (0,1) and (1,0).
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_gridLayout->addWidget(m_cards.at(i), int(i / columns), int(i % columns));
    // Both columns are set each time, so that an abandoned second column loses its stretch and
    // takes no width.
    for (int c = 0; c < 2; ++c)
        m_gridLayout->setColumnStretch(c, c < columns ? 1 : 0);
}
