/*
 * Draws the completion candidates as a rounded card and passes a pressed row on to a callback.
 * follow() reacts to the model opening, closing or changing its candidates by dropping the rows'
 * accessible interfaces, resizing the card and showing or hiding it; a moved highlight just
 * repaints and announces itself. Rows are numbered as drawn, from 0, and firstShown() is the
 * offset that turns such a number into a candidate index. Painting, hit testing and assistive
 * technology share rowCount(), rowRect() and rowText(), so what is seen, pressed and read stays in
 * step.
 */
#include "AutocompletePopup.h"

#include <agent/composer/ComposerAutocompleteModel.h>

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// These measures are shared by sizeHint(), rowRect() and paintEvent(). A part added to a row must
// be counted in both the width hint and the text width at painting, or fitting text gets elided.
constexpr int inset = 4;
constexpr int rowPadX = 9;
constexpr int rowPadY = 5;
constexpr int symbolWidth = 14;
constexpr int spacing = 6;
constexpr int trailingSpace = 4;
constexpr int footerPadY = 3;

void drawDocSymbol(QPainter& p, const QRectF& box, const QColor& color)
{
    // An 8 by 11 page centred in the box; the path below cuts a 3 by 3 corner off its top right.
    const QRectF page(box.center().x() - 4, box.center().y() - 5.5, 8, 11);
    QPainterPath path;
    path.moveTo(page.topLeft());
    path.lineTo(page.right() - 3, page.top());
    path.lineTo(page.right(), page.top() + 3);
    path.lineTo(page.bottomRight());
    path.lineTo(page.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(color, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void drawCommandSymbol(QPainter& p, const QRectF& box, const QColor& color)
{
    // A slash in a small rounded square: the command word follows it.
    const QRectF frame(box.center().x() - 5.5, box.center().y() - 5.5, 11, 11);
    p.setPen(QPen(color, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 2.5, 2.5);
    p.drawLine(QPointF(frame.right() - 3.5, frame.top() + 2.5),
               QPointF(frame.left() + 3.5, frame.bottom() - 2.5));
}
// One drawn row, read by its text and pressed as a click on it.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // A row is no QObject, so Qt does not discard this interface along with an object. The popup
    // registers it and must delete it itself, which dropRowAccessibles() does.
    RowAccessible(AutocompletePopup* popup, int row) : m_popup(popup), m_row(row) {}
    bool isValid() const override { return m_popup && m_row < m_popup->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_popup ? m_popup->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_popup); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // rowText() indexes the candidates without a check, so validity is tested first; a row
        // beyond the current count reads as empty.
        return t == QAccessible::Name && isValid() ? m_popup->rowText(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect row = m_popup->rowRect(m_row);
        // Screen readers expect screen coordinates, while rowRect() is relative to the popup.
        return {m_popup->mapToGlobal(row.topLeft()), row.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isValid() && m_popup->rowHighlighted(m_row);
        s.invisible = !m_popup || !m_popup->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes the action part lies at a different address than the object, so
        // the cast must be made before the pointer becomes void.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            m_popup->pickRow(m_row);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    int row() const { return m_row; }

private:
    QPointer<AutocompletePopup> m_popup;
    int m_row;
};

// The popup: a list of its drawn rows.
class PopupAccessible : public QAccessibleWidget {
public:
    explicit PopupAccessible(AutocompletePopup* popup) : QAccessibleWidget(popup, QAccessible::List) {}
    AutocompletePopup* popup() const { return static_cast<AutocompletePopup*>(widget()); }
    int childCount() const override { return popup()->rowCount(); }
    QAccessibleInterface* child(int index) const override { return popup()->rowAccessible(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An interface of another kind fails the cast and yields -1, meaning it is not a child of
        // this list.
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row ? row->row() : -1;
    }
};

QAccessibleInterface* popupFactory(const QString& className, QObject* object)
{
    // The exact class name is what makes the static_cast valid.
    if (className == u"AutocompletePopup"_s && object && object->isWidgetType())
        return new PopupAccessible(static_cast<AutocompletePopup*>(object));
    return nullptr;
}

} // namespace

AutocompletePopup::AutocompletePopup(ComposerAutocompleteModel* model, std::function<void(int)> onPick,
                                     QWidget* parent)
    : QWidget(parent), m_model(model), m_onPick(std::move(onPick))
{
    // A static local runs once per process, so many popups still install a single factory.
    static const bool factory = [] {
        QAccessible::installFactory(popupFactory);
        return true;
    }();
    Q_UNUSED(factory);
    // Typing has to go on in the editor while the popup is open. Mouse tracking delivers moves
    // without a pressed button, which the cursor change in mouseMoveEvent() depends on.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 46));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    if (model) {
        connect(model, &ComposerAutocompleteModel::isActiveChanged, this, &AutocompletePopup::follow);
        connect(model, &ComposerAutocompleteModel::candidatesChanged, this, &AutocompletePopup::follow);
        connect(model, &ComposerAutocompleteModel::highlightedChanged, this, [this] {
            update();
            announceHighlight();
        });
    }
    // Sets the initial state, since the model may already be open before its signals are
    // connected.
    follow();
}

AutocompletePopup::~AutocompletePopup()
{
    dropRowAccessibles();
}

QAccessibleInterface* AutocompletePopup::rowAccessible(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // Interfaces are kept by drawn row, not by candidate. When the highlight scrolls the rows, the
    // same interface stays and reads its new text through rowText().
    if (const auto found = m_rowIDs.constFind(row); found != m_rowIDs.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* element = new RowAccessible(const_cast<AutocompletePopup*>(this), row);
    // Registering hands the interface to Qt's accessibility cache, and the id is what later finds
    // and deletes it.
    m_rowIDs.insert(row, QAccessible::registerAccessibleInterface(element));
    return element;
}

void AutocompletePopup::dropRowAccessibles()
{
    for (const QAccessible::Id id : std::as_const(m_rowIDs))
        QAccessible::deleteAccessibleInterface(id);
    m_rowIDs.clear();
}

void AutocompletePopup::announceHighlight()
{
    // Without an active assistive tool no row interfaces are made just for a highlight change.
    if (!QAccessible::isActive() || !isVisible() || !m_model)
        return;
    // Turns the candidate index into a drawn row: highlight 10 gives firstShown() 3 and so row 7.
    // An index outside the drawn rows yields null and nothing is announced.
    if (QAccessibleInterface* row = rowAccessible(m_model->highlighted() - firstShown())) {
        QAccessibleEvent event(row, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

bool AutocompletePopup::rowHighlighted(int row) const
{
    return m_model && firstShown() + row == m_model->highlighted();
}

void AutocompletePopup::pickRow(int row)
{
    // The bounds check lets callers pass the -1 of rowAt(). The callback receives a candidate
    // index, so row 2 with firstShown() 3 picks candidate 5.
    if (row >= 0 && row < rowCount() && m_onPick)
        m_onPick(firstShown() + row);
}

void AutocompletePopup::follow()
{
    const bool open = m_model && m_model->isActive() && !m_model->candidates().isEmpty();
    // Other candidates are other rows.
    dropRowAccessibles();
    // The size is settled before the popup is shown, so it does not appear with the extent of the
    // previous candidates.
    if (open) {
        setAccessibleName(u"자동완성 후보 %1개"_s.arg(m_model->candidates().size()));
        updateGeometry();
        resize(sizeHint());
    }
    setVisible(open);
    update();
}

QFont AutocompletePopup::rowFont() const
{
    // The fixed-pitch family comes from the system, the size from the widget's own font. Both
    // derived fonts scale a point size, so the widget's font must be set in points.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QWidget::font().pointSizeF() * 0.95);
    return font;
}

QFont AutocompletePopup::captionFont() const
{
    QFont font = QWidget::font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    return font;
}

int AutocompletePopup::rowHeight() const
{
    return QFontMetrics(rowFont()).height() + 2 * rowPadY;
}

int AutocompletePopup::footerHeight() const
{
    // Zero also means that there is no footer, and sizeHint() and paintEvent() test for it. Eight
    // candidates have none; the ninth brings it in.
    if (!m_model || m_model->candidates().size() <= maxRows)
        return 0;
    return QFontMetrics(captionFont()).height() + 2 * footerPadY;
}

int AutocompletePopup::rowCount() const
{
    return m_model ? int(std::min<qsizetype>(m_model->candidates().size(), maxRows)) : 0;
}

// With eight rows, highlight 7 gives 0 and highlight 9 gives 2, so candidates 2 to 9 are drawn
// with the highlight on the last row.
int AutocompletePopup::firstShown() const
{
    // A highlight moved past the eighth row scrolls the window of rows so it stays in sight.
    return m_model ? std::max(0, m_model->highlighted() - (maxRows - 1)) : 0;
}

QString AutocompletePopup::rowText(int row) const
{
    // Needs a model, a row below rowCount() and a highlight within the candidates; nothing is
    // checked here.
    const QString candidate = m_model->candidates().at(firstShown() + row);
    // The slash is added for display and measuring alone; a pick passes the index, not this text.
    return m_model->trigger() == ComposerAutocomplete::Trigger::slash ? u"/"_s + candidate : candidate;
}

QString AutocompletePopup::footerText() const
{
    return u"… 계속 입력해 좁히기 (%1개)"_s.arg(m_model->candidates().size());
}

QSize AutocompletePopup::sizeHint() const
{
    const int rows = rowCount();
    int textWidth = 0;
    // Exact advances rounded up: a row that fits its text is never cut.
    const QFontMetricsF metrics(rowFont());
    for (int row = 0; row < rows; ++row)
        textWidth = std::max(textWidth, int(std::ceil(metrics.horizontalAdvance(rowText(row)))));
    // The footer starts where the symbols do, so it has 14 + 6 + 4 = 24 pixels more room than a
    // row's text. That surplus is taken off before the two widths are compared.
    if (footerHeight() > 0)
        textWidth = std::max(textWidth, QFontMetrics(captionFont()).horizontalAdvance(footerText()) -
                                            symbolWidth - spacing - trailingSpace);
    // The fixed parts come to 8 + 18 + 14 + 6 + 4 = 50 pixels, so under the cap of 340 the text
    // gets at most 290 and anything longer is elided.
    const int width = 2 * inset + 2 * rowPadX + symbolWidth + spacing + textWidth + trailingSpace;
    return {std::min(width, maxWidth), 2 * inset + rows * rowHeight() + footerHeight()};
}

QRect AutocompletePopup::rowRect(int row) const
{
    // Rows touch without a gap, so no point between two rows misses both.
    return {inset, inset + row * rowHeight(), width() - 2 * inset, rowHeight()};
}

int AutocompletePopup::rowAt(const QPoint& point) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (rowRect(row).contains(point))
            return row;
    // Reached for points on the inset around the rows or on the footer.
    return -1;
}

void AutocompletePopup::paintEvent(QPaintEvent*)
{
    if (!m_model)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the one-pixel border on pixel centres, keeping it sharp and inside the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = palette().color(QPalette::Text);
    border.setAlphaF(0.18f);
    p.setPen(QPen(border, 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(card, 9, 9);

    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const bool slash = m_model->trigger() == ComposerAutocomplete::Trigger::slash;
    const QFontMetrics metrics(rowFont());
    for (int row = 0; row < rowCount(); ++row) {
        const QRect box = rowRect(row);
        // The tint goes down first, so that the symbol and text are drawn over it.
        if (rowHighlighted(row)) {
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlphaF(0.22f);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(box, 5, 5);
        }
        const QRectF symbol(box.left() + rowPadX, box.top(), symbolWidth, box.height());
        if (slash)
            drawCommandSymbol(p, symbol, secondary);
        else
            drawDocSymbol(p, symbol, secondary);
        // The room the size hint gave the text: the box's full width less the row's padding and symbol.
        const int textLeft = box.left() + rowPadX + symbolWidth + spacing;
        // For 100 pixels of text the hint is 150 wide and the box 142; less 29 on the left and 13
        // on the right, exactly 100 remain. QRect::right() is one less than left plus width and
        // would elide that row.
        const int textWidth = box.left() + box.width() - rowPadX - trailingSpace - textLeft;
        p.setFont(rowFont());
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(textLeft, box.top(), textWidth, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(rowText(row), Qt::ElideMiddle, textWidth));
    }
    if (footerHeight() > 0) {
        QColor tertiary = secondary;
        tertiary.setAlphaF(0.8f);
        p.setFont(captionFont());
        p.setPen(tertiary);
        const QRect footer(inset + rowPadX, inset + rowCount() * rowHeight(), width() - 2 * (inset + rowPadX),
                           footerHeight());
        p.drawText(footer, Qt::AlignVCenter | Qt::AlignLeft, footerText());
    }
}

void AutocompletePopup::mousePressEvent(QMouseEvent* event)
{
    // Picks on the press, with whichever button. A press outside the rows gives -1, which
    // pickRow() ignores; accepting the event keeps it from the widget beneath.
    pickRow(rowAt(event->position().toPoint()));
    event->accept();
}

void AutocompletePopup::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(rowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
