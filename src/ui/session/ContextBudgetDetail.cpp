/*
 * Shows where a session's context goes: the gauge, what a new session loads first, and hints for
 * reducing it. Nothing is updated in place: set() stores the new inputs and rebuild() replaces the
 * whole content widget, whose sections are built top to bottom from m_inputs. Because the old
 * controls vanish with it, rebuild() also carries the keyboard focus over, by object name and
 * position. Clicks leave through callbacks supplied by the host, while wording, order and bar
 * widths come from small helpers that depend on their arguments alone.
 */
#include "ContextBudgetDetail.h"

#include "ContextBar.h"

#include <agent/context/ContextFormat.h>
#include <ui/kit/ElidedLabel.h>
#include <ui/kit/RoundedFill.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/UnopenedNote.h>
#include <ui/kit/ViewStyle.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

QFont headlineFont()
{
    QFont f = ViewStyle::font(FontRole::body);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont subheadlineFont()
{
    QFont f = ViewStyle::font(FontRole::callout);
    f.setWeight(QFont::DemiBold);
    return f;
}

// A large figure with digits of one width.
QFont title3Font()
{
    QFont f = ViewStyle::font(FontRole::captionMono);
    const QFont body = ViewStyle::font(FontRole::body);
    // A font sized in pixels reports a point size of -1, so the scaling then works on pixels.
    // Either way a body size of 13 becomes 20.
    if (body.pointSizeF() > 0)
        f.setPointSizeF(body.pointSizeF() * 20.0 / 13.0);
    else
        f.setPixelSize(qRound(body.pixelSize() * 20.0 / 13.0));
    f.setWeight(QFont::DemiBold);
    return f;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                  bool wrap = false)
{
    auto* label = new QLabel(parent);
    // Plain text is forced because names, errors and hints come from outside this view; by default
    // a QLabel would render anything that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(wrap);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// One line of text cut in the middle when the space is short, read whole by a screen reader.
class BudgetElidedLabel : public ElidedLabel {
public:
    BudgetElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
        : ElidedLabel(text, Qt::ElideMiddle, parent)
    {
        setFont(font);
        QPalette ink = palette();
        ink.setColor(QPalette::WindowText, color);
        setPalette(ink);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
};

// A share of a total, drawn as a thin bar. Its figures are fixed at construction, since new inputs
// build new bars, and unlike ContextBar it has no level colours.
class ShareBar : public QWidget {
public:
    ShareBar(qint64 tokens, qint64 total, QWidget* parent) : QWidget(parent), m_tokens(tokens), m_total(total)
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const qreal r = height() / 2.0;
        painter.setBrush(ViewStyle::tint(TintRole::secondary, 0.15));
        painter.drawRoundedRect(QRectF(rect()), r, r);
        painter.setBrush(ViewStyle::tint(TintRole::accent, 0.75));
        const qreal fill = ContextBudgetDetail::shareFillWidth(m_tokens, m_total, width());
        painter.drawRoundedRect(QRectF(0, 0, fill, height()), r, r);
    }

private:
    qint64 m_tokens;
    qint64 m_total;
};

// The returned layout is already installed on the widget, so callers only fill it. Margins start
// at zero; a hint card sets its own afterwards.
QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* stat(const QString& label, const QString& value, const QColor& color, QWidget* parent)
{
    auto* box = new QWidget(parent);
    QVBoxLayout* layout = column(box, 2);
    layout->addWidget(
        textLabel(label, ViewStyle::font(FontRole::caption2), ViewStyle::tint(TintRole::secondary), box));
    layout->addWidget(textLabel(value, title3Font(), color, box));
    return box;
}

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(ViewStyle::font(FontRole::caption));
    // Keeps the button at its natural width where a column layout would otherwise stretch it
    // across the card.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

ContextBudgetDetail::ContextBudgetDetail(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(0);
    // Built at once from the default inputs, so there is content to show before the first set().
    rebuild();
}

void ContextBudgetDetail::set(const Inputs& inputs)
{
    // Equal inputs keep the existing controls, and with them the focus, hover state and any note a
    // row is showing.
    if (m_inputs == inputs && m_content)
        return;
    m_inputs = inputs;
    rebuild();
}

// The controls of the current content that Tab can reach, in Tab order. The window's focus chain
// is a ring, so the walk starts at the window and ends on coming back to it. Visibility is judged
// relative to m_content, which makes the answer right even while this view itself is hidden.
QList<QWidget*> ContextBudgetDetail::stops() const
{
    QList<QWidget*> found;
    if (!m_content)
        return found;
    QWidget* const top = window();
    for (QWidget* at = top->nextInFocusChain(); at && at != top; at = at->nextInFocusChain())
        if (m_content->isAncestorOf(at) && at->isVisibleTo(m_content) && at->isEnabled() &&
            (at->focusPolicy() & Qt::TabFocus))
            found.append(at);
    return found;
}

bool ContextBudgetDetail::focusFirstStop()
{
    const QList<QWidget*> all = stops();
    // False means no control could take the keyboard, and the focus stays where it was.
    if (all.isEmpty())
        return false;
    all.first()->setFocus(Qt::TabFocusReason);
    return true;
}

// Describes a control by its name and by how many stops of the same name come before it. With the
// stops refresh, reveal, optimize, reveal, optimize, the second reveal is {reveal, 1}. A control
// that Tab cannot reach has no place.
std::optional<ContextBudgetDetail::KeyboardPlace> ContextBudgetDetail::placeOf(const QWidget* control) const
{
    const QList<QWidget*> all = stops();
    if (!all.contains(control))
        return std::nullopt;
    qsizetype place = 0;
    for (const QWidget* stop : all) {
        if (stop == control)
            break;
        // The comparison adds 1 for a stop of the same name and 0 for another.
        place += stop->objectName() == control->objectName();
    }
    return KeyboardPlace{control->objectName(), place};
}

QWidget* ContextBudgetDetail::stopAt(const KeyboardPlace& wanted) const
{
    qsizetype place = wanted.place;
    // The countdown runs only on a matching name, because && skips it otherwise. For {reveal, 1}
    // the first reveal lowers the count to 0 and the second is returned; with fewer of that name
    // the result is null.
    for (QWidget* stop : stops())
        if (stop->objectName() == wanted.name && place-- == 0)
            return stop;
    return nullptr;
}

void ContextBudgetDetail::rebuild()
{
    // The keyboard is taken to the new view's counterpart of the control it was on, found by name and place
    // among controls of that name: a refresh pressed by a key does not leave it nowhere. Where the new view
    // has no counterpart (the refresh is a spinner while it measures), the first control holds the keyboard
    // meanwhile, and the keyboard goes back once the counterpart returns, unless it was moved.
    QWidget* focus = QApplication::focusWidget();
    // Read before the old content is hidden, as hiding a focused widget moves the focus away.
    const bool inside = m_content && focus && m_content->isAncestorOf(focus);
    if (inside && focus != m_standIn)
        m_keyboardWanted = placeOf(focus);
    else if (!inside && focus && focus->window() != window())
        m_keyboardWanted.reset();
    m_standIn = nullptr;
    // Later: a button of the old content may be the one whose click brought the new figures.
    if (m_content) {
        // Leaving the layout and the parent now takes the old controls out of this window at once,
        // although the objects live on until the event loop deletes them.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // Assigned before any section is built, because the section methods use m_content as the
    // parent of their widgets.
    m_content = new QWidget(this);
    QVBoxLayout* body = column(m_content, 16);
    body->addWidget(header());
    if (m_inputs.gauge)
        body->addWidget(windowSection(*m_inputs.gauge));
    // The error does not replace the figures: the gauge above and the breakdown below still appear
    // if they are known.
    if (m_inputs.error) {
        auto* row = new QWidget(m_content);
        row->setObjectName(u"error"_s);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        const QColor orange = ViewStyle::tint(TintRole::orange);
        // The symbol is as tall as one caption line and aligned to the top, so it sits beside the
        // first line when the message wraps.
        const int size = QFontMetrics(ViewStyle::font(FontRole::caption)).height();
        auto* symbol = new QLabel(row);
        symbol->setPixmap(
            SymbolIcon::pixmap(u"exclamationmark.triangle"_s, orange, size, devicePixelRatioF()));
        symbol->setFixedSize(size, size);
        layout->addWidget(symbol, 0, Qt::AlignTop);
        layout->addWidget(textLabel(*m_inputs.error, ViewStyle::font(FontRole::caption), orange, row, true),
                          1);
        body->addWidget(row);
    }
    if (m_inputs.baseline)
        body->addWidget(startupSection(*m_inputs.baseline));
    body->addWidget(hintSection());
    m_layout->addWidget(m_content);
    if (!m_keyboardWanted)
        return;
    // The layout would show the new content only later, from the event loop, but a control must be
    // visible to take the focus now.
    m_content->show();
    if (QWidget* back = stopAt(*m_keyboardWanted)) {
        back->setFocus(Qt::OtherFocusReason);
        // Forgotten once fulfilled, so the next rebuild starts from wherever the focus is by then.
        m_keyboardWanted.reset();
        return;
    }
    if (focusFirstStop())
        m_standIn = QApplication::focusWidget();
}

QWidget* ContextBudgetDetail::header()
{
    auto* row = new QWidget(m_content);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignVCenter);
    layout->addWidget(textLabel(u"컨텍스트 창"_s, headlineFont(), ViewStyle::tint(TintRole::primary), row));
    // The model's name comes from the measured baseline, so the title stands alone until there is
    // one.
    if (m_inputs.baseline && m_inputs.baseline->modelRaw) {
        auto* model =
            new BudgetElidedLabel(*m_inputs.baseline->modelRaw, ViewStyle::font(FontRole::captionMono),
                                  ViewStyle::tint(TintRole::secondary), row);
        model->setObjectName(u"model"_s);
        layout->addWidget(model);
    }
    layout->addStretch(1);
    // The spinner takes the button's place, so no second measurement can be asked for here while
    // one is running.
    if (m_inputs.loading) {
        auto* spinner = new Spinner(row);
        spinner->setObjectName(u"loading"_s);
        layout->addWidget(spinner);
    } else {
        auto* refresh = new QToolButton(row);
        refresh->setObjectName(u"refresh"_s);
        refresh->setAutoRaise(true);
        refresh->setIcon(SymbolIcon::icon(u"arrow.clockwise"_s, ViewStyle::tint(TintRole::primary)));
        refresh->setToolTip(u"다시 재기 — claude /context (약 2초 · 비용 0)"_s);
        refresh->setAccessibleName(u"컨텍스트 다시 재기"_s);
        refresh->setCursor(Qt::PointingHandCursor);
        // The callback is looked up at the click, not now, so the host may set or change it after
        // the view is built. The other buttons work the same way.
        connect(refresh, &QToolButton::clicked, this, [this] {
            if (onRefresh)
                onRefresh();
        });
        layout->addWidget(refresh);
    }
    return row;
}

QWidget* ContextBudgetDetail::windowSection(const ContextGauge& gauge)
{
    auto* section = new QWidget(m_content);
    section->setObjectName(u"windowSection"_s);
    QVBoxLayout* layout = column(section, 8);
    // A nominal height of 10 gives a bar 14 points high.
    layout->addWidget(new ContextBar(gauge, 10, section));

    auto* stats = new QWidget(section);
    auto* row = new QHBoxLayout(stats);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignTop);
    QWidget* used = stat(gauge.isBaseline ? u"시작 크기"_s : u"지금"_s, ContextFormat::tokens(gauge.used),
                         levelColor(gauge.level()), stats);
    used->setObjectName(u"statUsed"_s);
    row->addWidget(used);
    // Each optional figure brings its own stretch: with all three they spread to the left, middle
    // and right, and without a compaction point the window size still ends up at the right edge.
    if (gauge.compactAt) {
        row->addStretch(1);
        QWidget* compact = stat(u"자동 압축"_s, ContextFormat::tokens(*gauge.compactAt),
                                ViewStyle::tint(TintRole::primary), stats);
        compact->setObjectName(u"statCompact"_s);
        row->addWidget(compact);
    }
    row->addStretch(1);
    if (gauge.window) {
        QWidget* window =
            stat(u"창"_s, ContextFormat::tokens(*gauge.window), ViewStyle::tint(TintRole::primary), stats);
        window->setObjectName(u"statWindow"_s);
        row->addWidget(window);
    }
    layout->addWidget(stats);

    QLabel* sentence = textLabel(windowSentence(gauge), ViewStyle::font(FontRole::caption),
                                 ViewStyle::tint(TintRole::secondary), section, true);
    sentence->setObjectName(u"windowSentence"_s);
    layout->addWidget(sentence);
    return section;
}

// Lists the parts of the baseline. The categories are sorted largest first and drawn as shares,
// while the sections keep the order they came in and sort only their own items.
QWidget* ContextBudgetDetail::startupSection(const ContextBaseline& baseline)
{
    auto* section = new QWidget(m_content);
    section->setObjectName(u"startupSection"_s);
    QVBoxLayout* layout = column(section, 8);

    auto* title = new QWidget(section);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(
        textLabel(u"새 세션이 먼저 싣는 것"_s, subheadlineFont(), ViewStyle::tint(TintRole::primary), title));
    titleRow->addStretch(1);
    // This total is also what each share bar is measured against, not the size of the window: 5000
    // of 20000 tokens fills a quarter of a bar.
    titleRow->addWidget(textLabel(u"합계 "_s + ContextFormat::tokens(baseline.used),
                                  ViewStyle::font(FontRole::captionMono),
                                  ViewStyle::tint(TintRole::secondary), title));
    layout->addWidget(title);

    for (const ContextItem& item : sortedBySize(baseline.categories))
        layout->addWidget(shareRow(item.name, item.tokens, baseline.used));
    for (const ContextSection& list : baseline.sections)
        layout->addWidget(sectionList(list));
    return section;
}

QWidget* ContextBudgetDetail::shareRow(const QString& name, qint64 tokens, qint64 total)
{
    auto* row = new QWidget(m_content);
    row->setObjectName(u"shareRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignVCenter);
    auto* label = new BudgetElidedLabel(name, ViewStyle::font(FontRole::caption),
                                        ViewStyle::tint(TintRole::primary), row);
    // This width and the fixed one of the count make the bars of all rows start and end at the
    // same points, so their lengths can be compared.
    label->setFixedWidth(150);
    layout->addWidget(label);
    layout->addWidget(new ShareBar(tokens, total, row), 1);
    QLabel* count = textLabel(ContextFormat::tokens(tokens), ViewStyle::font(FontRole::captionMono),
                              ViewStyle::tint(TintRole::primary), row);
    count->setFixedWidth(48);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(count);
    return row;
}

QWidget* ContextBudgetDetail::sectionList(const ContextSection& section)
{
    auto* box = new QWidget(m_content);
    box->setObjectName(u"sectionList"_s);
    QVBoxLayout* layout = column(box, 3);
    QFont titleFont = ViewStyle::font(FontRole::caption);
    titleFont.setWeight(QFont::DemiBold);
    layout->addWidget(textLabel(section.title, titleFont, ViewStyle::tint(TintRole::secondary), box));
    const QList<ContextItem> items = sortedBySize(section.items);
    // Only the largest kSectionRows items get a row; remainderText() uses the same limit to count
    // the others.
    for (qsizetype i = 0; i < std::min(items.size(), kSectionRows); ++i) {
        const ContextItem& item = items[i];
        auto* row = new QWidget(box);
        row->setObjectName(u"sectionRow"_s);
        // A tooltip would render a name that looks like markup, so the name is escaped first. It
        // gives the full name, where the row shows the short form from displayName().
        row->setToolTip(Qt::convertFromPlainText(item.name, Qt::WhiteSpaceNoWrap)); // names come from the CLI
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        rowLayout->setAlignment(Qt::AlignVCenter);
        rowLayout->addWidget(new BudgetElidedLabel(displayName(item.name), ViewStyle::font(FontRole::caption),
                                                   ViewStyle::tint(TintRole::primary), row),
                             1);
        if (item.source) {
            QLabel* source = textLabel(*item.source, ViewStyle::font(FontRole::caption2),
                                       ViewStyle::tint(TintRole::tertiary), row);
            rowLayout->addWidget(source);
        }
        rowLayout->addSpacing(4);
        rowLayout->addWidget(textLabel(ContextFormat::tokens(item.tokens),
                                       ViewStyle::font(FontRole::captionMono),
                                       ViewStyle::tint(TintRole::secondary), row));
        layout->addWidget(row);
    }
    if (const QString more = remainderText(section.items.size()); !more.isEmpty()) {
        QLabel* label =
            textLabel(more, ViewStyle::font(FontRole::caption2), ViewStyle::tint(TintRole::tertiary), box);
        label->setObjectName(u"remainder"_s);
        layout->addWidget(label);
    }
    return box;
}

QWidget* ContextBudgetDetail::hintSection()
{
    auto* section = new QWidget(m_content);
    section->setObjectName(u"hintSection"_s);
    QVBoxLayout* layout = column(section, 10);
    layout->addWidget(
        textLabel(u"줄일 수 있는 것"_s, subheadlineFont(), ViewStyle::tint(TintRole::primary), section));
    // An empty list has two meanings, nothing worth reducing or no breakdown read yet, and the
    // presence of a baseline decides which is shown.
    if (m_inputs.hints.isEmpty()) {
        QLabel* empty =
            textLabel(emptyHintsText(m_inputs.baseline.has_value()), ViewStyle::font(FontRole::caption),
                      ViewStyle::tint(TintRole::secondary), section, true);
        empty->setObjectName(u"noHints"_s);
        layout->addWidget(empty);
    }
    for (const ContextDietHint& hint : m_inputs.hints) {
        auto* card = new RoundedFill(0.08, 8, section);
        // The id keeps the cards' object names apart, whereas buttons of the same kind share a
        // name and are told apart by position in placeOf().
        card->setObjectName(u"hint:"_s + hint.id());
        QVBoxLayout* cardLayout = column(card, 4);
        cardLayout->setContentsMargins(10, 10, 10, 10);
        QFont titleFont = ViewStyle::font(FontRole::caption);
        titleFont.setWeight(QFont::DemiBold);
        cardLayout->addWidget(
            textLabel(hint.title, titleFont, ViewStyle::tint(TintRole::primary), card, true));
        cardLayout->addWidget(textLabel(hint.detail, ViewStyle::font(FontRole::caption),
                                        ViewStyle::tint(TintRole::secondary), card, true));
        // The action is created under m_content and moves into its card here, to live and die with
        // it. A null result leaves a card of text only.
        if (QWidget* actions = action(hint)) {
            actions->setParent(card);
            cardLayout->addWidget(actions);
        }
        layout->addWidget(card);
    }
    return section;
}

// Builds the controls that suit the kind of hint, or returns null when there is nothing to click.
// The caller places the returned widget.
QWidget* ContextBudgetDetail::action(const ContextDietHint& hint)
{
    using Type = ContextDietHint::Kind::Type;
    if (hint.kind.type == Type::memoryFile) {
        auto* holder = new QWidget(m_content);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* row = new QWidget(holder);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Copied because the click comes later, when the inputs that `hint` belongs to may have
        // been replaced.
        const QString path = hint.kind.path;
        QPushButton* reveal = smallButton(u"파일 관리자에서 보기"_s, row);
        reveal->setObjectName(u"reveal"_s);
        // With no file manager, the row says so and offers the file's path to copy.
        auto* unopened = new UnopenedNote(UnopenedNote::fileManager(), holder);
        connect(reveal, &QPushButton::clicked, this, [this, path, unopened] {
            if (onReveal)
                onReveal(path, [note = QPointer<UnopenedNote>(unopened), path](bool shown) {
                    if (note)
                        note->follow(path, shown);
                });
        });
        QPushButton* optimize = smallButton(u"최적화하기"_s, row);
        optimize->setObjectName(u"optimize"_s);
        optimize->setToolTip(
            u"새 세션을 열고 이 파일을 줄이는 지시를 입력창에 넣습니다 — 보내기 전에 고칠 수 있고, "
            u"에이전트는 편집 전에 계획을 먼저 보여 줍니다"_s);
        connect(optimize, &QPushButton::clicked, this, [this, path] {
            if (onOptimize)
                onOptimize(path);
        });
        layout->addWidget(reveal);
        layout->addWidget(optimize);
        column->addWidget(row);
        column->addWidget(unopened);
        return holder;
    }
    // A hint about near compaction without canCompact gets no button and falls through to null.
    if (hint.kind.type == Type::nearCompaction && hint.kind.canCompact) {
        QPushButton* insert = smallButton(u"/compact를 입력창에 넣기"_s, m_content);
        insert->setObjectName(u"insertCompact"_s);
        // A composer with text in it disables the button, which also takes it out of stops(), so
        // the keyboard passes over it; the tooltip gives the reason.
        insert->setEnabled(m_inputs.composerIsEmpty);
        insert->setToolTip(insertCompactTooltip(m_inputs.composerIsEmpty));
        connect(insert, &QPushButton::clicked, this, [this] {
            if (onInsertCompact)
                onInsertCompact();
        });
        return insert;
    }
    return nullptr;
}

// Shortens an absolute path to its last two parts: "/home/me/app/notes.md" becomes "app/notes.md"
// and "/notes.md" becomes "notes.md". A name without a leading slash is returned unchanged, and
// "/" alone gives an empty string.
QString ContextBudgetDetail::displayName(const QString& name)
{
    if (!name.startsWith(u'/'))
        return name;
    const QStringList pieces = name.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() <= 1)
        return pieces.value(0);
    return pieces[pieces.size() - 2] + u'/' + pieces.last();
}

QString ContextBudgetDetail::windowSentence(const ContextGauge& gauge)
{
    QString first;
    // A baseline is tested first, so a gauge with both flags set is described as not yet having a
    // conversation.
    if (gauge.isBaseline)
        first =
            u"아직 대화 전입니다 — 입력보다 먼저 실리는 크기입니다. 첫 응답부터는 실제 대화 크기로 바뀝니다."_s;
    else if (gauge.isRestored)
        first = u"이어 연 세션입니다 — 이전 대화를 포함한 크기이고, 저장된 기록의 마지막 응답 기준입니다. "
                u"다음 응답부터 "
                u"실제 값으로 바뀝니다."_s;
    else
        first = u"마지막 응답 기준 지금 대화가 차지하는 크기입니다."_s;
    if (gauge.compactAt)
        return first + u" "_s + ContextFormat::tokens(*gauge.compactAt) +
               u"에 닿으면 앞의 대화가 요약으로 압축됩니다("_s +
               ContextFormat::tokens(std::max<qint64>(0, *gauge.compactAt - gauge.used)) + u" 남음)."_s;
    return first + u" 이 모델의 자동 압축 지점은 CLI가 알려 주지 않았습니다."_s;
}

QList<ContextItem> ContextBudgetDetail::sortedBySize(const QList<ContextItem>& items)
{
    QList<ContextItem> sorted = items;
    // The sort is stable, so items of equal size keep the order they came in and do not change
    // places between rebuilds. The caller's list is left as it was.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ContextItem& a, const ContextItem& b) { return a.tokens > b.tokens; });
    return sorted;
}

QString ContextBudgetDetail::remainderText(qsizetype itemCount)
{
    // Nothing is said when every item has a row; two items over the limit are counted as 2.
    if (itemCount <= kSectionRows)
        return {};
    return u"외 "_s + QString::number(itemCount - kSectionRows) + u"개"_s;
}

qreal ContextBudgetDetail::shareFillWidth(qint64 tokens, qint64 total, qreal width)
{
    // A total of zero is treated as 1 to avoid dividing by zero. In a bar 200 wide, 500 of 20000
    // tokens gives 5; 10 of 20000 would give 0.1 and is raised to 2, and a share above the total
    // fills the bar.
    const double fraction = double(tokens) / double(std::max<qint64>(total, 1));
    const qreal fill = fraction < 1.0 ? fraction * width : width;
    return std::max<qreal>(2.0, fill);
}

QString ContextBudgetDetail::emptyHintsText(bool hasBaseline)
{
    return hasBaseline ? u"지금은 크게 줄일 자리가 없습니다."_s : u"분해를 아직 못 읽었습니다."_s;
}

QString ContextBudgetDetail::insertCompactTooltip(bool composerIsEmpty)
{
    return composerIsEmpty ? u"보내지 않고 넣기만 합니다 — Enter로 보내면 압축됩니다"_s
                           : u"입력창에 쓰던 글이 있어 넣지 않습니다"_s;
}

QColor ContextBudgetDetail::levelColor(ContextGauge::Level level)
{
    // Warning and critical match the bar's colours, but a normal level here colours a figure, so
    // it uses the primary text tint and not the bar's accent.
    return ContextBar::levelColor(level, TintRole::primary);
}
