/*
 * Lays out one reading of a workflow run's progress as plain widgets. The constructor asks for the
 * phase rows and the sorted agents, cuts both to their limits and hands the pieces to the row
 * builders; colours and spoken labels come from the static helpers. While building, the builders
 * also note how many squares, table rows and "…외" lines they made, so those lists stand in the
 * order of construction: phases first, then the table. No method updates the widgets later, so new
 * progress needs a new section.
 */
#include "WorkflowProgressSection.h"

#include <agent/session/BackgroundWorkFormat.h>
#include <ui/kit/PlainLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// Side and gap add up to a step of 12 pixels. heightForWidth() and paintEvent() both count with
// it.
constexpr int kSquare = 9;
constexpr int kGap = 3;

// Squares of 9 with 3 between, as many to a line as the width allows.
class AgentGrid : public QWidget {
public:
    AgentGrid(QList<QColor> colors, QWidget* parent) : QWidget(parent), m_colors(std::move(colors))
    {
        // The grid takes the width it is given and its height follows from that, as
        // hasHeightForWidth() also tells the layout.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The last square of a line needs no gap after it, so one gap is added to the width before
        // dividing: 200 wide gives 203 / 12 = 16 squares. A width too small for one square still
        // counts as 1, which also keeps the next line from dividing by zero.
        const int perLine = std::max(1, (width + kGap) / (kSquare + kGap));
        // Rounded up: 40 squares at 16 a line make 55 / 16 = 3 lines, and 3 * 9 + 2 * 3 = 33
        // pixels of height. No squares give no lines and a height of 0.
        const int lines = int((m_colors.size() + perLine - 1) / perLine);
        return lines == 0 ? 0 : lines * kSquare + (lines - 1) * kGap;
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const int perLine = std::max(1, (width() + kGap) / (kSquare + kGap));
        for (qsizetype i = 0; i < m_colors.size(); ++i) {
            const int x = int(i % perLine) * (kSquare + kGap);
            const int y = int(i / perLine) * (kSquare + kGap);
            QPainterPath path;
            path.addRoundedRect(QRectF(x, y, kSquare, kSquare), 2, 2);
            p.fillPath(path, m_colors.at(i));
        }
    }

private:
    QList<QColor> m_colors;
};

