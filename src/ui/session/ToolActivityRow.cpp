#include "ToolActivityRow.h"

#include <core/usage/UsageRecorder.h>
#include <ui/kit/MeasuredHeight.h>
#include <ui/kit/RoundedFill.h>
#include <ui/kit/RowButton.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

using ViewStyle::FontRole;
using ViewStyle::TintRole;

// A symbol's side, a little less than a line of text in `role`.
int symbolSide(FontRole role)
{
    return std::max(8, QFontMetrics(ViewStyle::font(role)).height() - 2);
}

QLabel* symbolLabel(const QString& symbol, FontRole role, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const int size = symbolSide(role);
    label->setPixmap(SymbolIcon::pixmap(symbol, color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setAccessibleName({});
    return label;
}

// Two symbols side by side, `gap` apart, in one picture.
QPixmap symbolPair(const QString& first, const QColor& firstColor, const QString& second,
                   const QColor& secondColor, FontRole role, int gap, qreal ratio)
{
    const int size = symbolSide(role);
    QPixmap pair(QSize(2 * size + gap, size) * ratio);
    pair.setDevicePixelRatio(ratio);
    pair.fill(Qt::transparent);
    QPainter painter(&pair);
    painter.drawPixmap(0, 0, SymbolIcon::pixmap(first, firstColor, size, ratio));
    painter.drawPixmap(size + gap, 0, SymbolIcon::pixmap(second, secondColor, size, ratio));
    return pair;
}

// The summary's click target. It draws its symbols and its headline itself, rather than holding views for
// them: fewer views to show, hide and paint per step whenever the conversation's screen comes and goes. The
// headline is drawn the way a one-line label draws it, cut at the right edge.
class SummaryButton : public RowButton {
public:
    SummaryButton(QPixmap symbols, const QString& headline, const QFont& font, const QColor& color,
                  QWidget* parent)
        : RowButton(parent), m_symbols(std::move(symbols))
    {
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
        setText(headline);
        // Measured as a label measures: text in a fallback font can stand taller than the font's own lines.
        m_textHeight = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), textFlags, headline).height();
    }

    QSize sizeHint() const override { return {textLeft(), std::max(symbolsHeight(), m_textHeight)}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, (height() - symbolsHeight()) / 2, m_symbols);
        const QRect textRect(textLeft(), 0, width() - textLeft(), std::min(height(), m_textHeight));
        style()->drawItemText(&painter, textRect, textFlags | Qt::AlignVCenter | Qt::TextForceLeftToRight,
                              palette(), isEnabled(), text(), QPalette::WindowText);
    }

private:
    static constexpr int textFlags = Qt::AlignLeft | Qt::TextExpandTabs;

    int symbolsHeight() const { return int(m_symbols.deviceIndependentSize().height()); }
    int textLeft() const { return int(m_symbols.deviceIndependentSize().width()) + row()->spacing(); }

    QPixmap m_symbols;
    int m_textHeight = 0;
};

