/*
 * Builds a column of a row of painted tab buttons, a one-pixel divider and, below them, a panel
 * handed in through setPanel. A click runs setTab, which sets the checked state of the buttons,
 * and then onSelectTab. Changing the tab does not touch the panel: whoever listens swaps it. The
 * buttons are stored in the order of allInspectorTabs, and both setTab and tabButton look them up
 * by that position.
 */
#include "SessionsPanel.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One tab of the bar: symbol and label, tinted and underlined while selected.
class InspectorTabButton : public QAbstractButton {
public:
    InspectorTabButton(InspectorTab tab, QWidget* parent) : QAbstractButton(parent), m_tab(tab)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label(tab) + u" 탭"_s);
        setText(label(tab));
    }

    QSize sizeHint() const override
    {
        // Measured in bold even when unselected, so selecting a tab does not change its width. A
        // label 50 pixels wide asks for 10 + 12 + 5 + 50 + 10 = 87; paintEvent takes the same 37
        // off again and has exactly 50 left for the text.
        QFont f = labelFont();
        f.setBold(true);
        const int text = QFontMetrics(f).horizontalAdvance(text_());
        return {10 + 12 + 5 + text + 10, 6 + std::max(12, QFontMetrics(f).height()) + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, ViewStyle::tint(ViewStyle::TintRole::primary, 0.08));
            painter.fillRect(QRect(6, height() - 2, width() - 12, 2),
                             ViewStyle::tint(ViewStyle::TintRole::accent));
        }
        const QColor tint =
            ViewStyle::tint(selected ? ViewStyle::TintRole::primary : ViewStyle::TintRole::secondary);
        const int symbol = 12;
        painter.drawPixmap(10, (height() - symbol) / 2,
                           SymbolIcon::pixmap(systemImage(m_tab), tint, symbol, devicePixelRatioF()));
        QFont f = labelFont();
        f.setBold(selected);
        painter.setFont(f);
        painter.setPen(tint);
        painter.drawText(QRect(10 + symbol + 5, 0, width() - 25 - symbol, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text_());
    }

private:
    static QFont labelFont()
    {
        QFont f = ViewStyle::font(ViewStyle::FontRole::body);
        // A font sized in pixels reports a point size of -1 and is left as it is; a 13-point body
        // font becomes 12.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 12.0 / 13.0);
        return f;
    }
    QString text_() const { return label(m_tab); }

    InspectorTab m_tab;
};

} // namespace

SessionsPanel::SessionsPanel(QWidget* parent) : QWidget(parent)
{
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(36);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    for (const InspectorTab tab : allInspectorTabs) {
        auto* button = new InspectorTabButton(tab, bar);
        // Qt flips a checkable button before it emits clicked, so a click on the selected tab
        // unchecks it; setTab checks it again.
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            setTab(tab);
            if (onSelectTab)
                onSelectTab(tab);
        });
        row->addWidget(button);
        m_buttons.append(button);
    }
    row->addStretch(1);
    m_layout->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"color: palette(mid);"_s);
    m_layout->addWidget(divider);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape is taken only while the focus is in this column.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (onEscape)
            onEscape();
    });
    setTab(InspectorTab::resume);
}

// Does not call onSelectTab, so code may set the tab without being called back.
void SessionsPanel::setTab(InspectorTab tab)
{
    m_tab = tab;
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(allInspectorTabs.at(size_t(i)) == tab);
}

QAbstractButton* SessionsPanel::tabButton(InspectorTab tab) const
{
    // The positions follow allInspectorTabs: resume first, background second.
    return m_buttons.at(tab == InspectorTab::resume ? 0 : 1);
}

void SessionsPanel::setPanel(QWidget* panel)
{
    if (m_panel) {
        m_layout->removeWidget(m_panel);
        // Deleted later, since the swap may be running inside one of the old panel's own signals.
        m_panel->deleteLater();
    }
    m_panel = panel;
    if (panel) {
        panel->setParent(this);
        m_layout->addWidget(panel, 1);
        // setParent hides a widget, so the panel has to be shown again. A null panel leaves the
        // space empty.
        panel->show();
    }
}
