/*
 * Builds a column of palette swatches over a row with the custom colour well and the default
 * button, and reports choices through two callbacks. A swatch hands m_onSelect its colour as hex
 * text, and the default button hands it nullopt. The well asks for a colour in a dialog and passes
 * it to setCustom(), which calls m_onCustom only if the colour differs from the one given at
 * construction. The event filter sits on the swatches alone and uses their order in m_swatches to
 * move the focus between them.
 */
#include "ProjectColorPicker.h"

#include "ui/kit/Dialogs.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ProjectColorTile.h"
#include "ui/kit/ViewStyle.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A filled circle edged with a faint white line; `ring` draws the colour well's outer ring instead.
class Swatch : public QAbstractButton {
public:
    Swatch(const QColor& color, int side, QWidget* parent) : QAbstractButton(parent), m_color(color)
    {
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 1 wide is centred on the outline, so half a pixel of inset keeps it whole: at side
        // 24 the circle runs from 0.5 to 23.5 and its edge from 0 to 24.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(m_color);
        painter.setPen(QPen(QColor(255, 255, 255, 64), 1));
        painter.drawEllipse(circle);
    }

private:
    QColor m_color;
};

} // namespace

ProjectColorPicker::ProjectColorPicker(const QColor& current,
                                       std::function<void(std::optional<QString>)> onSelect,
                                       std::function<void(QString)> onCustom, QWidget* parent)
    : QWidget(parent), m_current(current), m_custom(current), m_onSelect(std::move(onSelect)),
      m_onCustom(std::move(onCustom))
{
    setFixedWidth(210);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* heading = new QLabel(u"프로젝트 색"_s, this);
    QFont headingFont = ViewStyle::font(ViewStyle::FontRole::caption);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    QPalette secondary = heading->palette();
    secondary.setColor(QPalette::WindowText, ViewStyle::tint(ViewStyle::TintRole::secondary));
    heading->setPalette(secondary);
    column->addWidget(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const QList<QColor>& colors = ProjectColorTile::palette();
    for (qsizetype i = 0; i < colors.size(); ++i) {
        auto* swatch = new Swatch(colors.at(i), 24, this);
        // value() gives an empty name where the list of names is shorter than the palette, while
        // at() would require the index to exist.
        swatch->setAccessibleName(ProjectColorTile::paletteNames().value(i));
        swatch->setToolTip(ProjectColorTile::paletteNames().value(i));
        FocusRing::drawAround(*swatch);
        // The filter gets the arrow keys before the button, whose own handling would move the
        // focus its own way.
        swatch->installEventFilter(this);
        // Only the first swatch starts as a Tab stop; the others take the focus by click or from
        // the arrows.
        swatch->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        const QColor color = colors.at(i);
        connect(swatch, &QAbstractButton::clicked, this, [this, color] {
            if (m_onSelect)
                m_onSelect(ProjectColorTile::toHex(color));
        });
        // Palette order fills the rows from the left: index 7 lands in row 1, column 2. The arrow
        // keys rely on this same layout.
        grid->addWidget(swatch, int(i / kColumns), int(i % kColumns), Qt::AlignCenter);
        // Five columns of 26 and four gaps of 8 need 162, within the 186 that the fixed width of
        // 210 leaves between the margins.
        grid->setColumnMinimumWidth(int(i % kColumns), 26);
        m_swatches.append(swatch);
    }
    column->addLayout(grid);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* well = new Swatch(current, 22, this);
    well->setToolTip(u"사용자 지정"_s);
    well->setAccessibleName(u"사용자 지정 색"_s);
    FocusRing::drawAround(*well);
    connect(well, &QAbstractButton::clicked, this, [this, well] {
        // Without a colour from the dialog, the well and m_custom both stay as they were.
        if (std::optional<QColor> picked =
                Dialogs::current().chooseColor(this, {u"사용자 지정"_s, m_custom})) {
            // The well holds its own copy of the colour, which setCustom() does not touch, so both
            // have to be told.
            well->setColor(*picked);
            setCustom(*picked);
        }
    });
    m_well = well;
    row->addWidget(well);
    auto* customLabel = new QLabel(u"사용자 지정"_s, this);
    customLabel->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    row->addWidget(customLabel);
    row->addStretch(1);
    auto* reset = new QToolButton(this);
    reset->setText(u"기본값"_s);
    reset->setAutoRaise(true);
    reset->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    reset->setCursor(Qt::PointingHandCursor);
    connect(reset, &QToolButton::clicked, this, [this] {
        if (m_onSelect)
            m_onSelect(std::nullopt);
    });
    m_default = reset;
    row->addWidget(reset);
    column->addLayout(row);
}

bool ProjectColorPicker::eventFilter(QObject* watched, QEvent* event)
{
    // The arrows move through the swatches as they stand in their rows of five, round at the ends.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The pointer is only looked up in the list; an object that is no swatch gives -1 and goes to
    // the base class.
    const qsizetype at = m_swatches.indexOf(static_cast<QAbstractButton*>(qobject_cast<QWidget*>(watched)));
    // Arrows can arrive with the keypad modifier set, so that one is ignored; with Shift, Ctrl or
    // another modifier the key is not taken here.
    if (at < 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    const qsizetype count = m_swatches.size();
    qsizetype next = at;
    switch (key->key()) {
    case Qt::Key_Left:
        // Adding count before the remainder keeps it from going negative: from 0 of 10, left gives
        // 9.
        next = (at + count - 1) % count;
        break;
    case Qt::Key_Right:
        next = (at + 1) % count;
        break;
    case Qt::Key_Up:
        // One row is kColumns places: of 10 swatches, up from 2 gives 7, and up from 7 gives 2.
        // The column is kept at the wrap because the palette fills its rows; a count that is no
        // multiple of kColumns would shift it.
        next = (at + count - kColumns) % count;
        break;
    case Qt::Key_Down:
        next = (at + kColumns) % count;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    default:
        // Other keys, such as Space, go on to the swatch, which handles them as a button.
        return QWidget::eventFilter(watched, event);
    }
    // The grid is one stop of Tab's road, at the swatch the arrows left it on.
    m_swatches.at(at)->setFocusPolicy(Qt::ClickFocus);
    m_swatches.at(next)->setFocusPolicy(Qt::StrongFocus);
    m_swatches.at(next)->setFocus(Qt::TabFocusReason);
    return true;
}

void ProjectColorPicker::setCustom(const QColor& color)
{
    m_custom = color;
    const QString hex = ProjectColorTile::toHex(color);
    // Compared as hex text, so a difference in alpha alone, which toHex() leaves out, does not
    // count as a new colour.
    if (hex != ProjectColorTile::toHex(m_current) && m_onCustom)
        m_onCustom(hex);
}