QLabel* textLabel(const QString& text, FontRole role, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(ViewStyle::font(role));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A label limited to one line: longer text is cut at the right edge of the space it is given.
QLabel* oneLineLabel(const QString& text, FontRole role, const QColor& color, QWidget* parent)
{
    QLabel* label = textLabel(text, role, color, parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setMinimumWidth(0);
    return label;
}

// The rounded box behind an output or its placeholder; its content sits 8 points inside.
class BoxFrame : public RoundedFill {
public:
    explicit BoxFrame(QWidget* parent = nullptr) : RoundedFill(0.07, 6, parent) {}
};

// The output of a call: as tall as its text up to 16 lines, scrolling beyond.
class OutputTextBox : public BoxFrame {
public:
    using Measured = std::function<void(qreal contentHeight, qreal lineHeight)>;

    OutputTextBox(const QString& text, Measured onMeasured, QWidget* parent)
        : BoxFrame(parent), m_text(new QTextEdit(this)), m_onMeasured(std::move(onMeasured))
    {
        // Placed by hand: a layout of its own would answer for the box's height instead of the override.
        m_text->setReadOnly(true);
        m_text->setUndoRedoEnabled(false);
        m_text->setAcceptRichText(false);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_text->setAutoFillBackground(false);
        m_text->viewport()->setAutoFillBackground(false);
        m_text->document()->setDocumentMargin(0);
        m_text->setFont(ViewStyle::font(FontRole::captionMono));
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::Text, ViewStyle::tint(TintRole::primary, 0.85));
        m_text->setPalette(palette);
        m_text->setPlainText(text);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QTextEdit* text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const auto [content, line] = measure(width - 16);
        return 16 + int(std::ceil(ToolActivityRow::outputBoxHeight(content, line)));
    }
    QSize sizeHint() const override
    {
        const int width = this->width() > 0 ? this->width() : 400;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 100))}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        BoxFrame::resizeEvent(event);
        m_text->setGeometry(rect().adjusted(8, 8, -8, -8));
        const auto [content, line] = measure(width() - 16);
        if (m_onMeasured)
            m_onMeasured(content, line);
    }

private:
    std::pair<qreal, qreal> measure(int textWidth) const
    {
        QTextDocument* doc = m_text->document();
        const qreal shown = doc->textWidth();
        const qreal wanted = std::max(textWidth, 1);
        // Setting a width lays the text out again even when it is the same, so only a new one is set.
        const bool other = !qFuzzyCompare(shown, wanted);
        if (other)
            doc->setTextWidth(wanted);
        const qreal content = doc->size().height();
        if (other && shown > 0)
            doc->setTextWidth(shown);
        return {content, QFontMetricsF(m_text->font()).lineSpacing()};
    }

    QTextEdit* m_text;
    Measured m_onMeasured;
};

QWidget* indented(QWidget* content, int indent, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(0);
    content->setParent(holder);
    row->addWidget(content);
    return holder;
}

QString statusSymbol(ToolActivity::Outcome outcome)
{
    switch (outcome) {
    case ToolActivity::Outcome::running:
        return QStringLiteral("circle.dashed");
    case ToolActivity::Outcome::ok:
        return QStringLiteral("checkmark.circle.fill");
    case ToolActivity::Outcome::failed:
        return QStringLiteral("xmark.circle.fill");
    }
    return {};
}

QColor statusColor(ToolActivity::Outcome outcome)
{
    switch (outcome) {
    case ToolActivity::Outcome::running:
        return ViewStyle::tint(TintRole::secondary);
    case ToolActivity::Outcome::ok:
        return ViewStyle::tint(TintRole::green);
    case ToolActivity::Outcome::failed:
        return ViewStyle::tint(TintRole::red);
    }
    return {};
}

QString statusWord(ToolActivity::Outcome outcome)
{
    switch (outcome) {
    case ToolActivity::Outcome::running:
        return QStringLiteral("실행 중");
    case ToolActivity::Outcome::ok:
        return QStringLiteral("성공");
    case ToolActivity::Outcome::failed:
        return QStringLiteral("실패");
    }
    return {};
}

} // namespace

ToolActivityRow::ToolActivityRow(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

int ToolActivityRow::heightForWidth(int width) const
{
    // A collapsed row holds only fixed-height views, which have no height-for-width of their own.
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width)
                                         : m_layout->totalSizeHint().height();
}

QString ToolActivityRow::elapsed(double seconds)
{
    // A finish stamped before the start (the wall clock was set back) is no negative duration.
    seconds = std::max(seconds, 0.0);
    if (seconds < 1)
        return QString::number(std::llround(seconds * 1000)) + QStringLiteral("ms");
    if (seconds < 60)
        return QString::asprintf("%.1fs", seconds);
    const long long whole = std::llround(seconds);
    return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
}

qreal ToolActivityRow::outputBoxHeight(qreal contentHeight, qreal lineHeight)
{
    if (lineHeight <= 0)
        return std::max(contentHeight, qreal(18));
    if (contentHeight <= 0)
        return lineHeight;
    return std::min(contentHeight, 16 * lineHeight);
}