// The heading and the cells below it line up because both are made here with the same widths, 52
// for tokens and 64 for time. A width changed in agentTable() must change in agentRow() too.
QLabel* fixedColumn(const QString& text, int width, QWidget* parent)
{
    QLabel* label = PlainLabel::make(text, FontRole::caption2MonoDigits, TintRole::secondary, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// A label cut in the middle to its width.
class MiddleCut : public QLabel {
public:
    MiddleCut(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        // Ignored across: a long text neither widens the row nor keeps it from shrinking, and
        // setting a newly cut text does not change the width the layout gives.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cut from the full text at each resize, not from the text on show, so a label that grows
        // wider gets its letters back.
        setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

class Dot : public QWidget {
public:
    Dot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

} // namespace

WorkflowProgressSection::WorkflowProgressSection(const WorkflowProgress& progress, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QList<WorkflowProgress::PhaseRow> rows = progress.phaseRows();
    // A run without phases adds no container, so the table does not start below an empty gap.
    if (!rows.isEmpty()) {
        auto* phases = new QWidget(this);
        auto* phaseColumn = new QVBoxLayout(phases);
        phaseColumn->setContentsMargins(0, 0, 0, 0);
        phaseColumn->setSpacing(5);
        for (const WorkflowProgress::PhaseRow& row : rows)
            phaseColumn->addWidget(phaseRow(row));
        column->addWidget(phases);
    }
    if (!progress.agents.isEmpty()) {
        // Sorted before the cut, so what falls off is the end of the order and not whichever
        // agents came last in the progress.
        const QList<WorkflowProgress::Agent> sorted = progress.sortedAgents();
        const QList<WorkflowProgress::Agent> shown = sorted.mid(0, kTableLimit);
        // Dropped agents are missing from the list but still belong to the rest: 55 listed and 10
        // dropped with 40 shown leave 25.
        const qsizetype hidden = progress.agents.size() + progress.droppedAgents - shown.size();
        column->addWidget(agentTable(shown, hidden));
    }
}

QColor WorkflowProgressSection::stateColor(const QString& stateRaw)
{
    if (stateRaw == u"done"_s)
        return ViewStyle::tint(TintRole::green);
    if (stateRaw == u"start"_s)
        return ViewStyle::tint(TintRole::accent);
    // Any state other than the two above, one not known here included, gets this faint tint.
    return ViewStyle::tint(TintRole::secondary, 0.25);
}

QString WorkflowProgressSection::phaseLabel(const WorkflowProgress::PhaseRow& row)
{
    // The total is spoken before the done count: 3 done of 8 reads "8개 중 3개 완료".
    return row.title + u" 단계, "_s + QString::number(row.total) + u"개 중 "_s + QString::number(row.done) +
           u"개 완료"_s;
}

QString WorkflowProgressSection::rowLabel(const WorkflowProgress::Agent& agent)
{
    // A state without a word of its own is read out raw. Missing tokens or time are left out here,
    // while the table row shows a dash for them.
    QStringList parts{agent.label};
    parts << (agent.stateRaw == u"done"_s    ? u"완료"_s
              : agent.stateRaw == u"start"_s ? u"실행 중"_s
                                             : agent.stateRaw);
    if (agent.tokens)
        parts << BackgroundWorkFormat::tokens(*agent.tokens) + u" 토큰"_s;
    if (agent.durationMs)
        parts << BackgroundWorkFormat::duration(*agent.durationMs);
    return parts.join(u", "_s);
}

QWidget* WorkflowProgressSection::moreLine(qsizetype hidden)
{
    const QString text = u"…외 "_s + QString::number(hidden) + u"개"_s;
    // Both callers check that something is hidden first, so no line says 0.
    m_more << text;
    return PlainLabel::make(text, FontRole::caption2, TintRole::tertiary, this);
}

QWidget* WorkflowProgressSection::phaseRow(const WorkflowProgress::PhaseRow& row)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    QLabel* title = PlainLabel::make(row.title, FontRole::caption, TintRole::primary, box);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    header->addWidget(title);
    header->addWidget(PlainLabel::make(QString::number(row.done) + u"/"_s + QString::number(row.total),
                                       FontRole::caption2MonoDigits, TintRole::secondary, box));
    header->addStretch(1);
    column->addLayout(header);
    const QList<WorkflowProgress::Agent> shown = row.agents.mid(0, kGridLimit);
    QList<QColor> colors;
    for (const WorkflowProgress::Agent& agent : shown)
        colors << stateColor(agent.stateRaw);
    // One entry per phase, 0 for a phase without agents, so the index matches the phase's place.
    m_squares << int(colors.size());
    column->addWidget(new AgentGrid(colors, box));
    if (row.agents.size() > shown.size())
        column->addWidget(moreLine(row.agents.size() - shown.size()));
    box->setAccessibleName(phaseLabel(row));
    return box;
}

QWidget* WorkflowProgressSection::agentTable(const QList<WorkflowProgress::Agent>& shown, qsizetype hidden)
{
    auto* table = new QWidget(this);
    auto* column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    QLabel* agents = PlainLabel::make(u"에이전트"_s, FontRole::caption2, TintRole::secondary, table);
    QFont medium = agents->font();
    medium.setWeight(QFont::Medium);
    agents->setFont(medium);
    header->addWidget(agents);
    header->addWidget(
        PlainLabel::make(u"도는 중 · 오래 걸린 순"_s, FontRole::caption2, TintRole::tertiary, table));
    header->addStretch(1);
    // fixedColumn() gives the look of the number cells; the loop below makes the two headings
    // paler and sets the plain caption font, keeping width and alignment.
    QLabel* tokens = fixedColumn(u"토큰"_s, 52, table);
    QLabel* time = fixedColumn(u"시간"_s, 64, table);
    for (QLabel* label : {tokens, time}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::tertiary));
        label->setPalette(palette);
        label->setFont(ViewStyle::font(FontRole::caption2));
    }
    header->addWidget(tokens);
    header->addWidget(time);
    column->addLayout(header);
    for (const WorkflowProgress::Agent& agent : shown)
        column->addWidget(agentRow(agent));
    m_tableRows = int(shown.size());
    if (hidden > 0)
        column->addWidget(moreLine(hidden));
    return table;
}

QWidget* WorkflowProgressSection::agentRow(const WorkflowProgress::Agent& agent)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new Dot(stateColor(agent.stateRaw), row));
    auto* label = new MiddleCut(agent.label, row);
    // Set before the layout gives the label its width, so the first cut is measured in this font.
    label->setFont(ViewStyle::font(FontRole::captionMono));
    layout->addWidget(label, 1);
    layout->addSpacing(4);
    // The dash means that no count was reported. A reported zero goes through the formatter like
    // any other number.
    layout->addWidget(
        fixedColumn(agent.tokens ? BackgroundWorkFormat::tokens(*agent.tokens) : u"—"_s, 52, row));
    layout->addWidget(
        fixedColumn(agent.durationMs ? BackgroundWorkFormat::duration(*agent.durationMs) : u"—"_s, 64, row));
    row->setAccessibleName(rowLabel(agent));
    return row;
}