QString ToolActivityRow::oneLineSummary(const ToolActivity& tool)
{
    QString line = tool.summary;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return ToolActivity::clipBytes(line, 200);
}

void ToolActivityRow::setTools(const QList<ToolActivity>& tools)
{
    if (tools == m_tools)
        return;
    m_tools = tools;
    rebuild();
}

void ToolActivityRow::setState(const ToolActivityRowState& state)
{
    if (state == m_state)
        return;
    const bool shownChanged =
        state.expanded != m_state.expanded || state.openedToolID != m_state.openedToolID;
    m_state = state;
    if (shownChanged)
        rebuild();
}

RowButton* ToolActivityRow::toolButton(const QString& id) const
{
    for (const auto& [toolId, button] : m_toolButtons)
        if (toolId == id)
            return button;
    return nullptr;
}

void ToolActivityRow::rebuild()
{
    // The button that holds the focus (Space or Return was pressed on it) hands it to the button made in
    // its place, before it goes: the keyboard stays where it was and nothing else is heard meanwhile.
    QWidget* focus = QApplication::focusWidget();
    const bool summaryFocused = focus && focus == m_summary;
    std::optional<QString> focusedTool;
    for (const auto& [id, button] : std::as_const(m_toolButtons))
        if (focus && focus == button)
            focusedTool = id;
    QList<QWidget*> old;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* view = item->widget())
            old.append(view);
        delete item;
    }
    m_summary = nullptr;
    m_toolButtons.clear();
    m_outputText = nullptr;
    // The views sit in this row itself rather than in a holder of their own: fewer views to show, hide and
    // paint whenever the conversation's screen comes and goes.
    if (!ToolActivity::headline(m_tools).isEmpty()) {
        buildSummary(m_layout);
        if (m_state.expanded)
            buildToolList(m_layout);
    }
    for (int i = 0; i < m_layout->count(); ++i)
        m_layout->itemAt(i)->widget()->show();
    if (summaryFocused || focusedTool) {
        RowButton* heir = focusedTool ? toolButton(*focusedTool) : nullptr;
        if (!heir)
            heir = m_summary;
        if (heir)
            heir->setFocus(Qt::OtherFocusReason);
    }
    // The old views may be the sender of the click that got here: they go after it returns.
    for (QWidget* view : std::as_const(old)) {
        view->hide();
        if (m_disposesAtOnce)
            delete view;
        else
            view->deleteLater();
    }
    updateGeometry();
}

void ToolActivityRow::buildSummary(QVBoxLayout* column)
{
    const QString headline = ToolActivity::headline(m_tools);
    const bool failures = ToolActivity::failedCount(m_tools) >= 1;
    m_summary = new SummaryButton(
        symbolPair(m_state.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                   ViewStyle::tint(TintRole::tertiary),
                   failures ? QStringLiteral("exclamationmark.triangle.fill")
                            : QStringLiteral("wrench.and.screwdriver"),
                   failures ? ViewStyle::tint(TintRole::orange) : ViewStyle::tint(TintRole::secondary, 0.7),
                   FontRole::caption2, 6, devicePixelRatioF()),
        headline, ViewStyle::font(FontRole::caption),
        ViewStyle::tint(failures ? TintRole::orange : TintRole::secondary), this);
    m_summary->setAccessibleName(QStringLiteral("실행한 도구: ") + headline);
    m_summary->setAccessibleDescription(m_state.expanded ? QStringLiteral("접으려면 누르세요")
                                                         : QStringLiteral("펼치면 도구 목록이 보입니다"));
    connect(m_summary, &QAbstractButton::clicked, this, &ToolActivityRow::toggleExpanded);
    column->addWidget(m_summary);
}

void ToolActivityRow::buildToolList(QVBoxLayout* column)
{
    auto* list = new QWidget(this);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(18, 0, 0, 0);
    rows->setSpacing(4);
    for (const ToolActivity& tool : m_tools)
        rows->addWidget(toolRow(tool, list));
    column->addWidget(list);
}

QWidget* ToolActivityRow::toolRow(const ToolActivity& tool, QWidget* parent)
{
    const bool open = m_state.openedToolID == tool.id;
    auto* holder = new QWidget(parent);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);

    auto* button = new RowButton(holder);
    QHBoxLayout* row = button->row();
    row->addWidget(
        symbolLabel(statusSymbol(tool.outcome), FontRole::caption2, statusColor(tool.outcome), button));
    const QString summary = oneLineSummary(tool);
    row->addWidget(oneLineLabel(summary, FontRole::captionMono, ViewStyle::tint(TintRole::secondary), button),
                   1);
    row->addSpacing(8);
    if (tool.finishedAt) {
        const double seconds = double(tool.startedAt.msecsTo(*tool.finishedAt)) / 1000.0;
        row->addWidget(textLabel(elapsed(seconds), FontRole::caption2MonoDigits,
                                 ViewStyle::tint(TintRole::tertiary), button));
    }
    row->addWidget(symbolLabel(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                               FontRole::caption2, ViewStyle::tint(TintRole::tertiary), button));
    // The summary starts with the tool's name ("Read · src/main.cpp", or "Read" alone): the name is said
    // once, then what the call was given.
    QString given = summary;
    const QString lead = tool.name + QStringLiteral(" \u00B7 ");
    if (given == tool.name)
        given.clear();
    else if (given.startsWith(lead))
        given.remove(0, lead.size());
    button->setAccessibleName(tool.name + QStringLiteral(", ") +
                              (given.isEmpty() ? QString() : given + QStringLiteral(", ")) +
                              statusWord(tool.outcome));
    button->setAccessibleDescription(open ? QStringLiteral("출력을 접으려면 누르세요")
                                          : QStringLiteral("누르면 이 도구의 출력이 보입니다"));
    const QString id = tool.id;
    connect(button, &QAbstractButton::clicked, this, [this, id] { toggleOutput(id); });
    m_toolButtons.append({tool.id, button});
    stack->addWidget(button);
    if (open)
        stack->addWidget(indented(outputBox(tool, holder), 14, holder));
    return holder;
}

QWidget* ToolActivityRow::outputBox(const ToolActivity& tool, QWidget* parent)
{
    if (tool.output && !tool.output->isEmpty()) {
        auto* box = new OutputTextBox(
            ToolActivity::displayOutput(*tool.output),
            [this](qreal content, qreal line) { measureOutput(content, line); }, parent);
        m_outputText = box->text();
        return box;
    }
    auto* box = new BoxFrame(parent);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(8, 8, 8, 8);
    const QString waiting = tool.outcome == ToolActivity::Outcome::running
                                ? QStringLiteral("아직 실행 중입니다 — 결과가 오면 여기 표시됩니다.")
                                : QStringLiteral("이 도구는 출력을 남기지 않았습니다.");
    QLabel* label = textLabel(waiting, FontRole::caption, ViewStyle::tint(TintRole::tertiary), box);
    label->setWordWrap(true);
    inside->addWidget(label);
    return box;
}

void ToolActivityRow::toggleExpanded()
{
    m_state.expanded = !m_state.expanded;
    if (m_state.expanded)
        UsageRecorder::record(FeatureSignal::toolActivityExpanded);
    rebuild();
    if (m_onStateChange)
        m_onStateChange(m_state);
}

void ToolActivityRow::toggleOutput(const QString& id)
{
    if (m_state.openedToolID == id)
        m_state.openedToolID.reset();
    else
        m_state.openedToolID = id;
    rebuild();
    if (m_onStateChange)
        m_onStateChange(m_state);
}

void ToolActivityRow::measureOutput(qreal contentHeight, qreal lineHeight)
{
    MeasuredHeight::apply(m_state.outputContentHeight, contentHeight);
    MeasuredHeight::apply(m_state.outputLineHeight, lineHeight);
}
